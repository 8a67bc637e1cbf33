// The 16-lane clarinet loop of the AVX-512 path, built for AVX2 (each vector a pair of
// registers), so processors without AVX-512 still run its lane bookkeeping.
// Sixteen-float vectors pass in pairs of AVX2 registers here; nothing of it leaves this file.
#pragma GCC diagnostic ignored "-Wpsabi"
#define GARDEN_CLARINET_LANE_PAIRS
#include "ClarinetLanes.h"

namespace {
typedef float Floats16 __attribute__((vector_size(64)));
typedef uint32_t Words16 __attribute__((vector_size(64)));
typedef int32_t Ints16 __attribute__((vector_size(64)));
}  // namespace

void renderClarinetGroup16OnAvx2(const ClarinetGroup& group) {
    renderLanes<Floats16, Words16, Ints16, 16>(group);
}

// The clarinet loop on 16 lanes; built with -mavx512f and run only where the processor has it.
#include "ClarinetLanes.h"

namespace {
typedef float Floats16 __attribute__((vector_size(64)));
typedef uint32_t Words16 __attribute__((vector_size(64)));
typedef int32_t Ints16 __attribute__((vector_size(64)));
}  // namespace

void renderClarinetGroupAvx512(const ClarinetGroup& group) {
    renderLanes<Floats16, Words16, Ints16, 16>(group);
}

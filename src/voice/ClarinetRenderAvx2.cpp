// The clarinet loop on 8 lanes; built with -mavx2 -mfma and run only where the processor
// has both.
#include "ClarinetLanes.h"

namespace {
typedef float Floats8 __attribute__((vector_size(32)));
typedef uint32_t Words8 __attribute__((vector_size(32)));
typedef int32_t Ints8 __attribute__((vector_size(32)));
}  // namespace

void renderClarinetGroupAvx2(const ClarinetGroup& group) {
    renderLanes<Floats8, Words8, Ints8, 8>(group);
}

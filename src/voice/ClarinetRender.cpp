/*
 * By default picks the widest clarinet renderer the processor can run, then feeds it voices. The
 * choice lives in one atomic, set during static initialisation and changed by selectClarinetPath;
 * a render call reads it once and takes the lane count and function from pathInfo. renderClarinets
 * packs the sounding voices into groups as wide as the path and only moves resting ones forward,
 * while renderClarinet sends a single voice through the same function.
 */
#include "ClarinetRender.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "ClarinetKernels.h"
#include "ofSimd.h"

namespace {

// Must be at least the largest lane count in pathInfo, since it sizes the group arrays in
// renderClarinets.
constexpr int kMaxLanes = 16;

struct PathInfo {
    const char* name;
    int lanes;
    ClarinetGroupRenderer render;
};

PathInfo pathInfo(ClarinetPath path) {
    switch (path) {
#if OF_SIMD_X86
        case ClarinetPath::Avx2:
            return {"avx2", 8, renderClarinetGroupAvx2};
        case ClarinetPath::Avx512:
            return {"avx512", 16, renderClarinetGroupAvx512};
#else
        // Not built for this target: the null renderer makes clarinetPathSupported refuse the
        // path, while its name and lane count can still be asked for.
        case ClarinetPath::Avx2:
            return {"avx2", 8, nullptr};
        case ClarinetPath::Avx512:
            return {"avx512", 16, nullptr};
#endif
        case ClarinetPath::Scalar:
            break;
    }
    return {"scalar", 1, renderClarinetGroupScalar};
}

bool processorOffers(ClarinetPath path) {
#if OF_SIMD_X86
    __builtin_cpu_init();
    switch (path) {
        case ClarinetPath::Avx2:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        case ClarinetPath::Avx512:
            return __builtin_cpu_supports("avx512f");
        case ClarinetPath::Scalar:
            return true;
    }
    return false;
#else
    return path == ClarinetPath::Scalar;
#endif
}

ClarinetPath startingPath() {
    // A name that is unknown or not supported here falls through to the automatic choice: avx512
    // asked of an x86 processor with only AVX2 and FMA gives Avx2.
    if (const char* asked = std::getenv("GARDEN_CLARINET_PATH")) {
        for (ClarinetPath path : {ClarinetPath::Scalar, ClarinetPath::Avx2, ClarinetPath::Avx512}) {
            if (std::strcmp(asked, pathInfo(path).name) == 0 && clarinetPathSupported(path)) {
                return path;
            }
        }
    }
    for (ClarinetPath path : {ClarinetPath::Avx512, ClarinetPath::Avx2}) {
        if (clarinetPathSupported(path)) {
            return path;
        }
    }
    return ClarinetPath::Scalar;
}

std::atomic<ClarinetPath> selected{startingPath()};

}  // namespace

const char* clarinetPathName(ClarinetPath path) {
    return pathInfo(path).name;
}

bool clarinetPathSupported(ClarinetPath path) {
    return pathInfo(path).render != nullptr && processorOffers(path);
}

int clarinetPathLanes(ClarinetPath path) {
    return pathInfo(path).lanes;
}

bool selectClarinetPath(ClarinetPath path) {
    if (!clarinetPathSupported(path)) {
        return false;
    }
    selected.store(path, std::memory_order_relaxed);
    return true;
}

ClarinetPath selectedClarinetPath() {
    return selected.load(std::memory_order_relaxed);
}

void renderClarinets(ClarinetState* const* voices, const float* weights, size_t count, int frames,
                     float* mix) {
    if (frames <= 0) {
        return;
    }
    // Read once, so a path selected on another thread meanwhile cannot change the group width
    // while a group is filling.
    const PathInfo path = pathInfo(selectedClarinetPath());
    ClarinetState* group[kMaxLanes];
    float groupWeights[kMaxLanes];
    int filled = 0;
    for (size_t v = 0; v < count; ++v) {
        if (voices[v]->isAtRest()) {
            voices[v]->rest(frames);
            continue;
        }
        group[filled] = voices[v];
        groupWeights[filled] = weights[v];
        if (++filled == path.lanes) {
            path.render({group, groupWeights, filled, frames, mix, nullptr});
            filled = 0;
        }
    }
    // The last group may be short: on 8 lanes, 20 sounding voices go out as 8, 8 and 4.
    if (filled > 0) {
        path.render({group, groupWeights, filled, frames, mix, nullptr});
    }
}

void renderClarinet(ClarinetState& voice, float* out, int frames) {
    if (frames <= 0) {
        return;
    }
    if (voice.isAtRest()) {
        voice.rest(frames);
        std::memset(out, 0, sizeof(float) * static_cast<size_t>(frames));
        return;
    }
    ClarinetState* group[1] = {&voice};
    float* outs[1] = {out};
    pathInfo(selectedClarinetPath()).render({group, nullptr, 1, frames, nullptr, outs});
}

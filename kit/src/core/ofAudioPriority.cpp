#include "ofAudioPriority.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "ofRtkit.h"

#if defined(__linux__)
#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {
constexpr int kMaxAudioThreads = 8;
constexpr int kOthersNice = 10;
std::atomic<long> audioThreads[kMaxAudioThreads];

#if defined(__linux__)
// The kernel's sched_attr as of its first version; glibc has no wrapper.
struct SchedAttr {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;  // for a normal thread: the slice it asks for, in ns
    uint64_t deadline;
    uint64_t period;
};
// Measured with a busy process per core on a thread that rendered every buffer in its
// callback: 20 ms cut the callbacks preempted past the period about fivefold; 5 ms did
// nothing, and short slices made it worse.
constexpr uint64_t kLongSliceNs = 20'000'000;
// For a thread the server wakes that then works briefly: a short slice is an early deadline,
// so it is picked before the program's other threads when it wakes.
constexpr uint64_t kPromptSliceNs = 1'000'000;
#endif

#if defined(__linux__)
bool isAudioThread(long tid) {
    for (const auto& marked : audioThreads) {
        if (marked.load(std::memory_order_acquire) == tid) {
            return true;
        }
    }
    return false;
}
#endif
}  // namespace

void ofMarkAudioThread() {
#if defined(__linux__)
    const long tid = syscall(SYS_gettid);
    for (auto& slot : audioThreads) {
        long empty = 0;
        if (slot.load(std::memory_order_acquire) == tid ||
            slot.compare_exchange_strong(empty, tid, std::memory_order_acq_rel)) {
            return;
        }
    }
#endif
}

int ofLowerNonAudioThreads() {
    int lowered = 0;
#if defined(__linux__)
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return 0;
    }
    while (const dirent* entry = readdir(tasks)) {
        const long tid = std::strtol(entry->d_name, nullptr, 10);
        if (tid <= 0 || isAudioThread(tid)) {
            continue;
        }
        const auto who = static_cast<id_t>(tid);
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, who);
        if (errno == 0 && nice < kOthersNice && setpriority(PRIO_PROCESS, who, kOthersNice) == 0) {
            ++lowered;
        }
    }
    closedir(tasks);
#endif
    return lowered;
}

#if defined(__linux__)
namespace {
// A slice of its own under a normal policy (SCHED_OTHER or SCHED_BATCH), the nice value kept.
bool requestSlices(uint32_t policy, uint64_t sliceNs) {
    const int current = sched_getscheduler(0);
    if (current != SCHED_OTHER && current != SCHED_BATCH) {
        return false;
    }
    SchedAttr attr{};
    attr.size = sizeof attr;
    attr.policy = policy;
    errno = 0;
    attr.nice = getpriority(PRIO_PROCESS, 0);
    if (errno != 0) {
        return false;
    }
    attr.runtime = sliceNs;
    if (syscall(SYS_sched_setattr, 0, &attr, 0u) != 0) {
        return false;
    }
    // Older kernels take the call and ignore the slice: read it back.
    SchedAttr now{};
    return syscall(SYS_sched_getattr, 0, &now, sizeof now, 0u) == 0 && now.policy == policy &&
           now.runtime == sliceNs;
}
}  // namespace

bool ofRequestPromptSlices() {
    return requestSlices(SCHED_OTHER, kPromptSliceNs);
}

bool ofRequestBackgroundSlices() {
    return requestSlices(SCHED_BATCH, kLongSliceNs);
}
#else
bool ofRequestPromptSlices() {
    return false;
}

bool ofRequestBackgroundSlices() {
    return false;
}
#endif

bool ofRequestRealtime(int priority) {
#if defined(__linux__) && !defined(__SANITIZE_THREAD__)
    sched_param param{};
    param.sched_priority = priority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0 ||
           ofRequestRealtimeFromRtkit(syscall(SYS_gettid), priority);
#else
    (void)priority;
    return false;
#endif
}

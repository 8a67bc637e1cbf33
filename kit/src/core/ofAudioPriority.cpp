#include "ofAudioPriority.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#if defined(__linux__)
#include <dirent.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {
constexpr int kMaxAudioThreads = 8;
constexpr int kOthersNice = 10;
std::atomic<long> audioThreads[kMaxAudioThreads];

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

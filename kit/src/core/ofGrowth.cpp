#include "ofGrowth.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
// From here on storage is mapped pages of its own, which mremap moves without copying.
constexpr size_t kMappedFrom = size_t{1} << 20;

size_t pageSize() {
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

size_t roundToPages(size_t bytes) {
    const size_t page = pageSize();
    return (bytes + page - 1) / page * page;
}
}  // namespace

namespace of_growth_detail {

void* resize(void* old, size_t oldCapacity, size_t keep, size_t bytes, size_t& capacity) {
    if (bytes < kMappedFrom) {
        void* grown = std::realloc(old, bytes);
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        capacity = bytes;
        return grown;
    }
    const size_t mappedBytes = roundToPages(bytes);
    void* grown = MAP_FAILED;
    if (old != nullptr && oldCapacity >= kMappedFrom) {
        grown = mremap(old, oldCapacity, mappedBytes, MREMAP_MAYMOVE);
    } else {
        grown =
            mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (grown != MAP_FAILED && old != nullptr) {
            std::memcpy(grown, old, keep);
            std::free(old);
        }
    }
    if (grown == MAP_FAILED) {
        throw std::bad_alloc();
    }
    // Huge pages where the system offers them: far fewer page faults as the array fills.
    madvise(grown, mappedBytes, MADV_HUGEPAGE);
    capacity = mappedBytes;
    return grown;
}

void populate(void* begin, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    // Only whole pages inside the range: the pages at its ends may hold values in use.
    const size_t page = pageSize();
    const auto first = (reinterpret_cast<uintptr_t>(begin) + page - 1) / page * page;
    const auto end = (reinterpret_cast<uintptr_t>(begin) + bytes) / page * page;
    if (end > first) {
        // Fails harmlessly (EINVAL) where the kernel does not know it: the pages then
        // come in on first touch, as without it.
        madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
    }
#else
    (void)begin;
    (void)bytes;
#endif
}

void release(void* storage, size_t capacity) {
    if (storage == nullptr) {
        return;
    }
    if (capacity >= kMappedFrom) {
        munmap(storage, capacity);
    } else {
        std::free(storage);
    }
}

}  // namespace of_growth_detail

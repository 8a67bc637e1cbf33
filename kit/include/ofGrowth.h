// Arrays of plain values that grow for ever, such as a growing shape's parts: appending stays
// amortised constant time with at most a quarter of the size in spare capacity, and past a
// megabyte growing moves the pages (mremap) instead of copying the values. Values written
// can be shared with another thread's readers (share()) without copying them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

namespace of_growth_detail {
// Storage of at least `bytes`, keeping the first `keep` bytes of `old` (which had
// `oldCapacity`); returns the capacity actually given in `capacity`.
void* resize(void* old, size_t oldCapacity, size_t keep, size_t bytes, size_t& capacity);
void release(void* storage, size_t capacity);
// Has the kernel give the whole pages of the range their memory now, so that filling them
// later takes no page faults. Safe beside a thread that writes values into the range.
void populate(void* begin, size_t bytes);

// An array's storage, freed by its last owner: the array, or a reader of values shared.
struct Storage {
    Storage() = default;
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;
    ~Storage() { release(data, bytes); }
    void* data = nullptr;
    size_t bytes = 0;
    // Readers holding a share; while there are any the storage neither moves nor is reused.
    std::atomic<int> readers{0};
};

// Keeps a storage alive and counted as read for as long as it exists.
struct ReadShare {
    explicit ReadShare(std::shared_ptr<Storage> shared) : storage(std::move(shared)) {
        storage->readers.fetch_add(1, std::memory_order_relaxed);
    }
    ReadShare(const ReadShare&) = delete;
    ReadShare& operator=(const ReadShare&) = delete;
    // Release: the owner's acquire load of `readers` sees every read done before.
    ~ReadShare() { storage->readers.fetch_sub(1, std::memory_order_release); }
    std::shared_ptr<Storage> storage;
};
}  // namespace of_growth_detail

template <typename T>
class ofGrowArray {
    static_assert(std::is_trivially_copyable_v<T>, "values are moved as bytes");

public:
    ofGrowArray() = default;
    ofGrowArray(const ofGrowArray&) = delete;
    ofGrowArray& operator=(const ofGrowArray&) = delete;
    ofGrowArray(ofGrowArray&& other) noexcept { swap(other); }
    ofGrowArray& operator=(ofGrowArray&& other) noexcept {
        swap(other);
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return capacity_; }
    size_t capacityBytes() const { return bytes_; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    T& back() { return data_[size_ - 1]; }

    void push_back(const T& value) {
        if (size_ == capacity_) {
            T copy = value;  // `value` may live in the storage about to move
            growTo(capacity_ + capacity_ / 4 + 16);
            data_[size_++] = copy;
            return;
        }
        data_[size_++] = value;
    }
    // Adds `count` values left as the storage holds them, for the caller to fill in place
    // (possibly from several threads, each its own part); returns the first of them.
    T* extend(size_t count) {
        const size_t needed = size_ + count;
        if (needed > capacity_) {
            const size_t grown = capacity_ + capacity_ / 4 + 16;
            growTo(needed > grown ? needed : grown);
        }
        T* first = data_ + size_;
        size_ = needed;
        return first;
    }
    // Makes room for `count` more values and returns where they will go, to be populated
    // ahead of time (of_growth_detail::populate) while nothing moves the storage.
    std::pair<void*, size_t> roomFor(size_t count) {
        reserve(size_ + count);
        return {data_ + size_, count * sizeof(T)};
    }
    // Appends `count` values from storage outside this array.
    void append(const T* values, size_t count) {
        reserve(size_ + count);
        if (count > 0) {
            std::memcpy(data_ + size_, values, count * sizeof(T));
        }
        size_ += count;
    }
    void reserve(size_t count) {
        if (count > capacity_) {
            growTo(count);
        }
    }
    // Every value set to `value`.
    void assign(size_t count, const T& value) {
        clear();
        reserve(count);
        for (size_t i = 0; i < count; ++i) {
            data_[i] = value;
        }
        size_ = count;
    }
    void clear() {
        if (shared()) {
            *this = ofGrowArray();  // the readers keep the values they were given
        }
        size_ = 0;
    }
    // The values written so far, for readers on any thread: they stay valid and unchanged
    // for as long as the returned owner lives, while this array appends (it never rewrites
    // them: values below size() must not be changed in place while shared), grows, clears
    // or goes away. Storage that must move while shared is copied, the readers keeping theirs.
    std::pair<std::shared_ptr<const void>, const T*> share() const {
        if (!storage_) {
            return {nullptr, data_};
        }
        return {std::make_shared<of_growth_detail::ReadShare>(storage_), data_};
    }
    void swap(ofGrowArray& other) noexcept {
        std::swap(storage_, other.storage_);
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        std::swap(bytes_, other.bytes_);
    }

private:
    bool shared() const {
        return storage_ && storage_->readers.load(std::memory_order_acquire) > 0;
    }
    void growTo(size_t count) {
        if (shared()) {
            // Fresh storage: the old one stays where it is, for its readers.
            auto fresh = std::make_shared<of_growth_detail::Storage>();
            fresh->data = of_growth_detail::resize(nullptr, 0, 0, count * sizeof(T), fresh->bytes);
            if (size_ > 0) {
                std::memcpy(fresh->data, data_, size_ * sizeof(T));
            }
            storage_ = std::move(fresh);
        } else {
            if (!storage_) {
                storage_ = std::make_shared<of_growth_detail::Storage>();
            }
            storage_->data =
                of_growth_detail::resize(storage_->data, storage_->bytes, size_ * sizeof(T),
                                         count * sizeof(T), storage_->bytes);
        }
        data_ = static_cast<T*>(storage_->data);
        bytes_ = storage_->bytes;
        capacity_ = bytes_ / sizeof(T);
    }

    std::shared_ptr<of_growth_detail::Storage> storage_;
    T* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    size_t bytes_ = 0;  // what the storage really holds, whole pages once mapped
};

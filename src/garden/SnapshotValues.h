// A snapshot's array of values: either its own (a garden read from a file, handed to the
// tree rebuilt from it without a copy) or a run of a live tree's values shared without
// copying (a garden being saved while it grows on).
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "ofGrowth.h"

template <typename T>
class SnapshotValues {
public:
    SnapshotValues() = default;
    // The first `count` values at `values`, kept alive and unchanged by `owner`.
    SnapshotValues(std::pair<std::shared_ptr<const void>, const T*> shared, size_t count)
        : owner_(std::move(shared.first)), shared_(shared.second), count_(count) {}
    SnapshotValues(const SnapshotValues& other)
        : owner_(other.owner_), shared_(other.shared_), count_(other.count_) {
        own_.append(other.own_.data(), other.own_.size());
    }
    SnapshotValues& operator=(const SnapshotValues& other) {
        if (this != &other) {
            SnapshotValues copy(other);
            swap(copy);
        }
        return *this;
    }
    SnapshotValues(SnapshotValues&& other) noexcept { swap(other); }
    SnapshotValues& operator=(SnapshotValues&& other) noexcept {
        swap(other);
        return *this;
    }

    size_t size() const { return shared_ != nullptr ? count_ : own_.size(); }
    bool empty() const { return size() == 0; }
    const T* data() const { return shared_ != nullptr ? shared_ : own_.data(); }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    const T& operator[](size_t i) const { return data()[i]; }

    // Changing the values makes them this snapshot's own first.
    T& operator[](size_t i) { return own()[i]; }
    // `count` values, left for the caller to set every one of them.
    void resize(size_t count) {
        own().clear();
        own_.extend(count);
    }
    void clear() { own().clear(); }
    // Takes `values` as its own.
    void adopt(ofGrowArray<T>&& values) {
        *this = SnapshotValues();
        own_.swap(values);
    }
    void push_back(const T& value) { own().push_back(value); }

    // The values as an array of their own, moved out when they are this snapshot's; this
    // snapshot is left empty.
    ofGrowArray<T> take() {
        ofGrowArray<T> values;
        if (shared_ != nullptr) {
            values.append(shared_, count_);
        } else {
            values.swap(own_);
        }
        *this = SnapshotValues();
        return values;
    }

private:
    void swap(SnapshotValues& other) noexcept {
        std::swap(owner_, other.owner_);
        std::swap(shared_, other.shared_);
        std::swap(count_, other.count_);
        own_.swap(other.own_);
    }
    ofGrowArray<T>& own() {
        if (shared_ != nullptr) {
            own_.clear();
            own_.append(shared_, count_);
            owner_.reset();
            shared_ = nullptr;
            count_ = 0;
        }
        return own_;
    }

    std::shared_ptr<const void> owner_;
    const T* shared_ = nullptr;
    size_t count_ = 0;
    ofGrowArray<T> own_;
};

// A snapshot's array of values: either its own (a garden read from a file) or a run of a
// live tree's values shared without copying (a garden being saved while it grows on).
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

template <typename T>
class SnapshotValues {
public:
    SnapshotValues() = default;
    // The first `count` values at `values`, kept alive and unchanged by `owner`.
    SnapshotValues(std::pair<std::shared_ptr<const void>, const T*> shared, size_t count)
        : owner_(std::move(shared.first)), shared_(shared.second), count_(count) {}

    size_t size() const { return shared_ != nullptr ? count_ : own_.size(); }
    bool empty() const { return size() == 0; }
    const T* data() const { return shared_ != nullptr ? shared_ : own_.data(); }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    const T& operator[](size_t i) const { return data()[i]; }

    // Changing the values makes them this snapshot's own first.
    T& operator[](size_t i) { return own()[i]; }
    void resize(size_t count) { own().resize(count); }
    void clear() { own().clear(); }
    void push_back(const T& value) { own().push_back(value); }

private:
    std::vector<T>& own() {
        if (shared_ != nullptr) {
            own_.assign(shared_, shared_ + count_);
            owner_.reset();
            shared_ = nullptr;
            count_ = 0;
        }
        return own_;
    }

    std::shared_ptr<const void> owner_;
    const T* shared_ = nullptr;
    size_t count_ = 0;
    std::vector<T> own_;
};

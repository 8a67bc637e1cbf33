// Appending to large, ever-growing arrays with at most a quarter of their size in spare
// capacity (a plain vector keeps up to as much again), still in amortised constant time.
#pragma once

#include <vector>

template <typename T>
void ofPushBackCompact(std::vector<T>& v, const T& value) {
    if (v.size() == v.capacity()) {
        v.reserve(v.capacity() + v.capacity() / 4 + 16);
    }
    v.push_back(value);
}

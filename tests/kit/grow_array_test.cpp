// Arrays that grow for ever: values survive every move from heap to mapped pages and every
// remapping after it; values shared with readers outlive every change of the array.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "ofGrowth.h"

namespace {
struct Branch {
    float x, y, z;
    uint32_t parent;
};
}  // namespace

TEST(GrowArray, KeepsEveryValueAcrossHeapAndMappedStorage) {
    ofGrowArray<Branch> branches;
    const uint32_t count = 300000;  // 4.8 MB: past the switch to mapped pages, several times
    for (uint32_t i = 0; i < count; ++i) {
        branches.push_back(Branch{static_cast<float>(i), 1.f, 2.f, i / 2});
        ASSERT_LE(branches.capacity() - branches.size(), branches.size() / 4 + 4096)
            << "spare capacity stays small";
    }
    ASSERT_EQ(branches.size(), count);
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_EQ(branches[i].x, static_cast<float>(i));
        ASSERT_EQ(branches[i].parent, i / 2);
    }
    EXPECT_GE(branches.capacityBytes(), count * sizeof(Branch));
}

TEST(GrowArray, PushingAnElementOfItselfWhileGrowingCopiesItFirst) {
    ofGrowArray<uint64_t> values;
    values.push_back(7);
    for (int i = 0; i < 200000; ++i) {
        values.push_back(values[0]);  // the reference points into storage that may move
    }
    for (uint64_t v : values) {
        ASSERT_EQ(v, 7u);
    }
}

TEST(GrowArray, SwapMoveAssignAndClear) {
    ofGrowArray<int> a, b;
    a.assign(5, 3);
    b.push_back(9);
    a.swap(b);
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0], 9);
    EXPECT_EQ(b.size(), 5u);
    ofGrowArray<int> c(std::move(b));
    EXPECT_EQ(c.size(), 5u);
    EXPECT_EQ(c.back(), 3);
    c.clear();
    EXPECT_TRUE(c.empty());
    EXPECT_GT(c.capacity(), 0u);  // storage kept for reuse
}

TEST(GrowArray, AppendsARunOfValues) {
    std::vector<int> values(300000);
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<int>(i * 7);
    }
    ofGrowArray<int> a;
    a.push_back(-1);
    a.append(values.data(), values.size());
    a.append(values.data(), 0);
    ASSERT_EQ(a.size(), values.size() + 1);
    EXPECT_EQ(a[0], -1);
    for (size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(a[i + 1], values[i]) << i;
    }
}

// What a reader was given stays where it was, as it was, whatever the array does next.
TEST(GrowArray, SharedValuesOutliveEveryChangeOfTheArray) {
    struct Then {
        const char* what;
        uint32_t sharedAt;  // values written before sharing
        bool clear, destroy;
    };
    const Then cases[] = {
        {"appends past the heap storage", 1000, false, false},
        {"appends past the mapped storage", 200000, false, false},
        {"is cleared and refilled", 200000, true, false},
        {"goes away", 200000, false, true},
    };
    for (const Then& c : cases) {
        SCOPED_TRACE(c.what);
        auto values = std::make_unique<ofGrowArray<uint32_t>>();
        for (uint32_t i = 0; i < c.sharedAt; ++i) {
            values->push_back(i);
        }
        const auto [owner, shared] = values->share();
        const uint32_t* before = values->data();
        ASSERT_EQ(shared, before);
        if (c.clear) {
            values->clear();
        }
        for (uint32_t i = 0; i < 4 * c.sharedAt; ++i) {
            values->push_back(7);
        }
        if (!c.clear) {
            EXPECT_NE(values->data(), before) << "grown elsewhere, the shared storage kept";
            EXPECT_EQ((*values)[c.sharedAt - 1], c.sharedAt - 1);
        }
        if (c.destroy) {
            values.reset();
        }
        for (uint32_t i = 0; i < c.sharedAt; ++i) {
            ASSERT_EQ(shared[i], i);
        }
    }
}

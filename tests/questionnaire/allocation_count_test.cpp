// The count of allocations the questionnaire's tests rely on
// (support/counting_new.cpp replaces operator new for this program).
#include "support/allocation_count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>

namespace querion::testing {
namespace {

TEST(AllocationCount, SeesEveryAllocation) {
    struct alignas(64) Wide {
        char bytes[64];
    };
    const long before = allocationCount();
    auto a = std::make_unique<int>(1);
    auto b = std::make_unique<int[]>(4);
    std::unique_ptr<int> c(new (std::nothrow) int(2));
    std::unique_ptr<int[]> d(new (std::nothrow) int[3]);
    auto e = std::make_unique<Wide>();
    EXPECT_EQ(allocationCount() - before, 5);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(e.get()) % 64, 0u);
}

TEST(AllocationCount, SeesTheLargestAllocationSinceTheMark) {
    auto before = std::make_unique<char[]>(100000);
    resetLargestAllocation();
    auto a = std::make_unique<char[]>(3000);
    auto b = std::make_unique<char[]>(2000);
    EXPECT_EQ(largestAllocation(), 3000u);
}

}  // namespace
}  // namespace querion::testing

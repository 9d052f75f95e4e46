// Counts every allocation of the questionnaire test program by replacing
// the global operator new; kept in a file of its own so the compiler never
// sees the replacement inlined beside the standard library's deletes.
#include "questionnaire/allocation_count.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

namespace {
std::atomic<long> allocations{0};
}

// The replacement pairs malloc with free by design; the compiler, seeing the
// standard library's new and this delete side by side, cannot know that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc{};
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace querion::testing {

long allocationCount() { return allocations.load(std::memory_order_relaxed); }

namespace {

TEST(AllocationCount, SeesEveryAllocation) {
    const long before = allocationCount();
    auto a = std::make_unique<int>(1);
    auto b = std::make_unique<int[]>(4);
    EXPECT_EQ(allocationCount() - before, 2);
}

}  // namespace
}  // namespace querion::testing

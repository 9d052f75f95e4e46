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
std::atomic<std::size_t> largest{0};
}  // namespace

// The replacement pairs malloc with free by design; the compiler, seeing the
// standard library's new and this delete side by side, cannot know that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Every form of new and delete is replaced, arrays and nothrow included: a
// sanitizer's runtime brings its own, which would neither count nor match
// the others' malloc and free.
namespace {
void* counted(std::size_t size) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    for (std::size_t seen = largest.load(std::memory_order_relaxed);
         size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed);) {}
    return std::malloc(size == 0 ? 1 : size);
}
void* countedOrThrow(std::size_t size) {
    if (void* p = counted(size)) return p;
    throw std::bad_alloc{};
}
}  // namespace

void* operator new(std::size_t size) { return countedOrThrow(size); }
void* operator new[](std::size_t size) { return countedOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace querion::testing {

long allocationCount() { return allocations.load(std::memory_order_relaxed); }
void resetLargestAllocation() { largest.store(0, std::memory_order_relaxed); }
std::size_t largestAllocation() { return largest.load(std::memory_order_relaxed); }

namespace {

TEST(AllocationCount, SeesEveryAllocation) {
    const long before = allocationCount();
    auto a = std::make_unique<int>(1);
    auto b = std::make_unique<int[]>(4);
    std::unique_ptr<int> c(new (std::nothrow) int(2));
    std::unique_ptr<int[]> d(new (std::nothrow) int[3]);
    EXPECT_EQ(allocationCount() - before, 4);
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

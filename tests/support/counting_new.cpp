// Every form of operator new and delete, replaced for the test programs that
// link this, so that they can count what the code under test allocates and
// see the largest single allocation. Each form is replaced, the aligned and
// the nothrow ones too: a program that replaced some and left others to the
// library (or to a sanitizer's runtime) would pair one allocator's new with
// another's delete, which a sanitizer build rightly reports. Kept in a file
// of its own so the compiler never sees the replacement inlined beside the
// standard library's deletes.
#include <atomic>
#include <cstdlib>
#include <new>

#include "support/allocation_count.h"

namespace {

std::atomic<long> allocations{0};
std::atomic<std::size_t> largest{0};

void note(std::size_t size) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    for (std::size_t seen = largest.load(std::memory_order_relaxed);
         size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed);) {}
}

void* counted(std::size_t size) noexcept {
    note(size);
    return std::malloc(size == 0 ? 1 : size);
}

void* countedAligned(std::size_t size, std::align_val_t alignment) noexcept {
    note(size);
    const auto align = static_cast<std::size_t>(alignment);
    void* block = nullptr;
    if (posix_memalign(&block, align < sizeof(void*) ? sizeof(void*) : align, size == 0 ? 1 : size) != 0)
        return nullptr;
    return block;
}

void* countedOrThrow(std::size_t size) {
    if (void* block = counted(size)) return block;
    throw std::bad_alloc{};
}

void* countedAlignedOrThrow(std::size_t size, std::align_val_t alignment) {
    if (void* block = countedAligned(size, alignment)) return block;
    throw std::bad_alloc{};
}

}  // namespace

namespace querion::testing {

long allocationCount() { return allocations.load(std::memory_order_relaxed); }
void resetLargestAllocation() { largest.store(0, std::memory_order_relaxed); }
std::size_t largestAllocation() { return largest.load(std::memory_order_relaxed); }

}  // namespace querion::testing

// The replacement pairs malloc with free by design; the compiler, seeing the
// standard library's new and this delete side by side, cannot know that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) { return countedOrThrow(size); }
void* operator new[](std::size_t size) { return countedOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return countedAlignedOrThrow(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return countedAlignedOrThrow(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return countedAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return countedAligned(size, alignment);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }

// The number of allocations the test program has made so far (a program
// that links querion_counting_new, which replaces operator new), for tests
// that check a loop allocates nothing per pass, and the largest single one
// since a mark, for tests that check nothing is held whole.
#pragma once

#include <cstddef>

namespace querion::testing {

long allocationCount();
void resetLargestAllocation();
std::size_t largestAllocation();

}  // namespace querion::testing

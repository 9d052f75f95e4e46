// The number of allocations the test program has made so far, for tests
// that check a loop allocates nothing per pass.
#pragma once

namespace querion::testing {

long allocationCount();

}  // namespace querion::testing

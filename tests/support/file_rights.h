// Tests of files the door may not write (a read-only file or directory)
// mean nothing to root, whose CAP_DAC_OVERRIDE writes through any mode.
// Such a test run as root runs itself again in a child of the test program
// under setpriv, without the capabilities that let root ignore file modes,
// and passes or fails with it; the child, and anyone else, runs the test
// as it is.
#pragma once

namespace querion::testing {

// True when this process may ignore file modes (root with CAP_DAC_OVERRIDE).
bool ignoresFileModes();

// Runs the current test again in a new process of this test program,
// without CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and CAP_FOWNER; its exit
// status (0: the test passed there). A run in which the test did not
// start (no test of that name) counts as failed.
int rerunObeyingFileModes();
// In the run again: tells the parent that the test did start.
void noteRerunStarted();

}  // namespace querion::testing

// At the top of a test that needs file modes obeyed.
#define QUERION_OBEY_FILE_MODES()                                                 \
    if (::querion::testing::ignoresFileModes()) {                                 \
        EXPECT_EQ(::querion::testing::rerunObeyingFileModes(), 0) << "see above"; \
        return;                                                                   \
    }                                                                             \
    ::querion::testing::noteRerunStarted()

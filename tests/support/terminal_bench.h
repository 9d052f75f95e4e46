// A terminal on its own on the fake machine, with no door around it: a test
// sets the caller up as it needs, calls one routine at a time and reads what
// the caller's line received and what the SysOp's screen shows. Leaving the
// visit has nowhere to go here: the terminal's EndOfVisit reaches the test.
#pragma once

#include <string>

#include "support/temp_dir.h"
#include "support/visit_harness.h"
#include "terminal/terminal.h"

namespace querion::testing {

class TerminalBench {
public:
    explicit TerminalBench(Build build, LocalTime start = visitStart)
        : machine_(dir_.path(), start),
          platform_(machine_.takePlatform()),
          terminal_(platform_, profileOf(build).terminal, state_) {}

    // A print as the door's rooms make one.
    void print(std::string_view message, bool lineEnd = true) { terminal_.printMessage(message, lineEnd); }

    Terminal& terminal() { return terminal_; }
    VisitState& state() { return state_; }
    OutputState& out() { return state_.output; }
    const TextScreen& screen() { return terminal_.screen(); }
    fake::FakeMachine& machine() { return machine_; }
    fake::FakeLine* line() { return machine_.line(); }
    std::string sent() { return line() != nullptr ? line()->sent() : std::string(); }

protected:
    TempDir dir_;
    fake::FakeMachine machine_;
    Platform platform_;
    VisitState state_;
    Terminal terminal_;
};

}  // namespace querion::testing

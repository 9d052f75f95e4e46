#include "visit/visit_state.h"

#include <exception>

namespace querion {

void deriveStatusTexts(CallerRecord& caller) {
    caller.connectText = caller.localMode ? "Local" : caller.baudRate;
    caller.graphicsTag = caller.ansiMode ? "[G]" : "[A]";
}

StepScope::StepScope(VisitState& state, int step) : state_(state), saved_(state.step) { state_.step = step; }

// No scope is ever opened while an exception is on its way (the door runs
// its trap and way out after catching, never inside a destructor), so any
// exception in flight is one leaving this scope: its step is left standing.
// Asking only here keeps the happy path, where scopes open and close for
// every line shown, to one look-up.
StepScope::~StepScope() {
    if (std::uncaught_exceptions() == 0) state_.step = saved_;
}

}  // namespace querion

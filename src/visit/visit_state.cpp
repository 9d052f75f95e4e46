#include "visit/visit_state.h"

#include <exception>

namespace querion {

void deriveStatusTexts(CallerRecord& caller) {
    caller.connectText = caller.localMode ? "Local" : caller.baudRate;
    caller.graphicsTag = caller.ansiMode ? "[G]" : "[A]";
}

StepScope::StepScope(VisitState& state, int step)
    : state_(state), saved_(state.step), exceptions_(std::uncaught_exceptions()) {
    state_.step = step;
}

StepScope::~StepScope() {
    if (std::uncaught_exceptions() == exceptions_) state_.step = saved_;
}

}  // namespace querion

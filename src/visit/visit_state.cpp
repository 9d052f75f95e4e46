#include "visit/visit_state.h"

namespace querion {

void deriveStatusTexts(CallerRecord& caller) {
    caller.connectText = caller.localMode ? "Local" : caller.baudRate;
    caller.graphicsTag = caller.ansiMode ? "[G]" : "[A]";
}

}  // namespace querion

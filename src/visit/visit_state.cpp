#include "visit/visit_state.h"

namespace querion {

void deriveStatusTexts(CallerRecord& caller) {
    caller.connectText = caller.localMode ? "Local" : caller.baudRate;
    caller.graphicsTag = caller.ansiMode ? "[G]" : "[A]";
}

std::string hostDescription(const CallerRecord& caller) {
    std::string out;
    auto add = [&out](std::string_view what, std::string_view text) {
        if (text.empty()) return;
        if (!out.empty()) out += ", ";
        out += what;
        out += ' ';
        // A host's text goes to the log and the remote console: a control
        // byte in it must not reach either as a control.
        for (char byte : text) out += static_cast<unsigned char>(byte) < 32 || byte == 127 ? '?' : byte;
    };
    add("alias", caller.alias);
    add("real name", caller.realName);
    add("node", caller.node ? std::to_string(*caller.node) : "");
    add("user key", caller.userKey);
    if (caller.terminalColumns || caller.terminalRows) {
        auto count = [](std::optional<int> n) { return n ? std::to_string(*n) : std::string("?"); };
        add("terminal", count(caller.terminalColumns) + "x" + count(caller.terminalRows));
    }
    if (caller.lineCharset)
        add("charset", charsetName(*caller.lineCharset));
    else
        add("charset", caller.unspeakableCharset);
    return out;
}

}  // namespace querion

// The name the door greets, records and looks up in Names.Qrn is the real
// name where the host gives one, else the alias: DOOR32.SYS and DOOR.SYS
// give the real name too, so a caller is the same person to the registry
// whichever file his host writes.
#include "hostfiles/doordrop_ini.h"

#include "hostfiles/drop_lines.h"
#include "platform/ascii.h"
#include "platform/failure.h"

namespace querion {

namespace {

constexpr std::size_t mostLines = 4096;
constexpr std::size_t recognitionLines = 64;

enum class LineKind { ignored, value, foreign };

// A line the format allows, and its key and value when it has one.
LineKind lineKind(std::string_view line, std::string_view& key, std::string_view& value) {
    const std::string_view text = trimmedField(line);
    if (text.empty() || text.front() == ';' || text.front() == '#') return LineKind::ignored;
    if (text.front() == '[' && text.back() == ']') return LineKind::ignored;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) return LineKind::foreign;
    key = trimmedField(text.substr(0, equals));
    for (char c : key) {
        const bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!word) return LineKind::foreign;
    }
    value = trimmedField(text.substr(equals + 1));
    return LineKind::value;
}

}  // namespace

bool isDoorDropIni(std::string_view bytes) {
    bool hostKey = false;
    for (std::string_view line : splitDropLines(bytes, recognitionLines)) {
        std::string_view key, value;
        const LineKind kind = lineKind(line, key, value);
        if (kind == LineKind::foreign) return false;
        if (kind != LineKind::value) continue;
        const std::string upper = upperAscii(key);
        hostKey = hostKey || upper == "COMM_TYPE" || upper == "FILE_TIME" || upper == "SYS_NODE_NUM";
    }
    return hostKey;
}

void DoorDropIni::read(const DosFiles& files, const LocalTime&) {
    values_.clear();
    const std::string bytes = files.readBytes(name());
    if (!isDoorDropIni(bytes)) throw Failure{errors::illegalFunctionCall};
    std::map<std::string, std::string, std::less<>> values;
    for (const std::string& line : readDropLines(files, name(), mostLines)) {
        std::string_view key, value;
        if (lineKind(line, key, value) == LineKind::value) values.emplace(upperAscii(key), std::string(value));
    }
    if (values.find("COMM_TYPE") == values.end())
        throw Failure{errors::illegalFunctionCall,
                      name() + " names no COMM_TYPE: the door cannot tell how to reach the caller."};
    values_ = std::move(values);
}

std::string DoorDropIni::value(std::string_view key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? std::string() : found->second;
}

void DoorDropIni::decode(CallerRecord& caller) {
    const std::string type = value("COMM_TYPE");
    const auto comm = commTypeOf(type);
    if (!comm)
        throw Failure{errors::illegalFunctionCall, name() + " asks for COMM_TYPE=" + type.substr(0, 40) +
                                                       ", a way to reach the caller the door does not have; have the "
                                                       "host start it with stdio, socket or telnet."};
    setLine(caller, *comm, value("COMM_HANDLE"));
    caller.lineFromEnvironment = *comm == CommType::local;
    setLineCharset(caller, value("COMM_CHARSET"));

    caller.realName = value("USER_REALNAME");
    caller.alias = value("USER_ALIAS");
    caller.userKey = value("USER_KEY");
    std::string name = !caller.realName.empty() ? caller.realName : caller.alias;
    if (name.empty() && caller.localMode) name = value("SYS_OP");
    NameParts parts = splitCallerName(name);
    caller.firstName = std::move(parts.first);
    caller.lastName = std::move(parts.last);

    const std::string timeLeft = value("TIME_LEFT");
    caller.timeLeft = secondsLeftOf(timeLeft.empty() ? longestTime : requireNumber(timeLeft));
    const std::string terminal = upperAscii(value("TERM_TYPE"));
    caller.ansiMode = terminal == "ANSI" || terminal == "AVATAR";
    caller.terminalColumns = countOf(value("TERM_COLS"));
    caller.terminalRows = countOf(value("TERM_ROWS"));
    caller.node = countOf(value("SYS_NODE_NUM"));
    caller.displayOn = value("LOCAL_DISPLAY") != "0";
    caller.baudRate = value("COMM_RATE");
    deriveStatusTexts(caller);
}

}  // namespace querion

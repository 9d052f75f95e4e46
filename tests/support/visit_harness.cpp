#include "support/visit_harness.h"

#include <filesystem>
#include <vector>

#include "hostfiles/pcboard_sys.h"

namespace querion::testing {

std::string pcboardSysBytes(const PcboardCaller& caller) {
    std::string record(pcboardRecordSize, ' ');
    auto put = [&](int field, std::string_view text) {
        const auto& f = pcboardFields[static_cast<std::size_t>(field - 1)];
        std::string value(text.substr(0, f.width));
        value.resize(f.width, ' ');
        record.replace(f.offset, f.width, value);
    };
    put(1, caller.display);
    put(6, caller.speed);
    put(7, caller.name);
    put(8, caller.name.substr(0, caller.name.find(' ')));
    put(9, caller.graphics);
    put(12, caller.mbf ? encodeMbf(caller.loggedOn) : encodeIeee(caller.loggedOn));
    put(13, caller.mbf ? encodeMbf(caller.allowed) : encodeIeee(caller.allowed));
    put(18, caller.extra1);
    put(20, caller.extra2);
    return record;
}

std::string pcboardExtendedBytes(const PcboardExtendedCaller& caller) {
    std::string record(caller.size, ' ');
    auto put = [&](std::size_t offset, std::size_t width, std::string_view text) {
        std::string value(text.substr(0, width));
        value.resize(width, ' ');
        record.replace(offset, width, value);
    };
    put(0, 2, caller.display);
    put(9, 2, caller.errorCorrected);
    put(11, 1, std::string(1, caller.graphics));
    put(12, 1, "U");
    put(13, 5, caller.dteSpeed);
    put(18, 5, caller.connectSpeed);
    put(25, 15, caller.name.substr(0, caller.name.find(' ')));
    put(40, 12, "SECRET");
    put(84, 25, caller.name);
    const auto minutes = static_cast<std::uint16_t>(caller.minutesLeft);
    put(109, 2, std::string{static_cast<char>(minutes & 0xFF), static_cast<char>(minutes >> 8)});
    put(111, 1, "\x01");
    if (caller.size > 128) put(128, 1, caller.graphics == 'Y' ? "1" : "0");
    return record;
}

std::string dorinfoText(const DorinfoCaller& caller) {
    const std::string lines[] = {"My BBS", "John",           "SysOp",         "COM2",      caller.speedLine,
                                 "0",      caller.firstName, caller.lastName, "Somewhere", caller.graphics,
                                 "30",     caller.minutes};
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

std::string door32Text(const Door32Caller& caller) {
    const std::string lines[] = {caller.commType, caller.handle, caller.speed,   "My BBS",         "1", caller.name,
                                 "JOHN",          "100",         caller.minutes, caller.emulation, "1"};
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

// The 52 lines of today's hosts; those the door does not read hold what a
// host would write there.
std::string doorSysText(const DoorSysCaller& caller) {
    std::vector<std::string> lines{caller.port,
                                   caller.speed,
                                   "8",
                                   "1",
                                   caller.speed,
                                   caller.display,
                                   "Y",
                                   "Y",
                                   "Y",
                                   caller.name,
                                   "Somewhere",
                                   "555-1234",
                                   "555-1234",
                                   "SECRET",
                                   "100",
                                   "12",
                                   "12/21/26",
                                   caller.seconds,
                                   caller.minutes,
                                   caller.graphics,
                                   "25",
                                   "Y"};
    while (lines.size() < 52) lines.emplace_back("0");
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

Visit::Visit(Build build, LocalTime start)
    : build_(build), machine_(dir_.path(), start), platform_(machine_.takePlatform()) {}

Visit::~Visit() = default;

Visit& Visit::config(const std::string& text) {
    dir_.write("QUERION.CNF", text);
    return *this;
}

Visit& Visit::file(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories((dir_.path() / name).parent_path());
    dir_.write(name, bytes);
    return *this;
}

Visit& Visit::pcboard(const PcboardCaller& caller) {
    dir_.write("PCBOARD.SYS", pcboardSysBytes(caller));
    return *this;
}

Visit& Visit::pcboardExtended(const PcboardExtendedCaller& caller) {
    dir_.write("PCBOARD.SYS", pcboardExtendedBytes(caller));
    return *this;
}

Visit& Visit::dorinfo(const DorinfoCaller& caller) {
    dir_.write("DORINFO1.DEF", dorinfoText(caller));
    return *this;
}

Visit& Visit::door32(const Door32Caller& caller) {
    dir_.write(dropFileName(DropFileFormat::Door32Sys), door32Text(caller));
    return *this;
}

Visit& Visit::doorSys(const DoorSysCaller& caller) {
    dir_.write(dropFileName(DropFileFormat::DoorSys), doorSysText(caller));
    return *this;
}

Visit& Visit::doorFile(const DoorCaller& caller) {
    if (const auto* door32Caller = std::get_if<Door32Caller>(&caller)) return door32(*door32Caller);
    return doorSys(std::get<DoorSysCaller>(caller));
}

Visit& Visit::dropFile(const PcboardCaller& pcboardCaller, const DorinfoCaller& dorinfoCaller,
                       const DoorCaller& doorCaller) {
    switch (dropFileFormatOf(build_)) {
        case DropFileFormat::PcboardSys: return pcboard(pcboardCaller);
        case DropFileFormat::DorinfoDef: return dorinfo(dorinfoCaller);
        case DropFileFormat::Door32Sys:
        case DropFileFormat::DoorSys: return doorFile(doorCaller);
    }
    notDescribed(build_, "the drop-file writers of the visit harness");
}

Visit& Visit::localCaller() { return dropFile({.speed = "LOCA"}, {.speedLine = "0 BAUD,N,8,1"}, localDoor32Caller()); }

Visit& Visit::remoteCaller() { return dropFile({}, {}, Door32Caller{}); }

Visit& Visit::plainCaller() { return dropFile({.graphics = " 0"}, {.graphics = "0"}, Door32Caller{.emulation = "0"}); }

Visit& Visit::questions(const std::string& text) {
    dir_.write("QUESTION.TXT", text);
    return *this;
}

Visit& Visit::registry(const std::string& text) {
    dir_.write("NAMES.QRN", text);
    return *this;
}

Visit& Visit::standard() {
    return config().remoteCaller().questions("Hello caller\r\n?Your age: \r\n?Your town: \r\n").registry();
}

int Visit::run(std::string commandTail, std::optional<std::string> dropFilePath) {
    door_ = std::make_unique<Door>(platform_, profileOf(build_), std::move(commandTail), std::move(dropFilePath));
    return door_->run();
}

std::string Visit::callerBytes() const {
    fake::FakeLine* line = machine_.line();
    return line ? line->sent() : std::string();
}

std::string Visit::callerText() const { return withoutEscapes(callerBytes()); }

std::string answerTo(const std::string& answers, std::string_view question) {
    std::string head = "Q: " + std::string(question) + "\r\nA: ";
    auto at = answers.find(head);
    if (at == std::string::npos) return "<question not recorded>";
    at += head.size();
    return answers.substr(at, answers.find("\r\n", at) - at);
}

namespace {

// A row of the SysOp's sentence: every glyph yellow on blue.
bool sentenceRow(const TextScreen& screen, int row) {
    bool any = false;
    for (int column = 1; column <= TextScreen::columns; ++column) {
        const auto& cell = screen.cell(row, column);
        if (cell.glyph == ' ') continue;
        if (cell.attr != attribute(14, 1)) return false;
        any = true;
    }
    return any;
}

}  // namespace

TrapScreen trapScreenOf(const TextScreen& screen) {
    TrapScreen shown;
    bool inSentence = false;
    for (int row = 1; row <= 23; ++row) {
        if (!sentenceRow(screen, row)) {
            shown.rows.push_back(screen.rowText(row));
            inSentence = false;
            continue;
        }
        // A sentence wraps onto the rows below; a row's trailing blanks are
        // part of it then.
        if (!inSentence) shown.sentences.emplace_back();
        std::string& sentence = shown.sentences.back();
        if (inSentence)
            sentence.resize((sentence.size() + TextScreen::columns - 1) / TextScreen::columns * TextScreen::columns,
                            ' ');
        sentence += screen.rowText(row);
        inSentence = true;
    }
    return shown;
}

std::string withoutEscapes(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            i += 2;
            while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
            continue;
        }
        out += bytes[i];
    }
    return out;
}

}  // namespace querion::testing

// One build's profile: every difference between the three builds (PCBoard,
// QBBS, and the DOOR32.SYS build on the PCBoard rules) as data. The same door
// library runs them all; each program passes its own profile.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostfiles/drop_formats.h"
#include "platform/failure.h"
#include "questionnaire/questionnaire.h"
#include "terminal/terminal_profile.h"

namespace querion {

// Where a fixed text of the door takes its words from: the literal alone, or
// a value of the visit (followed by the literal).
enum class TextSource { Literal, ProductName, FirstName, BbsName, SysopName };

// One printed piece of a fixed text.
struct Piece {
    TextSource source = TextSource::Literal;
    std::string text;
    bool lineEnd = false;
    std::optional<Colour> colour;  // none: the colour stays as it is
};

// One row of the error trap's dispatch.
struct TrapRow {
    static constexpr int anyCode = 0;
    enum class Shown { ThroughPrint, LocalOnly };
    enum class Road { ErrorFarewell, Farewell, RegistryMissing };
    int step;
    int code;  // anyCode matches every code
    Shown shown;
    std::optional<Colour> colour;  // for ThroughPrint
    std::vector<std::string> lines;
    Road road;
};

// The goodbye chosen at the end of the way out.
enum class Goodbye { None, Farewell, ErrorFarewell, AlreadyOnFileThenFarewell };
struct GoodbyeRule {
    enum class When {
        CarrierLost,
        SysopReturned,
        RegistryMissing,
        AlreadyAnswered,
        ReasonLogged,
        AnyReason,
        FailureTrapped,
        Otherwise
    };
    When when;
    Goodbye goodbye;
};

struct TitleLine {
    std::string text;
    TextSource source = TextSource::Literal;
    Colour colour;
};

struct Profile {
    std::string programName;  // qrionpcb, qrionqbs: names the build to tests and logs
    TerminalProfile terminal;
    QuestionnaireProfile questionnaire;
    // The drop-file formats the build reads, in the order they are looked
    // for; a file of any other format is refused for what it is.
    std::vector<DropFormatId> dropFormats;
    // Which program reads a format, to tell the SysOp where a file of
    // another kind belongs.
    ReaderOf readerOf;
    std::vector<TitleLine> titleCentred;  // the seven centred lines
    std::array<Colour, 3> pressEnterColours{};
    std::vector<TrapRow> trapRows;  // rows 1-6; anything else is row 7
    std::vector<GoodbyeRule> goodbyes;
    std::vector<Piece> farewell;
    std::vector<Piece> sendCallerBack;  // the request line
    // The drop file may hand over the caller's line (DOOR32.SYS).
    bool lineFromDropFile = false;
};

// Shared parts of the builds' profiles.
// The title screen's seven centred lines; the builds differ in the colour
// of the SysOp's name.
std::vector<TitleLine> titleLines(Colour sysopNameColour);
// The error trap's rows 1 to 6. The PCBoard build takes rows 4 to 6 for a
// missing file only (53), the QBBS build for any failure (anyCode).
std::vector<TrapRow> trapRows(int laterFileCode, Colour registryMissingColour,
                              std::vector<std::string> dropFileMissing);
// The farewell; the builds differ in the colour of the returning line.
std::vector<Piece> farewellPieces(Colour returningColour);

}  // namespace querion

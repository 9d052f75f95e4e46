// The parts of a profile both builds share, with the few values in which
// they differ passed in, so each build's profile says only what is its own.
#include "lifecycle/profile.h"

#include "visit/version.h"

namespace querion {

std::vector<TitleLine> titleLines(Colour sysopNameColour) {
    using S = TextSource;
    return {
        {"A questionnaire for the callers of this board", S::Literal, Colour::LightCyan},
        {std::string(titleVersionLine), S::Literal, Colour::Yellow},
        {"Your answers go to the SysOp alone", S::Literal, Colour::LightCyan},
        {" Running on: ", S::Literal, Colour::LightRed},
        {"", S::BbsName, Colour::BrightWhite},
        {" SysOp: ", S::Literal, Colour::LightRed},
        {"", S::SysopName, sysopNameColour},
    };
}

std::vector<TrapRow> trapRows(int laterFileCode, Colour registryMissingColour,
                              std::vector<std::string> dropFileMissing) {
    using Row = TrapRow;
    return {
        {20,
         Row::anyCode,
         Row::Shown::ThroughPrint,
         Colour::LightRed,
         {">> Config file not found!", ">> Syntax: Drive> Querion <filename>.Cnf"},
         Row::Road::ErrorFarewell},
        {35, errors::fileNotFound, Row::Shown::LocalOnly, std::nullopt, std::move(dropFileMissing),
         Row::Road::ErrorFarewell},
        {40,
         laterFileCode,
         Row::Shown::ThroughPrint,
         registryMissingColour,
         {"Names.Qrn file not found!"},
         Row::Road::RegistryMissing},
        {41,
         laterFileCode,
         Row::Shown::LocalOnly,
         std::nullopt,
         {">> Question.Txt file not found!", ">> It must be in the same directory as Querion.Exe."},
         Row::Road::ErrorFarewell},
        {42,
         laterFileCode,
         Row::Shown::LocalOnly,
         std::nullopt,
         {">> Answers.Txt file not found!", ">> One will be created for you..."},
         Row::Road::Farewell},
    };
}

std::vector<Piece> farewellPieces(Colour returningColour) {
    using S = TextSource;
    return {
        {S::Literal, " ", true, std::nullopt},
        {S::Literal, "Thank you for using ", false, Colour::LightGreen},
        {S::ProductName, "", false, Colour::LightMagenta},
        {S::Literal, ",", false, Colour::LightRed},
        {S::FirstName, "", false, Colour::LightCyan},
        {S::Literal, ".", true, Colour::LightGreen},
        {S::Literal, "Returning to ", false, returningColour},
        {S::BbsName, "", false, Colour::Yellow},
        {S::Literal, ", one moment...", true, returningColour},
    };
}

}  // namespace querion

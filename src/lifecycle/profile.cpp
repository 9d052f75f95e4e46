// The parts of a profile both builds share, with the few values in which
// they differ passed in, so each build's profile says only what is its own.
#include "lifecycle/profile.h"

namespace querion {

std::vector<TitleLine> titleLines(Colour sysopNameColour) {
    using Source = TitleLine::Source;
    return {
        {"A questionnaire for the callers of this board", Source::Text, Colour::LightCyan},
        {"Querion  v. 1.05", Source::Text, Colour::Yellow},
        {"Your answers go to the SysOp alone", Source::Text, Colour::LightCyan},
        {" Running on: ", Source::Text, Colour::LightRed},
        {"", Source::BbsName, Colour::BrightWhite},
        {" SysOp: ", Source::Text, Colour::LightRed},
        {"", Source::SysopName, sysopNameColour},
    };
}

std::vector<TrapRow> trapRows(int laterFileCode, Colour registryMissingColour,
                              std::vector<std::string> dropFileMissing) {
    using Row = TrapRow;
    return {
        {20, Row::anyCode, Row::Shown::ThroughPrint, Colour::LightRed,
         {">> Config file not found!", ">> Syntax: Drive> Querion <filename>.Cnf"}, Row::Road::ErrorFarewell},
        {35, errors::fileNotFound, Row::Shown::LocalOnly, std::nullopt, std::move(dropFileMissing),
         Row::Road::ErrorFarewell},
        {40, laterFileCode, Row::Shown::ThroughPrint, registryMissingColour, {"Names.Qrn file not found!"},
         Row::Road::RegistryMissing},
        {41, laterFileCode, Row::Shown::LocalOnly, std::nullopt,
         {">> Question.Txt file not found!", ">> It must be in the same directory as Querion.Exe."},
         Row::Road::ErrorFarewell},
        {42, laterFileCode, Row::Shown::LocalOnly, std::nullopt,
         {">> Answers.Txt file not found!", ">> One will be created for you..."}, Row::Road::Farewell},
    };
}

std::vector<Piece> farewellPieces(Colour returningColour) {
    using S = Piece::Source;
    return {
        {S::Text, " ", true, std::nullopt},
        {S::Text, "Thank you for using ", false, Colour::LightGreen},
        {S::ProductName, "", false, Colour::LightMagenta},
        {S::Text, ",", false, Colour::LightRed},
        {S::FirstName, "", false, Colour::LightCyan},
        {S::Text, ".", true, Colour::LightGreen},
        {S::Text, "Returning to ", false, returningColour},
        {S::BbsName, "", false, Colour::Yellow},
        {S::Text, ", one moment...", true, returningColour},
    };
}

}  // namespace querion

// Everything that makes qrionqbs the QBBS build: its drop file DORINFO1.DEF,
// its banner and colours, time counted in minutes of the day, the error
// trap's rows that take any failure code, and its goodbyes.
#include "builds/qbbs/profile.h"

#include "hostfiles/dorinfo_def.h"

namespace querion {

namespace {

using C = Colour;
using S = Piece::Source;
using Row = TrapRow;
using When = GoodbyeRule::When;

Profile makeProfile() {
    Profile p;
    p.programName = "qrionqbs";
    p.terminal.banner = "Querion for QBBS 2.x";
    p.terminal.firstColourPrefix = C::BrightWhite;
    p.terminal.statusSpeedColumn = 54;
    // In whole minutes the one-minute warning has no bound of its own: the
    // last minute already reads as "below 2", and below 1 is the end.
    p.terminal.time = TimeRules{true, 1440, 5, {5, 2, 1, 1}};
    p.terminal.echoKeysWhileWaitingForEnter = false;
    p.terminal.cyanAtRemoteWait = true;
    p.terminal.f10ArmedFromStart = false;
    p.terminal.chatEndText = ">> Chat completed.  Please continue...";
    p.terminal.bellOnChatEnd = true;

    p.questionnaire.tellRegisteredCallerAtOnce = false;
    p.questionnaire.alreadyAnsweredReason = "Found name in Names.Qrn file";

    p.makeDropFile = [] { return std::make_unique<DorinfoDef>(); };

    p.titleCentred = {
        {"A questionnaire for the callers of this board", TitleLine::Source::Text, C::LightCyan},
        {"Querion  v. 1.05", TitleLine::Source::Text, C::Yellow},
        {"Your answers go to the SysOp alone", TitleLine::Source::Text, C::LightCyan},
        {" Running on: ", TitleLine::Source::Text, C::LightRed},
        {"", TitleLine::Source::BbsName, C::BrightWhite},
        {" SysOp: ", TitleLine::Source::Text, C::LightRed},
        {"", TitleLine::Source::SysopName, C::LightMagenta},
    };
    p.pressEnterColours = {C::LightGreen, C::Yellow, C::LightGreen};

    p.trapRows = {
        {20, Row::anyCode, Row::Shown::ThroughPrint, C::LightRed,
         {">> Config file not found!", ">> Syntax: Drive> Querion <filename>.Cnf"}, Row::Road::ErrorFarewell},
        {35, 53, Row::Shown::LocalOnly, std::nullopt,
         {">> DorInfo1.Def file not found!", ">> This file must be in the same directory as your program."},
         Row::Road::ErrorFarewell},
        {40, Row::anyCode, Row::Shown::ThroughPrint, C::BrightWhite, {"Names.Qrn file not found!"},
         Row::Road::RegistryMissing},
        {41, Row::anyCode, Row::Shown::LocalOnly, std::nullopt,
         {">> Question.Txt file not found!", ">> It must be in the same directory as Querion.Exe."},
         Row::Road::ErrorFarewell},
        {42, Row::anyCode, Row::Shown::LocalOnly, std::nullopt,
         {">> Answers.Txt file not found!", ">> One will be created for you..."}, Row::Road::Farewell},
    };

    p.goodbyes = {
        {When::AlreadyAnswered, Goodbye::AlreadyOnFileThenFarewell},
        {When::AnyReason, Goodbye::None},
        {When::FailureTrapped, Goodbye::None},
        {When::Otherwise, Goodbye::Farewell},
    };

    p.farewell = {
        {S::Text, " ", true, std::nullopt},
        {S::Text, "Thank you for using ", false, C::LightGreen},
        {S::ProductName, "", false, C::LightMagenta},
        {S::Text, ",", false, C::LightRed},
        {S::FirstName, "", false, C::LightCyan},
        {S::Text, ".", true, C::LightGreen},
        {S::Text, "Returning to ", false, C::BrightWhite},
        {S::BbsName, "", false, C::Yellow},
        {S::Text, ", one moment...", true, C::BrightWhite},
    };

    p.sendCallerBack = {
        {S::Text, "\r\n", true, std::nullopt},
        {S::SysopName, "", false, C::BrightWhite},
        {S::Text, " requests that you ", false, C::LightCyan},
        {S::Text, "return ", false, C::LightCyan},
        {S::Text, "to ", false, C::LightCyan},
        {S::BbsName, ".", true, C::Yellow},
    };
    return p;
}

}  // namespace

const Profile& qbbsProfile() {
    static const Profile profile = makeProfile();
    return profile;
}

}  // namespace querion

// Everything that makes qrionpcb the PCBoard build: its drop file
// PCBOARD.SYS, its banner and colours, time counted in seconds, the error
// trap's rows that look at the failure code, and its goodbyes.
#include "builds/pcboard/profile.h"

#include "hostfiles/pcboard_sys.h"

namespace querion {

namespace {

using C = Colour;
using S = Piece::Source;
using Row = TrapRow;
using When = GoodbyeRule::When;

Profile makeProfile() {
    Profile p;
    p.programName = "qrionpcb";
    p.terminal.banner = "Querion for PCB 12.x";
    p.terminal.firstColourPrefix = C::Yellow;
    p.terminal.statusSpeedColumn = 55;
    p.terminal.time = TimeRules{false, 86400, 300, {301, 121, 61, 1}};
    p.terminal.echoKeysWhileWaitingForEnter = true;
    p.terminal.cyanAtRemoteWait = false;
    p.terminal.f10ArmedFromStart = true;
    p.terminal.chatEndText = ">> Exited Chat Mode.  Please continue...";
    p.terminal.bellOnChatEnd = false;

    p.questionnaire.tellRegisteredCallerAtOnce = true;
    p.questionnaire.alreadyAnsweredReason = "Your name is already on file!";

    p.makeDropFile = [] { return std::make_unique<PcboardSys>(); };

    p.titleCentred = {
        {"A questionnaire for the callers of this board", TitleLine::Source::Text, C::LightCyan},
        {"Querion  v. 1.05", TitleLine::Source::Text, C::Yellow},
        {"Your answers go to the SysOp alone", TitleLine::Source::Text, C::LightCyan},
        {" Running on: ", TitleLine::Source::Text, C::LightRed},
        {"", TitleLine::Source::BbsName, C::BrightWhite},
        {" SysOp: ", TitleLine::Source::Text, C::LightRed},
        {"", TitleLine::Source::SysopName, C::LightGreen},
    };
    p.pressEnterColours = {C::LightBlue, C::BrightWhite, C::LightBlue};

    p.trapRows = {
        {20, Row::anyCode, Row::Shown::ThroughPrint, C::LightRed,
         {">> Config file not found!", ">> Syntax: Drive> Querion <filename>.Cnf"}, Row::Road::ErrorFarewell},
        {35, 53, Row::Shown::LocalOnly, std::nullopt, {">> PCBoard.Sys file not found!"},
         Row::Road::ErrorFarewell},
        {40, 53, Row::Shown::ThroughPrint, C::LightRed, {"Names.Qrn file not found!"},
         Row::Road::RegistryMissing},
        {41, 53, Row::Shown::LocalOnly, std::nullopt,
         {">> Question.Txt file not found!", ">> It must be in the same directory as Querion.Exe."},
         Row::Road::ErrorFarewell},
        {42, 53, Row::Shown::LocalOnly, std::nullopt,
         {">> Answers.Txt file not found!", ">> One will be created for you..."}, Row::Road::Farewell},
    };

    p.goodbyes = {
        {When::CarrierLost, Goodbye::None},        {When::SysopReturned, Goodbye::None},
        {When::RegistryMissing, Goodbye::None},    {When::AlreadyAnswered, Goodbye::Farewell},
        {When::ReasonLogged, Goodbye::ErrorFarewell}, {When::FailureTrapped, Goodbye::ErrorFarewell},
        {When::Otherwise, Goodbye::Farewell},
    };

    p.farewell = {
        {S::Text, " ", true, std::nullopt},
        {S::Text, "Thank you for using ", false, C::LightGreen},
        {S::ProductName, "", false, C::LightMagenta},
        {S::Text, ",", false, C::LightRed},
        {S::FirstName, "", false, C::LightCyan},
        {S::Text, ".", true, C::LightGreen},
        {S::Text, "Returning to ", false, C::LightGreen},
        {S::BbsName, "", false, C::Yellow},
        {S::Text, ", one moment...", true, C::LightGreen},
    };

    p.sendCallerBack = {
        {S::Text, " ", true, std::nullopt},
        {S::SysopName, "", false, C::BrightWhite},
        {S::Text, " requests that ", false, C::LightMagenta},
        {S::Text, "you return ", false, C::LightCyan},
        {S::Text, "to ", false, C::LightBlue},
        {S::BbsName, ".", true, C::Yellow},
    };
    return p;
}

}  // namespace

const Profile& pcboardProfile() {
    static const Profile profile = makeProfile();
    return profile;
}

}  // namespace querion

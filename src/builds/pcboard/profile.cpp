// Everything that makes qrionpcb the PCBoard build: its drop file
// PCBOARD.SYS, its banner and colours, time counted in seconds, the error
// trap's rows that look at the failure code, and its goodbyes.
#include "builds/pcboard/profile.h"

#include "builds/drop_file_readers.h"

namespace querion {

namespace {

using C = Colour;
using S = TextSource;
using When = GoodbyeRule::When;

Profile makeProfile() {
    Profile p;
    p.programName = "qrionpcb";
    p.terminal.banner = "Querion for PCB 12.x";
    p.terminal.firstColourPrefix = C::Yellow;
    p.terminal.status = standardStatusLayout(55);
    p.terminal.time = TimeRules{false, 86400, 300, {301, 121, 61, 1}};
    p.terminal.echoKeysWhileWaitingForEnter = true;
    p.terminal.cyanAtRemoteWait = false;
    p.terminal.f10ArmedFromStart = true;
    p.terminal.chatEndText = ">> Exited Chat Mode.  Please continue...";
    p.terminal.bellOnChatEnd = false;

    p.questionnaire.tellRegisteredCallerAtOnce = true;
    p.questionnaire.alreadyAnsweredReason = "Your name is already on file!";

    p.dropFormats = {DropFormatId::pcboard15, DropFormatId::pcboard12};
    p.readerOf = programReading;

    p.titleCentred = titleLines(C::LightGreen);
    p.pressEnterColours = {C::LightBlue, C::BrightWhite, C::LightBlue};

    p.trapRows = trapRows(errors::fileNotFound, C::LightRed, {">> PCBoard.Sys file not found!"});

    p.goodbyes = {
        {When::CarrierLost, Goodbye::None},           {When::SysopReturned, Goodbye::None},
        {When::RegistryMissing, Goodbye::None},       {When::AlreadyAnswered, Goodbye::Farewell},
        {When::ReasonLogged, Goodbye::ErrorFarewell}, {When::FailureTrapped, Goodbye::ErrorFarewell},
        {When::Otherwise, Goodbye::Farewell},
    };

    p.farewell = farewellPieces(C::LightGreen);

    p.sendCallerBack = {
        {S::Literal, " ", true, std::nullopt},
        {S::SysopName, "", false, C::BrightWhite},
        {S::Literal, " requests that ", false, C::LightMagenta},
        {S::Literal, "you return ", false, C::LightCyan},
        {S::Literal, "to ", false, C::LightBlue},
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

// Everything that makes qrionqbs the QBBS build: its drop file DORINFO1.DEF,
// its banner and colours, time counted in minutes of the day, the error
// trap's rows that take any failure code, and its goodbyes.
#include "builds/qbbs/profile.h"

#include "builds/drop_file_readers.h"

namespace querion {

namespace {

using C = Colour;
using S = TextSource;
using When = GoodbyeRule::When;

Profile makeProfile() {
    Profile p;
    p.programName = "qrionqbs";
    p.terminal.banner = "Querion for QBBS 2.x";
    p.terminal.firstColourPrefix = C::BrightWhite;
    p.terminal.status = standardStatusLayout(54);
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

    p.dropFormats = {DropFormatId::dorinfo};
    p.readerOf = programReading;

    p.titleCentred = titleLines(C::LightMagenta);
    p.pressEnterColours = {C::LightGreen, C::Yellow, C::LightGreen};

    p.trapRows =
        trapRows(TrapRow::anyCode, C::BrightWhite,
                 {">> DorInfo1.Def file not found!", ">> This file must be in the same directory as your program."});

    p.goodbyes = {
        {When::AlreadyAnswered, Goodbye::AlreadyOnFileThenFarewell},
        {When::AnyReason, Goodbye::None},
        {When::FailureTrapped, Goodbye::None},
        {When::Otherwise, Goodbye::Farewell},
    };

    p.farewell = farewellPieces(C::BrightWhite);

    p.sendCallerBack = {
        {S::Literal, "\r\n", true, std::nullopt},
        {S::SysopName, "", false, C::BrightWhite},
        {S::Literal, " requests that you ", false, C::LightCyan},
        {S::Literal, "return ", false, C::LightCyan},
        {S::Literal, "to ", false, C::LightCyan},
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

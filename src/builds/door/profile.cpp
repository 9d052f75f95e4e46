// Everything that makes qriondoor the DOOR32.SYS / DOOR.SYS build: the PCBoard
// build's rules (time counted in seconds with its limits, warnings, keyboard
// time-out and margin; its texts, colours, goodbyes and key arming), with a
// banner of its own, its drop files, and the notice for a missing one. Its
// drop file may hand over the caller's line.
#include "builds/door/profile.h"

#include "builds/pcboard/profile.h"

namespace querion {

namespace {

Profile makeProfile() {
    Profile p = pcboardProfile();
    p.programName = "qriondoor";
    p.terminal.banner = "Querion for DOOR.SYS";
    // The richest first: where a host leaves several, the one that says most.
    p.dropFormats = {DropFormatId::doorDropIni, DropFormatId::bbsDevDrp, DropFormatId::door32Sys, DropFormatId::doorSys,
                     DropFormatId::chainTxt};
    p.trapRows = trapRows(errors::fileNotFound, Colour::LightRed, {">> Door32.Sys or Door.Sys file not found!"});
    p.lineFromDropFile = true;
    return p;
}

}  // namespace

const Profile& doorProfile() {
    static const Profile profile = makeProfile();
    return profile;
}

}  // namespace querion

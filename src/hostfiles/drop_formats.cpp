// The one list of formats. Adding a format is its module, one entry here and
// one row in the list of each build that reads it.
#include "hostfiles/drop_formats.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "hostfiles/bbsdev_drp.h"
#include "hostfiles/chain_txt.h"
#include "hostfiles/door32_sys.h"
#include "hostfiles/door_sys.h"
#include "hostfiles/doordrop_ini.h"
#include "hostfiles/dorinfo_def.h"
#include "hostfiles/pcboard12_sys.h"
#include "hostfiles/pcboard15_sys.h"
#include "platform/ascii.h"
#include "platform/failure.h"

namespace querion {

namespace {

template <class Module>
std::unique_ptr<DropFile> make() {
    return std::make_unique<Module>();
}

std::vector<DropFormat> makeFormats() {
    using Id = DropFormatId;
    return {
        {Id::doorDropIni,
         "DOORDROP.INI",
         {"DOORDROP.INI", "DROPFILE.INI"},
         {"DOORDROP_INI", "DROPFILE_INI"},
         isDoorDropIni,
         make<DoorDropIni>},
        {Id::bbsDevDrp, "BBSDEV.DRP", {"BBSDEV.DRP"}, {"BBSDEV_DRP"}, isBbsDevDrp, make<BbsDevDrp>},
        {Id::door32Sys, "DOOR32.SYS", {"door32.sys"}, {}, isDoor32Sys, make<Door32Sys>},
        {Id::doorSys, "DOOR.SYS", {"DOOR.SYS"}, {}, isDoorSys, make<DoorSys>},
        {Id::chainTxt, "CHAIN.TXT", {"CHAIN.TXT"}, {}, isChainTxt, make<ChainTxt>},
        {Id::pcboard15, "PCBOARD.SYS (PCBoard 14.x/15.x)", {"PCBOARD.SYS"}, {}, isPcboard15Record, make<Pcboard15Sys>},
        {Id::pcboard12, "PCBOARD.SYS (PCBoard 12.x)", {"PCBOARD.SYS"}, {}, isPcboard12Record, make<Pcboard12Sys>},
        {Id::dorinfo, "DORINFOn.DEF", {"DorInfo1.Def"}, {}, isDorinfo, make<DorinfoDef>},
    };
}

bool accepts(std::span<const DropFormatId> accepted, DropFormatId id) {
    return std::find(accepted.begin(), accepted.end(), id) != accepted.end();
}

// The accepted format whose usual name the file bears, else the first one:
// the module whose own faults a file nobody recognises is reported by.
const DropFormat& formatNamed(std::string_view name, std::span<const DropFormatId> accepted) {
    const std::string base = upperAscii(std::filesystem::path(std::string(name)).filename().string());
    for (DropFormatId id : accepted)
        for (const std::string& usual : dropFormat(id).usualNames)
            if (upperAscii(usual) == base) return dropFormat(id);
    return dropFormat(accepted.front());
}

std::string wrongKindSentence(std::string_view name, const DropFormat& found, const ReaderOf& readerOf,
                              std::string_view program, std::span<const DropFormatId> accepted) {
    const std::string reader = readerOf ? readerOf(found.id) : std::string();
    const std::string readBy = reader.empty() ? "which none of these doors reads" : "which " + reader + " reads";
    std::string sentence = std::string(name) + " is a " + std::string(found.kind) + " file, " + readBy + "; " +
                           std::string(program) + " reads " + kindsOf(accepted) + ".";
    if (!reader.empty()) sentence += " Start " + reader + " for it, or have the host write " + kindsOf(accepted) + ".";
    return sentence + " The file is left as it is.";
}

std::string unknownKindSentence(std::string_view name, std::string_view program,
                                std::span<const DropFormatId> accepted) {
    return std::string(name) + " is no drop file of any kind these doors know; " + std::string(program) + " reads " +
           kindsOf(accepted) + ". The file is left as it is.";
}

}  // namespace

const std::vector<DropFormat>& dropFormats() {
    static const std::vector<DropFormat> formats = makeFormats();
    return formats;
}

const DropFormat& dropFormat(DropFormatId id) {
    for (const DropFormat& format : dropFormats())
        if (format.id == id) return format;
    throw std::logic_error("a drop-file format missing from the list");
}

const DropFormat* formatOfBytes(std::string_view bytes) {
    for (const DropFormat& format : dropFormats())
        if (format.recognises(bytes)) return &format;
    return nullptr;
}

const DropFormat* formatOfFile(const DosFiles& files, std::string_view name) {
    // A FIFO or a device is no drop file, and opening one could wait.
    std::error_code error;
    if (!std::filesystem::is_regular_file(files.resolve(name), error)) return nullptr;
    try {
        return formatOfBytes(files.readBytes(name));
    } catch (const Failure&) {
        return nullptr;
    }
}

std::string kindsOf(std::span<const DropFormatId> formats) {
    std::string kinds;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (i > 0) kinds += i + 1 == formats.size() ? " or " : ", ";
        kinds += dropFormat(formats[i]).kind;
    }
    return kinds;
}

std::unique_ptr<DropFile> readDropFile(const DosFiles& files, const std::string& name,
                                       std::span<const DropFormatId> accepted, const LocalTime& now,
                                       const ReaderOf& readerOf, std::string_view program) {
    const DropFormat* found = nullptr;
    bool readable = false;
    try {
        found = formatOfBytes(files.readBytes(name));
        readable = true;
    } catch (const Failure&) {
        // Missing, a directory, too large: the module reports it below.
    }
    if (found && !accepts(accepted, found->id))
        throw Failure{errors::illegalFunctionCall, wrongKindSentence(name, *found, readerOf, program, accepted)};

    std::unique_ptr<DropFile> file = (found ? *found : formatNamed(name, accepted)).make();
    file->setName(name);
    if (found || !readable) {
        file->read(files, now);
        return file;
    }
    const std::string sentence = unknownKindSentence(name, program, accepted);
    try {
        file->read(files, now);
    } catch (Failure& failure) {
        failure.detail = sentence;
        throw;
    }
    throw Failure{errors::illegalFunctionCall, sentence};
}

}  // namespace querion

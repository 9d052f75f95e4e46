// The configuration is read with the door's own settings parser, so a line
// means to the report what it means to the door; a name the door warns of
// is no concern of the report's and is passed over in silence.
#include "report/files_charset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/ascii.h"
#include "platform/dos_files.h"
#include "platform/failure.h"
#include "platform/settings.h"
#include "report/answers_source.h"

namespace querion::report {

std::vector<std::filesystem::path> configurationsBeside(const std::filesystem::path& answersFile) {
    std::filesystem::path directory = answersFile.parent_path().empty() ? "." : answersFile.parent_path();
    std::error_code error;
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error))
        if (upperAscii(entry.path().filename().string()).ends_with(".CNF") && entry.is_regular_file(error))
            found.push_back(entry.path());
    return found;
}

// A configuration is a few lines; the door refuses one above its record
// limit, and the report reads no further than that (a device or a pipe
// named by mistake would never end).
std::string configurationText(const std::filesystem::path& configFile) {
    int fd = ::open(configFile.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw ReportError(configFile.string() + ": " + std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))) {
        ::close(fd);
        throw ReportError(configFile.string() + ": not a regular file");
    }
    if (static_cast<std::uint64_t>(info.st_size) > DosFiles::recordLimit) {
        ::close(fd);
        throw ReportError(configFile.string() + ": larger than " + std::to_string(DosFiles::recordLimit >> 20) +
                          " MB, which no door configuration is");
    }
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        ssize_t part = ::read(fd, text.data() + got, text.size() - got);
        if (part < 0 && errno == EINTR) continue;
        if (part < 0) {
            int error = errno;
            ::close(fd);
            throw ReportError(configFile.string() + ": " + std::strerror(error));
        }
        if (part == 0) break;
        got += static_cast<std::size_t>(part);
    }
    ::close(fd);
    text.resize(got);
    return text;
}

Charset configuredCharset(const std::filesystem::path& configFile) {
    const std::string text = configurationText(configFile);
    DoorSettings settings;
    std::vector<std::string> warnings;
    try {
        std::size_t at = 0;
        for (int number = 1; at < text.size(); ++number) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string_view line(text.data() + at, end - at);
            at = end + 1;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (number > 3)
                readSettingLine(line, configFile.filename().string() + " line " + std::to_string(number), settings,
                                warnings);
        }
    } catch (const Failure& failure) {
        throw ReportError(sentenceOf(failure));
    }
    return settings.filesCharset == Charset::utf8 ? Charset::utf8 : Charset::cp437;
}

FilesCharsetChoice chooseFilesCharset(const std::optional<Charset>& asked, const std::string& configFile,
                                      const std::filesystem::path& answersFile) {
    if (asked) return {*asked, {}};
    if (!configFile.empty()) return {configuredCharset(configFile), {}};
    std::vector<std::filesystem::path> found = configurationsBeside(answersFile);
    const std::string answers = answersFile.filename().string();
    if (found.empty()) return {Charset::cp437, "no .CNF beside " + answers + ": reading it as CP437"};
    if (found.size() > 1)
        return {Charset::cp437,
                "several .CNF files beside " + answers + ": reading it as CP437; --config or --charset chooses"};
    return {configuredCharset(found.front()), {}};
}

}  // namespace querion::report

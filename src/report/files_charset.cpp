// The configuration is read with the door's own settings parser, so a line
// means to the report what it means to the door; a name the door warns of
// is no concern of the report's and is passed over in silence.
#include "report/files_charset.h"

#include <cerrno>
#include <cstring>
#include <fstream>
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
Charset configuredCharset(const std::filesystem::path& configFile) {
    std::ifstream file(configFile, std::ios::binary);
    if (!file) throw ReportError(configFile.string() + ": " + std::strerror(errno));
    std::error_code error;
    const auto status = std::filesystem::status(configFile, error);
    if (!error && !std::filesystem::is_regular_file(status) && !std::filesystem::is_directory(status))
        throw ReportError(configFile.string() + ": not a regular file");
    const auto size = std::filesystem::file_size(configFile, error);
    if (!error && size > DosFiles::recordLimit)
        throw ReportError(configFile.string() + ": larger than " + std::to_string(DosFiles::recordLimit >> 20) +
                          " MB, which no door configuration is");
    DoorSettings settings;
    std::vector<std::string> warnings;
    std::string line;
    try {
        for (int number = 1; std::getline(file, line); ++number) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (number > 3)
                readSettingLine(line, configFile.filename().string() + " line " + std::to_string(number), settings,
                                warnings);
        }
    } catch (const Failure& failure) {
        throw ReportError(sentenceOf(failure));
    }
    if (file.bad()) throw ReportError(configFile.string() + ": " + std::strerror(errno));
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

// Which charset the door wrote the answers in: the SysOp's --charset, else
// the `Charset` setting of the configuration named by --config, else that
// of the one configuration file (*.CNF) beside the answers file. With none
// or several there, the file is read as CP437, the door's default, and a
// note says why; a configuration that names no charset is CP437 as well.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/charset.h"

namespace querion::report {

struct FilesCharsetChoice {
    Charset charset = Charset::cp437;
    std::string note;  // for standard error; "" when the choice is plain
};

// Throws ReportError when the configuration cannot be read or its
// `Charset` setting names no charset the door can use.
FilesCharsetChoice chooseFilesCharset(const std::optional<Charset>& asked, const std::string& configFile,
                                      const std::filesystem::path& answersFile);

// The configuration files (*.CNF, in any case of letters) in the answers
// file's directory.
std::vector<std::filesystem::path> configurationsBeside(const std::filesystem::path& answersFile);

// The `Charset` setting of a configuration file (the lines after its
// third), CP437 when it has none.
Charset configuredCharset(const std::filesystem::path& configFile);

}  // namespace querion::report

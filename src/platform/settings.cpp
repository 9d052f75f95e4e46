#include "platform/settings.h"

#include <algorithm>
#include <array>

#include "platform/failure.h"

namespace querion {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// A name as compared: lower case, each run of blanks inside one blank, so
// `Line  Charset` is `line charset`.
std::string foldedName(std::string_view name) {
    std::string folded;
    for (char c : trimmed(name)) {
        if (isBlank(c)) {
            if (folded.back() != ' ') folded += ' ';
        } else {
            folded += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    return folded;
}

// What the SysOp reads in a message: the bytes as written, controls as '?'.
std::string shown(std::string_view text) {
    std::string out(text);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) < 32; }, '?');
    return out;
}

[[noreturn]] void refuse(std::string_view where, std::string_view name, std::string_view value,
                         std::string_view allowed) {
    throw Failure{errors::illegalFunctionCall, std::string(where) + ": " + std::string(name) + " = \"" + shown(value) +
                                                   "\" is no charset the door can use; write " + std::string(allowed) +
                                                   "."};
}

void setFilesCharset(std::string_view where, std::string_view value, DoorSettings& settings) {
    const auto charset = charsetFromName(value);
    if (!charset) refuse(where, "Charset", value, "CP437, UTF-8 or US-ASCII");
    settings.filesCharset = *charset;
}

void setLineCharset(std::string_view where, std::string_view value, DoorSettings& settings) {
    const auto choice = lineCharsetFromName(value);
    if (!choice) refuse(where, "Line charset", value, "CP437, UTF-8, US-ASCII or auto");
    settings.lineCharset = *choice;
}

struct Setting {
    std::string_view name;  // as foldedName gives it
    void (*set)(std::string_view where, std::string_view value, DoorSettings& settings);
};

constexpr std::array<Setting, 2> settingsTable{{
    {"charset", setFilesCharset},
    {"line charset", setLineCharset},
}};

}  // namespace

void readSettingLine(std::string_view line, std::string_view where, DoorSettings& settings,
                     std::vector<std::string>& warnings) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const std::string name = foldedName(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    for (const auto& setting : settingsTable) {
        if (setting.name == name) {
            setting.set(where, value, settings);
            return;
        }
    }
    warnings.push_back(std::string(where) + ": no setting \"" + shown(trimmed(line.substr(0, equals))) +
                       "\" is known to this door; the line is ignored.");
}

std::optional<LineCharsetChoice> lineCharsetFromName(std::string_view name) {
    if (foldedName(name) == "auto") return LineCharsetChoice{Charset::cp437, true};
    if (const auto charset = charsetFromName(name)) return LineCharsetChoice{*charset, false};
    return std::nullopt;
}

LineCharsetChoice chooseLineCharset(const std::optional<std::string>& environment, std::optional<Charset> dropFile,
                                    const DoorSettings& settings) {
    if (environment) {
        const auto choice = lineCharsetFromName(*environment);
        if (!choice)
            throw Failure{errors::illegalFunctionCall,
                          "QUERION_CHARSET=\"" + shown(*environment) +
                              "\" is no charset the door can use; set cp437, utf-8, us-ascii or auto."};
        return *choice;
    }
    if (dropFile) return LineCharsetChoice{*dropFile, false};
    if (settings.lineCharset) return *settings.lineCharset;
    return {};
}

}  // namespace querion

// The configuration file's settings: after its three lines, a line
// `Name = value` sets one thing. A line without `=` is ignored as such lines
// always were; blanks around the name, the `=` and the value do not count,
// and names and charset values are compared without regard to case. A name
// the door does not know is a warning for the SysOp, never a failure (a
// setting of a later version must not stop an older door); a value the door
// cannot use is a numbered failure naming it.
//
// The line's charset is the caller's, chosen per visit in one order: the
// QUERION_CHARSET environment variable, the drop file's charset, the
// configuration's `Line charset`, else CP437.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/charset.h"

namespace querion {

// A line charset as asked for: a charset, or `auto`, measured on an ANSI
// caller's terminal before the title screen.
struct LineCharsetChoice {
    Charset charset = Charset::cp437;
    bool measure = false;
    friend bool operator==(const LineCharsetChoice&, const LineCharsetChoice&) = default;
};

struct DoorSettings {
    Charset filesCharset = Charset::cp437;
    std::optional<LineCharsetChoice> lineCharset;
};

// Takes one line after the third into `settings`. `where` names the line
// for the SysOp ("QUERION.CNF line 4"); a warning goes to `warnings`, a
// value the door cannot use throws Failure 5 with the reason as its detail.
void readSettingLine(std::string_view line, std::string_view where, DoorSettings& settings,
                     std::vector<std::string>& warnings);

// `cp437`, `utf-8`, `us-ascii` (any name charsetFromName knows) or `auto`;
// nothing for any other name.
std::optional<LineCharsetChoice> lineCharsetFromName(std::string_view name);

// The line's charset by the order above. `environment` is QUERION_CHARSET
// when set; a value there the door cannot use throws Failure 5.
LineCharsetChoice chooseLineCharset(const std::optional<std::string>& environment, std::optional<Charset> dropFile,
                                    const DoorSettings& settings);

}  // namespace querion

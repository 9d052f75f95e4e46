// DERRORS.TXT: the two kinds of line the way out appends, and the message
// the error trap shows for a failure it has no row of its own for.
#pragma once

#include <string>
#include <string_view>

namespace querion {

inline constexpr std::string_view errorLogName = "DERRORS.TXT";

// "]===| First Last: reason"
std::string reasonLine(std::string_view callerName, std::string_view exitMessage);
// "]===| banner: Error [ code ] in line [ step ] at [hh:mm:ss on mm-dd-yyyy]"
std::string errorLine(std::string_view banner, int code, int step, std::string_view time, std::string_view date);
// "]===| banner: sentence": what a failure that explains itself said,
// below its error line.
std::string detailLine(std::string_view banner, std::string_view detail);
// The general row's message on the screens: ">> Error  53 line number  30",
// the literal blank and then the number's own blank in its sign position.
std::string errorMessage(int code, int step);
// A number with one blank in its sign position, as the door's runtime
// printed numbers: " 53", "-1".
std::string signedNumber(long value);

}  // namespace querion

#include "lifecycle/error_log.h"

namespace querion {

std::string signedNumber(long value) { return (value < 0 ? "" : " ") + std::to_string(value); }

std::string errorMessage(int code, int step) {
    return ">> Error " + signedNumber(code) + " line number " + signedNumber(step);
}

std::string reasonLine(std::string_view callerName, std::string_view exitMessage) {
    return "]===| " + std::string(callerName) + ": " + std::string(exitMessage);
}

std::string errorLine(std::string_view banner, int code, int step, std::string_view time, std::string_view date) {
    return "]===| " + std::string(banner) + ": Error [" + signedNumber(code) + " ] in line [" + signedNumber(step) +
           " ] at [" + std::string(time) + " on " + std::string(date) + "]";
}

std::string detailLine(std::string_view banner, std::string_view detail) {
    return "]===| " + std::string(banner) + ": " + std::string(detail);
}

}  // namespace querion

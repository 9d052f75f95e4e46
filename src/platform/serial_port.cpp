#include "platform/serial_port.h"

#include <algorithm>
#include <charconv>

#include "platform/ascii.h"
#include "platform/failure.h"

namespace querion {

namespace {

long number(std::string_view text) {
    // A speed field padded with blanks ("300 ") still names its speed.
    text = trimmedBlanks(text, " ");
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) throw Failure{errors::badFileName};
    return value;
}

}  // namespace

// A speed that is not a positive number is 0, no speed, which only a serial
// device refuses when it opens (a pty, a socket or the door's stdio run at
// no speed).
LineSettings lineSettingsFor(std::string_view port, std::string_view speed, bool eightBits) {
    LineSettings settings;
    settings.device = std::string(port);
    std::string name = upperAscii(port);
    if (name == "COM1")
        settings.port = 1;
    else if (name == "COM2")
        settings.port = 2;
    else
        throw Failure{errors::badFileName};
    try {
        settings.baud = std::max(number(speed), 0L);
    } catch (const Failure&) {
        settings.baud = 0;
    }
    settings.parity = eightBits ? 'N' : 'E';
    settings.dataBits = eightBits ? 8 : 7;
    settings.stopBits = 1;
    return settings;
}

}  // namespace querion

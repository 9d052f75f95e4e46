// The bottom layer of the caller's side: the line as bytes. It opens the
// port the drop file implies, sends and receives bytes as they are, and
// watches the carrier; when the carrier is gone it hangs the line up (closes
// it and leaves DTR raised for the BBS) and says so to whoever asked. It
// knows nothing of protocols, charsets, keys or the visit.
#pragma once

#include <string>
#include <string_view>

#include "platform/serial_port.h"

namespace querion {

class CallerLine {
public:
    // Opens the line with the given settings; a device that cannot be opened
    // raises the platform's Failure.
    void open(SerialPorts& ports, const LineSettings& settings);

    // Whether a line was opened for this visit (a local visit has none).
    bool exists() const { return line_ != nullptr; }
    bool isOpen() const { return line_ != nullptr && line_->isOpen(); }

    // True while the caller is there. The first time the carrier is found
    // gone, the line is hung up: closed, with DTR raised for the modem.
    bool carrierPresent();

    // Bytes as they are; nothing is sent on a closed line.
    void send(std::string_view bytes) {
        if (isOpen()) line_->sendText(bytes);
    }
    // Whether bytes wait to be read.
    bool hasInput() { return line_ != nullptr && line_->waitingCount() > 0; }
    // Everything that waits on the line, or nothing.
    std::string receive();

    // Whether the line is the socket the host handed over in the drop file.
    bool isHandedOverSocket() const { return line_ != nullptr && line_->isHandedOverSocket(); }

    // The bytes a second a serial port carries, or 0 for a line not paced.
    long pacedBytesPerSecond() const { return line_ != nullptr ? line_->pacedBytesPerSecond() : 0; }

    // A descriptor that turns readable when bytes or a hang-up arrive, or -1.
    int pollHandle() const { return line_ != nullptr ? line_->pollHandle() : -1; }

private:
    SerialLine* line_ = nullptr;
};

}  // namespace querion

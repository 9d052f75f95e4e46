// The caller's line: COM1 or COM2 as the door knows them, whatever carries
// the bytes underneath (a serial device, the door's stdio, an inherited
// socket, or the fake of the tests). The door hands the line its settings as
// a value and asks it for the carrier, in the bits of the PC's modem
// registers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace querion {

namespace uart {
inline constexpr std::uint8_t dtr = 0x01;  // modem control register bit 0
inline constexpr std::uint8_t dcd = 0x80;  // modem status register bit 7
}  // namespace uart

// The format of a caller's line.
struct LineSettings {
    std::string device;  // as written: "COM2", "com1"
    int port = 0;        // 1 or 2
    long baud = 0;
    char parity = 'N';  // N, E, O
    int dataBits = 8;
    int stopBits = 1;
    // The connection the host handed over for the caller: a descriptor, or
    // -1 for the door's own stdin and stdout. Used where nothing else names
    // the port's line (the environment, on Linux, still does).
    std::optional<int> handle;
};

// The settings of a caller's line: the port as the configuration names it
// and the speed as the drop file gives it (blanks around it allowed), eight
// bits without parity for a caller with graphics, seven with even parity
// otherwise, one stop bit. A port other than COM1/COM2 is a Failure 64 (bad
// file name). A speed that is not a positive number is 0: it opens nothing
// where the line is no serial port, and a serial port refuses it (64) when
// it opens.
LineSettings lineSettingsFor(std::string_view port, std::string_view speed, bool eightBits);

class SerialLine {
public:
    virtual ~SerialLine() = default;

    // Sends bytes as they are. A caller who hung up does not make this fail:
    // the line then reads as without carrier.
    virtual void sendText(std::string_view bytes) = 0;
    // Number of received characters waiting to be read.
    virtual int waitingCount() = 0;
    // The next `count` waiting characters, in the order received.
    virtual std::string receiveText(int count) = 0;

    virtual std::uint8_t modemStatus() = 0;   // bit 7 DCD
    virtual std::uint8_t modemControl() = 0;  // bit 0 DTR
    virtual void setModemControl(std::uint8_t value) = 0;

    bool carrierDetected() { return (modemStatus() & uart::dcd) != 0; }
    void raiseDtr() { setModemControl(static_cast<std::uint8_t>(modemControl() | uart::dtr)); }

    // Closes the data channel; the registers stay readable and writable.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // A descriptor that becomes readable when data or a hang-up arrives, or -1.
    virtual int pollHandle() const = 0;

    // Whether this is the socket the host handed over in the drop file (a
    // telnet connection whose protocol the door speaks itself), rather than
    // a port, the door's stdio, or a descriptor the environment named.
    virtual bool isHandedOverSocket() const { return false; }

    // The bytes a second a serial port paces the line at, from its speed;
    // 0 where the line takes bytes as fast as the other end reads them (a
    // socket, a pty, a pipe).
    virtual long pacedBytesPerSecond() const { return 0; }
};

// Opens the lines and routes the UART register addresses to them.
class SerialPorts {
public:
    virtual ~SerialPorts() = default;

    // Opens the line; a device that cannot be opened or set up raises a
    // Failure. The returned line lives as long as this object.
    virtual SerialLine& open(const LineSettings& settings) = 0;
    // True when the machine's own settings say where COM`port` leads (on
    // Linux, QUERION_COMn is set): that line is the caller's even where a
    // drop file says only how the host started the door.
    virtual bool environmentNames(int /*port*/) const { return false; }
    // True when COM`port` leads to a connection the door makes itself (on
    // Linux, QUERION_COMn=tcp:HOST:PORT): where it cannot be made, no caller
    // was ever on the line.
    virtual bool connectsItself(int /*port*/) const { return false; }
    // The line opened for COM`port`, or null.
    virtual SerialLine* lineFor(int port) = 0;
};

}  // namespace querion

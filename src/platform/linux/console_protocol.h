// The wire format of the console a door offers on its socket, shared by the
// door and the SysOp's client (docs/console-protocol.md describes it for
// people). Pure functions and a byte-stream reader, no I/O, so both ends and
// the tests use the same code.
//
// A connection opens with one text line from each side (the door's first),
// which carry the protocol version and stay the same in every version, so
// two programs of different versions can always tell each other so. Then
// come messages: a type byte, a two-byte big-endian payload length, the
// payload. A frame is the screen as changes from the last frame the client
// saw: mosh's new_frame(last, next), computed once per change and handed to
// every client that saw the same last frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text_screen.h"

namespace querion::linuxos::protocol {

// 2: a cell carries a Unicode character and whether it is half of a wide
// one (1 carried a CP437 byte).
inline constexpr int version = 2;
inline constexpr std::string_view magic = "querion-console";
// No greeting line of any version is longer.
inline constexpr std::size_t longestLine = 200;
inline constexpr std::size_t largestPayload = 0xFFFF;

// ---- Greeting lines -----------------------------------------------------------

enum class Purpose { list, attach };

// "querion-console 2\n": the door's first line.
std::string doorGreeting();
// "querion-console refused REASON\n": the door will not serve this client.
std::string refusal(std::string_view reason);
// "querion-console 2 attach\n": the client's answer.
std::string clientGreeting(Purpose purpose);

// A greeting line (without its line feed) as read.
struct Greeting {
    enum class Kind { speaks, refused, foreign } kind = Kind::foreign;
    int version = 0;   // speaks
    std::string rest;  // what follows the version (the purpose), or the reason refused
};
Greeting parseGreeting(std::string_view line);
std::optional<Purpose> parsePurpose(std::string_view text);

// ---- Messages -------------------------------------------------------------------

namespace type {
inline constexpr char node = 'N';   // door: who is on the node
inline constexpr char frame = 'F';  // door: the screen's changes
inline constexpr char bye = 'B';    // door: the visit is over; the text says how
inline constexpr char key = 'K';    // client: one key unit
}  // namespace type

struct Message {
    char type = 0;
    std::string payload;
};

// Null when the payload is too long for one message.
std::optional<std::string> encodeMessage(char type, std::string_view payload);

// Cuts a byte stream into the greeting line and then messages. Anything
// malformed (a line or a message longer than allowed) leaves it failed for
// good: the other side is not speaking this protocol.
class StreamReader {
public:
    explicit StreamReader(std::size_t largest = largestPayload) : largest_(largest) {}

    void feed(std::string_view bytes);
    std::optional<std::string> takeLine();
    std::optional<Message> takeMessage();
    bool failed() const { return failed_; }
    std::size_t buffered() const { return buffer_.size() - start_; }

private:
    void compact();

    std::size_t largest_;
    std::string buffer_;
    std::size_t start_ = 0;
    bool failed_ = false;
};

// ---- Frames ---------------------------------------------------------------------

// The changes from `last` to `next`: the cursor, then each run of changed
// cells. Empty when nothing a viewer sees has changed.
std::string frameChanges(const TextScreen& last, const TextScreen& next);
// The whole screen, for a client that has seen nothing yet.
std::string wholeFrame(const TextScreen& screen);
// Puts a frame onto `screen`; false (and the screen perhaps half changed)
// when the payload is not a well-formed frame.
bool applyFrame(std::string_view payload, TextScreen& screen);

// ---- Key units --------------------------------------------------------------------

// One character (not NUL), or NUL and a scan code.
bool isKeyUnit(std::string_view payload);

// ---- Who is on the node -------------------------------------------------------------

struct NodeFacts {
    long pid = 0;
    std::string build;
    std::string caller;     // UTF-8; empty before the visit is known
    std::string enteredAt;  // hh:mm:ss; empty before the visit is known
    long secondsOn = -1;    // since the caller came in; -1 before
    long secondsIdle = 0;   // since the screen last changed above the status rows
    std::string status;     // the status row's text, UTF-8
    std::string about{};    // what the host told of the caller beyond the name, UTF-8; may be empty
    bool operator==(const NodeFacts&) const = default;
};

// "key=value" lines; a reader skips keys it does not know, so later
// versions may add some.
std::string encodeNode(const NodeFacts& facts);
NodeFacts decodeNode(std::string_view payload);

// CP437 bytes as the UTF-8 of their glyphs: never a control character.
std::string glyphText(std::string_view cp437);

}  // namespace querion::linuxos::protocol

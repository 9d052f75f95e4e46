// The telnet layer: commands and subnegotiations never typed, 0xFF doubled
// on the way out, and a client's negotiation answered once, whatever read
// a command is cut in.
#include "line/telnet_protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace querion {
namespace {

constexpr char iac = '\xff';
constexpr char will = '\xfb';
constexpr char wont = '\xfc';
constexpr char doIt = '\xfd';
constexpr char dont = '\xfe';
constexpr char sb = '\xfa';
constexpr char se = '\xf0';
constexpr char echo = '\x01';
constexpr char sga = '\x03';
constexpr char naws = '\x1f';
constexpr char ttype = '\x18';
constexpr char binary = '\x00';

std::string cmd(std::initializer_list<char> bytes) { return std::string(bytes); }

struct Received {
    std::string typed;
    std::string reply;
};

Received receive(TelnetProtocol& telnet, std::string_view bytes) {
    Received got;
    telnet.receive(bytes, got.typed, got.reply);
    return got;
}

TEST(Telnet, CommandsAndSubnegotiationsAreNeverTyped) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string typed;
    };
    const Case cases[] = {
        {"plain", "Caf\xc3\xa9\r\n", "Caf\xc3\xa9\r\n"},
        {"CR NUL left for the editor", std::string("ab\r\0", 4), std::string("ab\r\0", 4)},
        {"no operation", "a" + cmd({iac, '\xf1'}) + "b", "ab"},
        {"are you there", "a" + cmd({iac, '\xf6'}) + "b", "ab"},
        {"window size", "a" + cmd({iac, sb, naws, 0, 80, 0, 24, iac, se}) + "b", "ab"},
        {"doubled 0xFF in a subnegotiation", "a" + cmd({iac, sb, ttype, 0, iac, iac, 'X', iac, se}) + "b", "ab"},
        {"doubled 0xFF is typed once", "a" + cmd({iac, iac}) + "b",
         "a\xff"
         "b"},
        {"negotiation between letters", "Ca" + cmd({iac, will, naws}) + "fe", "Cafe"},
    };
    for (const auto& c : cases) {
        TelnetProtocol telnet;
        EXPECT_EQ(receive(telnet, c.bytes).typed, c.typed) << c.what;
        // The same bytes a byte at a time.
        TelnetProtocol split;
        std::string typed;
        std::string reply;
        for (char byte : c.bytes) split.receive(std::string_view(&byte, 1), typed, reply);
        EXPECT_EQ(typed, c.typed) << c.what << ", a byte at a time";
    }
}

TEST(Telnet, AClientsNegotiationIsAnsweredOnce) {
    struct Case {
        const char* what;
        std::string asked;
        std::string answer;
        // What the same request again gets: nothing for what is already
        // agreed, the same refusal for what stays refused.
        std::string again;
    };
    const Case cases[] = {
        {"client asks the door to echo", cmd({iac, doIt, echo}), cmd({iac, will, echo}), ""},
        {"client offers to echo", cmd({iac, will, echo}), cmd({iac, dont, echo}), cmd({iac, dont, echo})},
        {"suppress go-ahead", cmd({iac, doIt, sga}), cmd({iac, will, sga}), ""},
        {"client suppresses go-ahead", cmd({iac, will, sga}), cmd({iac, doIt, sga}), ""},
        {"binary", cmd({iac, doIt, binary}), cmd({iac, will, binary}), ""},
        {"window size refused", cmd({iac, will, naws}), cmd({iac, dont, naws}), cmd({iac, dont, naws})},
        {"terminal type refused", cmd({iac, doIt, ttype}), cmd({iac, wont, ttype}), cmd({iac, wont, ttype})},
        {"a refusal of what is off needs no answer", cmd({iac, dont, naws}), "", ""},
        {"nor does the client's word that it will not", cmd({iac, wont, naws}), "", ""},
    };
    for (const auto& c : cases) {
        TelnetProtocol telnet;
        const Received first = receive(telnet, "x" + c.asked + "y");
        EXPECT_EQ(first.typed, "xy") << c.what;
        EXPECT_EQ(first.reply, c.answer) << c.what;
        EXPECT_EQ(receive(telnet, c.asked).reply, c.again) << c.what << ", asked again";
    }
}

// The door's answers as a client that keeps to the rules takes them: every
// exchange comes to rest.
TEST(Telnet, NegotiationComesToRest) {
    TelnetProtocol telnet;
    // Client wants to echo itself; the door refuses; the client accepts.
    EXPECT_EQ(receive(telnet, cmd({iac, will, echo})).reply, cmd({iac, dont, echo}));
    EXPECT_EQ(receive(telnet, cmd({iac, wont, echo})).reply, "");
    // Client asks the door to echo, later asks it to stop: each once.
    EXPECT_EQ(receive(telnet, cmd({iac, doIt, echo})).reply, cmd({iac, will, echo}));
    EXPECT_EQ(receive(telnet, cmd({iac, dont, echo})).reply, cmd({iac, wont, echo}));
    EXPECT_EQ(receive(telnet, cmd({iac, dont, echo})).reply, "");
}

TEST(Telnet, TheDoorOffersNothingOfItsOwn) {
    TelnetProtocol telnet;
    std::string out;
    telnet.send("Hello", out);
    EXPECT_EQ(out, "Hello");
}

TEST(Telnet, ByteFFInTheOutputIsDoubled) {
    TelnetProtocol telnet;
    std::string out;
    telnet.send(
        "a\xff"
        "b\xff\xff",
        out);
    EXPECT_EQ(out,
              "a\xff\xff"
              "b\xff\xff\xff\xff");
}

}  // namespace
}  // namespace querion

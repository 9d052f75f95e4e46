// A key typed at a question costs no allocation: the door polls the console,
// reads the line, runs the editor and sends the echo in storage it keeps
// from key to key. Counted on whole visits on the fake machine, around one
// key typed well into an answer (the keys before it have grown what grows
// once), from the waiting pass before it to the one after its echo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/allocation_count.h"
#include "support/visit_harness.h"

namespace querion::testing {
namespace {

const std::string cp437Config = "COM2\r\nMy BBS\r\nJohn SysOp\r\n";
const std::string utf8Config = cp437Config + "Charset = UTF-8\r\n";

struct KeyCase {
    const char* what;
    std::string config;
    const char* line;  // QUERION_CHARSET, or nullptr
    std::string key;   // one read of the line
    std::string echo;  // what the caller is sent back for it
};

class KeyAllocations : public ::testing::TestWithParam<Build> {};
INSTANTIATE_TEST_SUITE_P(EveryBuild, KeyAllocations, everyBuild(), buildName);

TEST_P(KeyAllocations, AKeyTypedAtAQuestionAllocatesNothing) {
    const KeyCase cases[] = {
        {"a letter on a CP437 line", cp437Config, nullptr, "b", "b"},
        {"an 8-bit letter on a CP437 line", cp437Config, nullptr, "\x82", "\x82"},
        {"a letter in UTF-8 on a UTF-8 line, CP437 files", cp437Config, "utf-8", "\xc3\xa9", "\xc3\xa9"},
        {"a letter in UTF-8 on a UTF-8 line, UTF-8 files", utf8Config, "utf-8", "\xc3\xa9", "\xc3\xa9"},
        {"a backspace", cp437Config, nullptr, "\b", "\b \b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Visit visit(GetParam());
        visit.config(c.config).remoteCaller().questions("?Name: \r\n").registry();
        if (c.line != nullptr) visit.charsetRequest(c.line);
        auto& machine = visit.machine();
        machine.modem("\r");
        // Enough keys before it for everything that grows to have grown, and
        // a line long enough to be held outside the string itself.
        for (int i = 0; i < 40; ++i) machine.modem("a");
        long before = -1;
        long after = -1;
        std::size_t sentBefore = 0;
        machine.call([&] {
            // What the caller was sent is kept in one string that grows; it
            // starts over here, so its growth is not what is counted.
            machine.line()->clearSent();
            before = allocationCount();
        });
        machine.modem(c.key);
        machine.call([&] {
            after = allocationCount();
            sentBefore = machine.line()->sent().size();
        });
        machine.modem("\r");
        EXPECT_EQ(visit.run(), exitInOrder);
        ASSERT_GE(before, 0) << "the visit never reached the key";
        ASSERT_GE(after, 0);
        EXPECT_EQ(after - before, 0) << "allocations around one key";
        // The key really went through the editor and back to the caller.
        const std::string sent = machine.line()->sent().substr(0, sentBefore);
        EXPECT_NE(sent.find(c.echo), std::string::npos) << "echo not sent: " << withoutEscapes(sent);
    }
}

}  // namespace
}  // namespace querion::testing

// The keyboard between the console and the door: an armed F8, F9 or F10
// goes to the trap queue and never reaches a key poll; every other unit,
// a disarmed function key included, arrives as typed and in order.
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"

namespace querion {
namespace {

const std::string upArrow{"\0H", 2};

class KeyboardTest : public ::testing::Test {
protected:
    fake::FakeConsole console;
    Keyboard keyboard{console};

    void type(const std::vector<std::string>& units) {
        for (const auto& unit : units) console.type(unit);
    }

    std::vector<std::string> drainKeys() {
        std::vector<std::string> got;
        for (std::string unit = keyboard.nextKey(); !unit.empty(); unit = keyboard.nextKey()) got.push_back(unit);
        return got;
    }

    std::vector<FunctionKey> drainTrapped() {
        std::vector<FunctionKey> got;
        while (auto key = keyboard.nextTrapped()) got.push_back(*key);
        return got;
    }
};

TEST_F(KeyboardTest, NothingTypedGivesNothing) {
    EXPECT_EQ(keyboard.nextKey(), "");
    EXPECT_EQ(keyboard.nextTrapped(), std::nullopt);
    EXPECT_FALSE(keyboard.hasKey());
    EXPECT_FALSE(keyboard.hasTrapped());
}

TEST_F(KeyboardTest, DisarmedFunctionKeysArriveAsKeyUnitsInOrder) {
    type({"a", keys::f8, "b", keys::f9, keys::f10, upArrow, "\r"});
    EXPECT_EQ(drainKeys(), (std::vector<std::string>{"a", keys::f8, "b", keys::f9, keys::f10, upArrow, "\r"}));
    EXPECT_EQ(drainTrapped(), std::vector<FunctionKey>{});
}

TEST_F(KeyboardTest, ArmedFunctionKeysGoToTheTrapQueueInOrder) {
    keyboard.arm(FunctionKey::F8);
    keyboard.arm(FunctionKey::F10);
    type({"a", keys::f10, "b", keys::f9, keys::f8, "c", keys::f10});
    keyboard.pump();
    EXPECT_TRUE(keyboard.hasKey());
    EXPECT_TRUE(keyboard.hasTrapped());
    EXPECT_EQ(drainKeys(), (std::vector<std::string>{"a", "b", keys::f9, "c"}));
    EXPECT_EQ(drainTrapped(), (std::vector<FunctionKey>{FunctionKey::F10, FunctionKey::F8, FunctionKey::F10}));
}

TEST_F(KeyboardTest, ATrappedKeyWaitsUntilServicedEvenWhileKeysAreRead) {
    keyboard.arm(FunctionKey::F9);
    type({keys::f9, "x"});
    EXPECT_EQ(keyboard.nextKey(), "x");
    EXPECT_TRUE(keyboard.hasTrapped());
    EXPECT_EQ(keyboard.nextTrapped(), FunctionKey::F9);
    EXPECT_FALSE(keyboard.hasTrapped());
}

TEST_F(KeyboardTest, ArmingDecidesWhenTheKeyIsTaken) {
    EXPECT_FALSE(keyboard.isArmed(FunctionKey::F8));
    keyboard.arm(FunctionKey::F8);
    EXPECT_TRUE(keyboard.isArmed(FunctionKey::F8));
    type({keys::f8});
    keyboard.pump();
    keyboard.disarm(FunctionKey::F8);
    EXPECT_FALSE(keyboard.isArmed(FunctionKey::F8));
    type({keys::f8});
    // The first press was taken while armed and stays trapped; the second
    // came after disarming and is an ordinary key.
    EXPECT_EQ(drainKeys(), std::vector<std::string>{keys::f8});
    EXPECT_EQ(drainTrapped(), std::vector<FunctionKey>{FunctionKey::F8});
}

TEST_F(KeyboardTest, OnlyTheExactTwoByteUnitIsAFunctionKey) {
    keyboard.arm(FunctionKey::F8);
    type({"B", std::string("\0", 1), std::string("\0B!", 3)});
    EXPECT_EQ(drainKeys(), (std::vector<std::string>{"B", std::string("\0", 1), std::string("\0B!", 3)}));
    EXPECT_EQ(drainTrapped(), std::vector<FunctionKey>{});
}

// A console that stands for another (one chosen later, a wrapper that adds
// no keys) names it as its keys' source: the keyboard then polls that one,
// and no key passes through the one it was given.
class StandIn : public Console {
public:
    explicit StandIn(Console& source) : source_(source) {}
    void present(const TextScreen&) override {}
    void pollKeysInto(std::vector<std::string>&) override { ++polls; }
    Console* keySource() override { return choiceMade ? &source_ : this; }
    bool choiceMade = false;
    int polls = 0;

private:
    Console& source_;
};

TEST(KeyboardSource, PollsTheConsoleItsConsoleNamesOnceItIsSettled) {
    fake::FakeConsole chosen;
    StandIn standIn{chosen};
    Keyboard keyboard{standIn};
    EXPECT_EQ(keyboard.nextKey(), "");
    EXPECT_EQ(standIn.polls, 1) << "until the choice is made the console itself is polled";
    standIn.choiceMade = true;
    chosen.type("a");
    chosen.type("b");
    EXPECT_EQ(keyboard.nextKey(), "a");
    EXPECT_EQ(keyboard.nextKey(), "b");
    EXPECT_EQ(keyboard.nextKey(), "");
    EXPECT_EQ(standIn.polls, 1);
}

TEST(KeyboardSource, ANullSourceHasNoKeysAndIsNeverPolled) {
    fake::FakeConsole never;
    struct NoKeys : StandIn {
        using StandIn::StandIn;
        Console* keySource() override { return nullptr; }
    } none{never};
    Keyboard keyboard{none};
    EXPECT_EQ(keyboard.nextKey(), "");
    EXPECT_FALSE(keyboard.hasTrapped());
    EXPECT_EQ(none.polls, 0);
}

}  // namespace
}  // namespace querion

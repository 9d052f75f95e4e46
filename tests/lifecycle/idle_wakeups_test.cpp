// A door nobody watches sleeps until something can be due: with a headless
// console it does not wake for the status clock, yet the keyboard time-out,
// the warnings, the end of the time and a hang-up come at the very same
// moments of the virtual clock as on a console that shows the screen.
#include <gtest/gtest.h>

#include "support/visit_harness.h"

namespace querion::testing {
namespace {

struct Outcome {
    int status;
    double endedAfter;  // virtual seconds
    int waits;
    std::string callerBytes;
    std::string errors;
};

enum class Scene { idleAtTheTitle, idleAtAQuestion, timeRunsOut, hangUpLater };

Outcome play(Build build, Scene scene, bool headless) {
    Visit visit(build);
    if (headless) visit.machine().console().beHeadless();
    visit.config().questions("?Your age: \r\n").registry();
    switch (scene) {
        case Scene::idleAtTheTitle: visit.remoteCaller(); break;
        case Scene::idleAtAQuestion:
            visit.remoteCaller();
            visit.machine().modem("\r");
            break;
        case Scene::timeRunsOut:
            visit.dropFile({.loggedOn = visitStart.secondsOfDay, .allowed = 120 + 4 * 60}, {.minutes = "4"},
                           Door32Caller{.minutes = "6"});
            // Keys now and then keep the keyboard time-out away.
            visit.machine().modem("\r");
            for (int i = 0; i < 8; ++i) visit.machine().modem("x", 50);
            break;
        case Scene::hangUpLater:
            visit.remoteCaller();
            visit.machine().modem("\r").hangUp(200);
            break;
    }
    Outcome outcome{};
    outcome.status = visit.run();
    outcome.endedAfter = visit.machine().clock().totalAdvanced();
    outcome.waits = visit.machine().waits();
    outcome.callerBytes = visit.callerBytes();
    outcome.errors = visit.file("DERRORS.TXT");
    return outcome;
}

class IdleWakeups : public ::testing::TestWithParam<Build> {};

INSTANTIATE_TEST_SUITE_P(EveryBuild, IdleWakeups, everyBuild(), buildName);

TEST_P(IdleWakeups, EverythingHappensWhenItWouldWithAScreen) {
    const std::pair<Scene, const char*> scenes[] = {
        {Scene::idleAtTheTitle, "keyboard time-out at the title"},
        {Scene::idleAtAQuestion, "keyboard time-out at a question"},
        {Scene::timeRunsOut, "warnings and the end of the time"},
        {Scene::hangUpLater, "a hang-up"},
    };
    for (const auto& [scene, name] : scenes) {
        SCOPED_TRACE(name);
        const Outcome shown = play(GetParam(), scene, false);
        const Outcome headless = play(GetParam(), scene, true);
        EXPECT_EQ(headless.status, shown.status);
        // The same moment: each wake lands a few milliseconds past its
        // deadline, so the two differ by no more than that margin.
        EXPECT_NEAR(headless.endedAfter, shown.endedAfter, 0.05);
        EXPECT_EQ(headless.callerBytes, shown.callerBytes);
        EXPECT_EQ(headless.errors, shown.errors);
        EXPECT_LE(headless.waits, shown.waits);
    }
}

// Five idle minutes at the title: a screen wakes the door for the clock at
// every minute change, a headless door only when the time-out is due.
TEST_P(IdleWakeups, AHeadlessDoorSleepsUntilTheTimeOut) {
    const Outcome shown = play(GetParam(), Scene::idleAtTheTitle, false);
    const Outcome headless = play(GetParam(), Scene::idleAtTheTitle, true);
    EXPECT_GE(shown.waits, 5);
    EXPECT_LE(headless.waits, 2);
    EXPECT_NE(headless.errors.find("KeyBoard timed out"), std::string::npos);
}

}  // namespace
}  // namespace querion::testing

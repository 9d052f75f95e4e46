// A shared door loads its terminal console from the module beside it, found
// from the program's own directory. This test program has none there, as a
// door copied away from its package would: it is told which module could
// not be loaded, and the platform goes on without a console on that
// terminal instead of failing the visit. (The doors of the build tree load
// theirs in every end-to-end test that draws a local console.)
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/linux/deferred_console.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/terminal_console.h"
#include "support/pseudo_terminal.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"

namespace querion::linuxos {
namespace {

const std::string missingModule = "querion-terminal-console.so could not be loaded: ";

TEST(TerminalModule, AProgramWithoutItsModuleIsToldWhichAndGetsNoConsole) {
    querion::testing::PseudoTerminal terminal(25, 80);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        TerminalStart started = startTerminalConsole(terminal.path());
        EXPECT_EQ(started.console, nullptr);
        EXPECT_NE(started.trouble.find("the terminal console's module "), std::string::npos) << started.trouble;
        EXPECT_NE(started.trouble.find(missingModule), std::string::npos) << started.trouble;
    }
}

TEST(TerminalModule, TheDoorGoesOnHeadlessAndSaysWhy) {
    querion::testing::PseudoTerminal line(25, 80), console(25, 80);
    querion::testing::TempDir directory, runtime;
    querion::testing::ScopedVariable term("TERM", "xterm-256color");
    querion::testing::ScopedVariable runtimeDirectory("XDG_RUNTIME_DIR", runtime.path().c_str());
    querion::testing::ScopedVariable com1("QUERION_COM1", line.path().c_str());
    querion::testing::ScopedVariable com2("QUERION_COM2", line.path().c_str());
    querion::testing::ScopedVariable choice("QUERION_CONSOLE", console.path().c_str());
    Platform platform = makeLinuxPlatform(directory.path());
    auto* deferred = dynamic_cast<DeferredConsole*>(platform.console.get());
    ASSERT_NE(deferred, nullptr);
    EXPECT_EQ(deferred->tty(), nullptr);
    EXPECT_FALSE(platform.console->showsScreen());
    EXPECT_NE(platform.console->unusableTerminal().find(missingModule), std::string::npos)
        << platform.console->unusableTerminal();
    platform.console->restore();
}

}  // namespace
}  // namespace querion::linuxos

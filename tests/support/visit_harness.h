// Whole visits on the fake machine: a temporary directory with the
// configuration, the drop file of the build, the question file and the
// registry, a scripted caller and SysOp, and the door run in-process. A test
// then looks at the bytes the caller received, the SysOp's screen and every
// file the door wrote.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <variant>

#include <gtest/gtest.h>

#include "lifecycle/door.h"
#include "platform/fake/fake_platform.h"
#include "support/builds.h"
#include "support/temp_dir.h"

namespace querion::testing {

// What a PCBOARD.SYS says about its caller.
struct PcboardCaller {
    std::string display = "-1";
    std::string speed = "2400";  // "LOCA" for a local caller
    std::string name = "JOHN SMITH";
    std::string graphics = "-1";      // " 0" for a plain caller
    float loggedOn = 12 * 3600 - 60;  // a minute before the visit starts
    float allowed = 3600;
    std::string extra1 = "  ";  // two raw bytes
    std::string extra2 = "  ";
    bool mbf = true;  // else IEEE
};
std::string pcboardSysBytes(const PcboardCaller& caller);

// What a PCBOARD.SYS of the 14.x/15.x layout (today's hosts) says about its
// caller. 128 bytes, or 144 with the 15.x extension.
struct PcboardExtendedCaller {
    std::string display = "-1";
    std::string errorCorrected = "-1";  // " 0" for none
    char graphics = 'Y';                // 'N' plain, '7' seven-bit
    std::string dteSpeed = "38400";
    std::string connectSpeed = "2400";  // "Local" for a local caller
    std::string name = "JOHN SMITH";
    std::int16_t minutesLeft = 60;
    std::size_t size = 144;
};
std::string pcboardExtendedBytes(const PcboardExtendedCaller& caller);

// What a DORINFO1.DEF says about its caller.
struct DorinfoCaller {
    std::string speedLine = "2400 BAUD,N,8,1";  // "0 BAUD,N,8,1" for local
    std::string firstName = "JOHN";
    std::string lastName = "SMITH";
    std::string graphics = "1";
    std::string minutes = "60";
};
std::string dorinfoText(const DorinfoCaller& caller);

// What a DOOR32.SYS says about its caller: by default the PCBoard caller
// (JOHN SMITH at 2400 with ANSI, the hour allowed less the minute since he
// logged on) on a serial line, so the visit runs on the configuration's
// port as on the other builds.
struct Door32Caller {
    std::string commType = "1";  // "0" local, "2" telnet
    std::string handle = "0";    // a serial port's handle means nothing here
    std::string speed = "2400";
    std::string name = "JOHN SMITH";
    std::string minutes = "59";
    std::string emulation = "1";  // "0" for a plain caller
};
std::string door32Text(const Door32Caller& caller);
// The same caller at the console.
inline Door32Caller localDoor32Caller() { return {.commType = "0", .speed = "0"}; }

// What a DOOR.SYS says about the same caller, in the 52 lines of today's
// hosts.
struct DoorSysCaller {
    std::string port = "COM2:";  // "COM0:" for a local caller
    std::string speed = "2400";
    std::string display = "Y";
    std::string name = "JOHN SMITH";
    std::string seconds = "3540";
    std::string minutes = "59";
    std::string graphics = "GR";  // "NG" plain, "7E" seven bits
};
std::string doorSysText(const DoorSysCaller& caller);

// Either file the door build reads, for cases that give it one or the
// other.
using DoorCaller = std::variant<Door32Caller, DoorSysCaller>;

inline constexpr LocalTime visitStart{2026, 12, 22, 12 * 3600};

class Visit {
public:
    explicit Visit(Build build, LocalTime start = visitStart);
    ~Visit();

    // Files of the visit's directory (written as given, byte for byte).
    Visit& config(const std::string& text = "COM2\r\nMy BBS\r\nJohn SysOp\r\n");
    Visit& pcboard(const PcboardCaller& caller = {});
    Visit& pcboardExtended(const PcboardExtendedCaller& caller = {});
    Visit& dorinfo(const DorinfoCaller& caller = {});
    Visit& door32(const Door32Caller& caller = {});
    Visit& doorSys(const DoorSysCaller& caller = {});
    Visit& doorFile(const DoorCaller& caller);
    // The one of them the build reads.
    Visit& dropFile(const PcboardCaller& pcboard, const DorinfoCaller& dorinfo, const DoorCaller& door);
    Visit& localCaller();   // the build's drop file for a local caller
    Visit& remoteCaller();  // the build's drop file for a remote ANSI caller
    Visit& plainCaller();   // the build's drop file for a remote plain caller
    Visit& questions(const std::string& text);
    Visit& registry(const std::string& text = "");
    // The config, a remote ANSI caller, two questions and an empty registry.
    Visit& standard();

    // An environment variable as the host would set it.
    Visit& environment(const std::string& variable, const std::string& value) {
        platform_.environment = [variable, value, others = platform_.environment](const std::string& asked) {
            return asked == variable ? std::optional<std::string>(value) : others(asked);
        };
        return *this;
    }
    // QUERION_CHARSET as the environment would set it.
    Visit& charsetRequest(const std::string& name) { return environment("QUERION_CHARSET", name); }
    // Any file of the visit's directory, byte for byte.
    Visit& file(const std::string& name, const std::string& bytes);

    fake::FakeMachine& machine() { return machine_; }
    const TempDir& dir() const { return dir_; }

    // Runs the visit to its end; returns the exit status.
    int run(std::string commandTail = "querion.cnf", std::optional<std::string> dropFilePath = std::nullopt);

    Door& door() { return *door_; }
    // Bytes the caller received on the line (empty for a local visit).
    std::string callerBytes() const;
    // The caller's bytes with every ESC sequence removed.
    std::string callerText() const;
    const TextScreen& screen() const { return door_->terminal().screen(); }
    std::string file(std::string_view name) const { return dir_.read(name); }
    Build build() const { return build_; }

private:
    Build build_;
    TempDir dir_;
    fake::FakeMachine machine_;
    Platform platform_;
    std::unique_ptr<Door> door_;
};

// The "A: " line recorded for a question in ANSWERS.TXT.
std::string answerTo(const std::string& answers, std::string_view question);

// Removes ESC [ ... final-byte sequences.
std::string withoutEscapes(std::string_view bytes);

// The rows of the dialogue window as text, without the rows of the
// sentences (yellow on blue) the error trap adds for the SysOp below its own lines, and
// those sentences (each joined from its rows).
struct TrapScreen {
    std::vector<std::string> rows;  // rows 1 to 23, sentences left out
    std::vector<std::string> sentences;
};
TrapScreen trapScreenOf(const TextScreen& screen);

}  // namespace querion::testing

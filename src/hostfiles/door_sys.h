// DOOR32.SYS and DOOR.SYS, the drop files nearly every host writes, read by
// one module: door32.sys is looked for first, then DOOR.SYS.
//
// DOOR32.SYS (11 lines): comm type (0 local, 1 serial, 2 telnet), the
// connection's handle, speed, BBS name, user record, the caller's real name,
// alias, security, minutes left, emulation (0 plain, 1 ANSI, 2 Avatar,
// 3 RIP, 4 maximum graphics), node. On a telnet connection the handle is the
// caller's line when the host passes it open; -1, or a handle not open,
// means the door's own standard input and output.
//
// DOOR.SYS (52 lines, older hosts 31): line 1 the port ("COM0:" local),
// line 2 the speed, line 6 the screen display Y/N, line 10 the caller's full
// name, line 18 the seconds left (line 19 the minutes left where 18 is
// missing or not a number), line 20 the graphics mode (GR ANSI, NG plain,
// 7E seven bits with even parity).
//
// Hosts do not read either file again, so neither is written back. Which
// of the two a file is, is told by its first line ("COMn:" is DOOR.SYS).
#pragma once

#include <string>
#include <vector>

#include "hostfiles/drop_file.h"

namespace querion {

enum class DoorFileKind { Door32, DoorSys };

// Lines a reading needs at least: DOOR32.SYS through the emulation (10),
// DOOR.SYS through the graphics mode (20).
inline constexpr std::size_t door32LinesNeeded = 10;
inline constexpr std::size_t doorSysLinesNeeded = 20;
// A line longer than any host writes is kept only this long: the door needs
// a few characters of each, and a file of a hundred-kilobyte line must not
// cost its size again in every field.
inline constexpr std::size_t doorLineLimit = 1024;

class DoorSys : public DropFile {
public:
    DoorSys() : DropFile({"door32.sys", "DOOR.SYS"}) {}
    // Failure 53 when missing, 62 when shorter than the lines the door
    // needs, 5 when a line it needs holds nothing it can read, or the name
    // holds control characters; nothing is then kept.
    void read(const DosFiles& files, const LocalTime& now) override;
    // Failure 5 when the name cannot be split into two words.
    void decode(CallerRecord& caller) override;
    // Hosts do not read these files back: nothing is written.
    void write(const DosFiles& files, const CallerRecord& caller, const TimeState& time) override;

    DoorFileKind kind() const { return kind_; }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    void decodeDoor32(CallerRecord& caller) const;
    void decodeDoorSys(CallerRecord& caller) const;

    DoorFileKind kind_ = DoorFileKind::Door32;
    std::vector<std::string> lines_;
};

}  // namespace querion

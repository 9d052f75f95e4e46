// The host's system log: where a door with no screen for the SysOp leaves
// the notices that screen would have shown. The Linux backend is syslog(3);
// the fake of the tests keeps the lines.
#pragma once

#include <string_view>

namespace querion {

class SystemLog {
public:
    virtual ~SystemLog() = default;
    virtual void notice(std::string_view line) = 0;
};

// For a platform that has no log.
class NoSystemLog : public SystemLog {
public:
    void notice(std::string_view) override {}
};

}  // namespace querion

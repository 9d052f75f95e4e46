// The system log on Linux: syslog(3), facility LOG_USER, under the program's
// own name, so `journalctl -t qrionpcb` shows a headless node's notices.
#pragma once

#include "platform/system_log.h"

namespace querion::linuxos {

class Syslog : public SystemLog {
public:
    Syslog();
    ~Syslog() override;
    Syslog(const Syslog&) = delete;
    Syslog& operator=(const Syslog&) = delete;
    void notice(std::string_view line) override;
};

}  // namespace querion::linuxos

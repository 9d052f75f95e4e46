#include "platform/linux/system_log.h"

#include <syslog.h>

#include <string>

namespace querion::linuxos {

// A null identity is the program's own name; LOG_PID tells nodes apart.
Syslog::Syslog() { openlog(nullptr, LOG_PID, LOG_USER); }

Syslog::~Syslog() { closelog(); }

void Syslog::notice(std::string_view line) {
    const std::string text(line);
    syslog(LOG_NOTICE, "%s", text.c_str());
}

}  // namespace querion::linuxos

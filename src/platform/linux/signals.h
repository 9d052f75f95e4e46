// The signals a host sends a door. SIGHUP (the caller hung up) and SIGTERM
// (the host took the caller away) both read as carrier lost on the line;
// SIGPIPE is ignored so a write to a closed socket fails instead of killing
// the door. The handler only records the signal and wakes the waiter.
#pragma once

namespace querion::linuxos {

void installHangupSignals();
bool hangupSignalled();
// Becomes readable once a hang-up signal has arrived (for the waiter's poll).
int hangupWakeHandle();
// For tests: forget a recorded signal.
void resetHangupSignal();

}  // namespace querion::linuxos

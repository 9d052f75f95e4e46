// The PC speaker: one short beep on the SysOp's side.
#pragma once

namespace querion {

class Speaker {
public:
    virtual ~Speaker() = default;
    virtual void beep() = 0;
};

}  // namespace querion

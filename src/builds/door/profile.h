// The DOOR32.SYS / DOOR.SYS build of the door.
#pragma once

#include "lifecycle/profile.h"

namespace querion {

const Profile& doorProfile();

}  // namespace querion

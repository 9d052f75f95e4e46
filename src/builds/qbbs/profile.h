// The QBBS 2.x build of the door.
#pragma once

#include "lifecycle/profile.h"

namespace querion {

const Profile& qbbsProfile();

}  // namespace querion

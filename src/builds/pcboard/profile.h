// The PCBoard 12.x build of the door.
#pragma once

#include "lifecycle/profile.h"

namespace querion {

const Profile& pcboardProfile();

}  // namespace querion

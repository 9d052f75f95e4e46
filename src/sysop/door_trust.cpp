// The checks go from what is cheapest to fake to what is not: the process
// id of the name, the user behind the directory, and the program.
#include "sysop/door_trust.h"

#include <unistd.h>

#include <algorithm>

#include "platform/linux/process_identity.h"

namespace querion::sysop {

namespace {

PeerVerdict distrust(std::string reason) { return PeerVerdict{false, 0, std::move(reason)}; }

std::string userText(uid_t uid) { return linuxos::userName(uid) + " (uid " + std::to_string(uid) + ")"; }

}  // namespace

PeerVerdict judgePeer(int fd, const linuxos::NodeSocket& socket, const DoorTrust& trust) {
    auto peer = linuxos::peerCredentials(fd);
    if (!peer) return distrust("who serves it cannot be told");
    if (peer->pid != socket.pid)
        return distrust("served by process " + std::to_string(peer->pid) + ", not by process " +
                        std::to_string(socket.pid) + " its name gives");
    auto owner = linuxos::ownerOfDirectory(socket.path.parent_path());
    if (!owner) return distrust("its directory is not a directory of its own (a link?)");
    if (peer->uid != *owner)
        return distrust("served by user " + userText(peer->uid) + ", but its directory belongs to " + userText(*owner));
    if (geteuid() != 0 && peer->uid != geteuid())
        return distrust("a node of user " + userText(peer->uid) + ": only that user and root may watch it");
    auto program = linuxos::programOf(peer->pid);
    if (!program) return distrust("the program of process " + std::to_string(peer->pid) + " cannot be read");
    if (std::find(trust.programs.begin(), trust.programs.end(), *program) == trust.programs.end())
        return distrust("process " + std::to_string(peer->pid) + " runs " + *program + ", not a Querion door");
    return PeerVerdict{true, peer->uid, {}};
}

}  // namespace querion::sysop

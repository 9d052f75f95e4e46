// A stand-in for a door's console socket, for the tests of what qrionsysop
// trusts. It is built under a door's program name (in a directory of its
// own), so only who runs it, and where, can tell it from a door:
//
//   qriondoor DIRECTORY NAME_PID GREETING_LINE TALLY_FILE
//
// offers DIRECTORY/NAME_PID.qriondoor.sock (NAME_PID "self" for its own
// process id), greets every connection with GREETING_LINE, and keeps in
// TALLY_FILE the number of connections and of bytes it was sent, as
// "CONNECTIONS BYTES", until it is ended.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

void tally(const char* file, long connections, long bytes) {
    std::string temporary = std::string(file) + ".new";
    std::ofstream(temporary) << connections << " " << bytes << "\n";
    std::rename(temporary.c_str(), file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    std::string name = std::string(argv[2]) == "self" ? std::to_string(getpid()) : argv[2];
    std::string path = std::string(argv[1]) + "/" + name + ".qriondoor.sock";
    std::string pending = path + ".new";
    std::string greeting = std::string(argv[3]) + "\n";
    const char* tallyFile = argv[4];
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (pending.size() >= sizeof address.sun_path) return 2;
    std::memcpy(address.sun_path, pending.c_str(), pending.size() + 1);
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Listening before it takes its name, as a door's does, so nobody finds
    // it refusing and removes it as stale.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0)
        return 1;
    long connections = 0, bytes = 0;
    tally(tallyFile, connections, bytes);
    if (std::rename(pending.c_str(), path.c_str()) != 0) return 1;
    std::vector<pollfd> watched{{listener, POLLIN, 0}};
    for (;;) {
        if (poll(watched.data(), watched.size(), -1) < 0) continue;
        for (std::size_t i = 1; i < watched.size(); ++i) {
            if (watched[i].revents == 0) continue;
            char buffer[512];
            ssize_t got = recv(watched[i].fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                bytes += got;
                tally(tallyFile, connections, bytes);
                continue;
            }
            close(watched[i].fd);
            watched[i].fd = -1;
        }
        std::erase_if(watched, [](const pollfd& entry) { return entry.fd < 0; });
        if ((watched[0].revents & POLLIN) == 0) continue;
        // Every connection waiting is taken before the tally is written, so
        // a count read after a client ended has all that client made.
        std::vector<int> taken;
        for (int connection; (connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            taken.push_back(connection);
            pollfd waiting{listener, POLLIN, 0};
            if (poll(&waiting, 1, 0) <= 0) break;
        }
        if (taken.empty()) continue;
        connections += static_cast<long>(taken.size());
        tally(tallyFile, connections, bytes);
        for (int connection : taken) {
            static_cast<void>(send(connection, greeting.data(), greeting.size(), MSG_NOSIGNAL));
            watched.push_back({connection, POLLIN, 0});
        }
    }
}

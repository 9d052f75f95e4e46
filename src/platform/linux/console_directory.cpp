// The socket directory and the names in it. The checks on the directory are
// made on an open descriptor of it (opened without following a link), so
// what is checked is what is used; a directory another user made in the
// shared temporary directory, or a link planted there, is never used.
#include "platform/linux/console_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <system_error>

#include "platform/linux/unique_fd.h"

namespace querion::linuxos {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view socketSuffix = ".sock";
constexpr std::string_view pendingSuffix = ".sock.new";
constexpr std::string_view runtimeSubdirectory = "querion";
constexpr std::string_view temporaryPrefix = "querion-";
constexpr std::string_view privateTemplate = "XXXXXX";
constexpr std::size_t privateSuffixLength = privateTemplate.size();
constexpr std::size_t sweepBufferSize = 2048;  // some forty sockets' names a read

fs::path temporaryDirectory() {
    std::error_code error;
    fs::path directory = fs::temp_directory_path(error);
    return error || !directory.is_absolute() ? fs::path("/tmp") : directory;
}

std::optional<fs::path> runtimeDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime || runtime[0] != '/') return std::nullopt;
    return fs::path(runtime);
}

bool isBuildCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::optional<pid_t> pidOf(std::string_view digits) {
    pid_t pid = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
    return pid;
}

bool isSafeDirectory(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
    if ((info.st_mode & 077) == 0) return true;
    return fchmod(fd, 0700) == 0;
}

// A directory of user `uid`'s own doors: owned by that user.
void addIfOwnedBy(std::vector<fs::path>& found, const fs::path& candidate, uid_t uid) {
    struct stat info {};
    if (lstat(candidate.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid) return;
    std::error_code error;
    for (const auto& known : found)
        if (fs::equivalent(known, candidate, error)) return;
    found.push_back(candidate);
}

std::optional<uid_t> uidOf(std::string_view digits) {
    uid_t uid = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), uid);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return uid;
}

// The user a directory of the temporary directory is named for:
// querion-UID, or querion-UID-XXXXXX for a door's private one.
std::optional<uid_t> userOfTemporaryName(std::string_view name) {
    if (!name.starts_with(temporaryPrefix)) return std::nullopt;
    name.remove_prefix(temporaryPrefix.size());
    std::size_t dash = name.find('-');
    if (dash != std::string_view::npos && name.size() != dash + 1 + privateSuffixLength) return std::nullopt;
    return uidOf(name.substr(0, dash));
}

// The directories of the temporary directory named for a user and owned by
// that user (anyone may make a directory of such a name in /tmp): only
// `uid`'s, or everybody's.
void addTemporaryDirectories(std::vector<fs::path>& found, std::optional<uid_t> only) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(temporaryDirectory(), error)) {
        auto uid = userOfTemporaryName(entry.path().filename().string());
        if (uid && (!only || *uid == *only)) addIfOwnedBy(found, entry.path(), *uid);
    }
}

// Every other user's runtime directory (/run/user/UID), when its user owns
// it, and every user's directories in the temporary directory.
void addOtherUsersDirectories(std::vector<fs::path>& found) {
    std::error_code error;
    for (const auto& user : fs::directory_iterator("/run/user", error))
        if (auto uid = uidOf(user.path().filename().string()))
            addIfOwnedBy(found, user.path() / runtimeSubdirectory, *uid);
    addTemporaryDirectories(found, std::nullopt);
}

}  // namespace

fs::path consoleDirectory() {
    if (auto runtime = runtimeDirectory()) return *runtime / runtimeSubdirectory;
    return temporaryConsoleDirectory();
}

fs::path temporaryConsoleDirectory() {
    return temporaryDirectory() / (std::string(temporaryPrefix) + std::to_string(geteuid()));
}

std::optional<fs::path> makePrivateConsoleDirectory() {
    std::string name = temporaryConsoleDirectory().native() + "-" + std::string(privateTemplate);
    if (!mkdtemp(name.data())) return std::nullopt;
    return fs::path(name);
}

void removePrivateDirectoriesOfEndedDoors() {
    std::vector<fs::path> own;
    addTemporaryDirectories(own, geteuid());
    for (const auto& directory : own) {
        if (directory == temporaryConsoleDirectory()) continue;
        removeSocketsOfEndedDoors(directory);
        rmdir(directory.c_str());  // only once it is empty
    }
}

bool prepareConsoleDirectory(const fs::path& directory) {
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return false;
    UniqueFd fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return fd && isSafeDirectory(fd.get());
}

// Doors started without a runtime directory (from a service, say) use the
// temporary one, also when the SysOp's login has a runtime directory.
std::vector<fs::path> consoleDirectoriesToSearch() {
    std::vector<fs::path> found{consoleDirectory()};
    addTemporaryDirectories(found, geteuid());
    if (geteuid() == 0) addOtherUsersDirectories(found);
    return found;
}

std::string socketBuildName(std::string_view build) {
    std::string name(build);
    for (char& c : name)
        if (!isBuildCharacter(c)) c = '_';
    return name.empty() ? "door" : name;
}

std::string socketName(pid_t pid, std::string_view build) {
    return std::to_string(pid) + "." + socketBuildName(build) + std::string(socketSuffix);
}

std::string pendingSocketName(pid_t pid, std::string_view build) {
    return std::to_string(pid) + "." + socketBuildName(build) + std::string(pendingSuffix);
}

std::optional<NodeSocket> parseSocketName(const fs::path& directory, std::string_view name) {
    bool pending = name.ends_with(pendingSuffix);
    if (!pending && !name.ends_with(socketSuffix)) return std::nullopt;
    std::string_view stem = name.substr(0, name.size() - (pending ? pendingSuffix : socketSuffix).size());
    std::size_t dot = stem.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    auto pid = pidOf(stem.substr(0, dot));
    std::string_view build = stem.substr(dot + 1);
    if (!pid || build.empty() || !std::all_of(build.begin(), build.end(), isBuildCharacter)) return std::nullopt;
    return NodeSocket{*pid, std::string(build), directory / name, pending};
}

std::vector<NodeSocket> nodeSockets(const fs::path& directory, bool withPending) {
    std::vector<NodeSocket> sockets;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error)) {
        auto socket = parseSocketName(directory, entry.path().filename().string());
        if (socket && (withPending || !socket->pending)) sockets.push_back(*socket);
    }
    std::sort(sockets.begin(), sockets.end(), [](const NodeSocket& a, const NodeSocket& b) { return a.pid < b.pid; });
    return sockets;
}

bool processExists(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// Each socket is judged and removed as it is read, a few names at a time
// into a small buffer, so a door starting beside a large fleet never holds
// the directory: what it touched at start stays its own memory for the
// rest of its visit (opendir's 32 kB buffer, filled to the brim by a
// fleet's directory, would be).
void removeSocketsOfEndedDoors(const fs::path& directory) {
    UniqueFd fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return;
    const pid_t self = getpid();
    alignas(dirent64) char names[sweepBufferSize];
    ssize_t got = 0;
    while ((got = getdents64(fd.get(), names, sizeof names)) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(names + at);
            at += entry->d_reclen;
            auto socket = parseSocketName(directory, entry->d_name);
            if (socket && (socket->pid == self || !processExists(socket->pid))) unlinkat(fd.get(), entry->d_name, 0);
        }
    }
}

}  // namespace querion::linuxos

#include "support/full_disk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace querion::testing {

namespace {

constexpr const char* tmpfsOptions = "size=256k,mode=0777";

// The first call moves the process into a mount namespace of its own whose
// mounts do not propagate back; the answer is kept for later calls.
const std::optional<std::string>& privateMounts() {
    static const std::optional<std::string> failure = []() -> std::optional<std::string> {
        if (::geteuid() != 0) return "mounting a small tmpfs as a full disk needs root";
        if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("making mounts private: ") + std::strerror(errno);
        return std::nullopt;
    }();
    return failure;
}

}  // namespace

std::optional<std::string> FullDisk::unavailable() {
    if (const auto& failure = privateMounts()) return failure;
    TempDir probe;
    if (::mount("tmpfs", probe.path().c_str(), "tmpfs", 0, tmpfsOptions) != 0)
        return std::string("mounting a tmpfs: ") + std::strerror(errno);
    ::umount2(probe.path().c_str(), MNT_DETACH);
    return std::nullopt;
}

FullDisk::FullDisk() {
    if (auto failure = unavailable()) throw std::runtime_error(*failure);
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, tmpfsOptions) != 0)
        throw std::runtime_error(std::string("mounting a tmpfs: ") + std::strerror(errno));
}

FullDisk::~FullDisk() { ::umount2(dir_.path().c_str(), MNT_DETACH); }

void FullDisk::fill() const {
    int fd = ::open((dir_ / ".filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create the filler");
    std::vector<char> block(4096, 'f');
    std::size_t size = block.size();
    while (size > 0) {
        ssize_t written = ::write(fd, block.data(), size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) size /= 2;  // the last blocks, down to the last byte
    }
    ::close(fd);
}

void linkToFullDisk(const std::filesystem::path& link) {
    if (auto failure = FullDisk::unavailable()) GTEST_SKIP() << *failure;
    static FullDisk disk;
    static int files = 0;
    if (files == 0) disk.fill();
    std::filesystem::path target = disk / ("file-" + std::to_string(++files));
    writeFile(target, "");
    std::filesystem::remove(link);
    std::filesystem::create_symlink(target, link);
}

}  // namespace querion::testing

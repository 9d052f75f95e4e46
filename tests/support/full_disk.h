// A disk that fills up, for tests of what a full disk does to the door's
// files: a small tmpfs mounted on a temporary directory inside a mount
// namespace of the test process's own, so the mount never outlives the
// test program, and the door programs it starts see it too. Mounting needs
// root (CAP_SYS_ADMIN); elsewhere unavailable() says why there is none.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace querion::testing {

class FullDisk {
public:
    // Why no such disk can be had in this process; nullopt when it can.
    static std::optional<std::string> unavailable();

    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path operator/(std::string_view name) const { return dir_ / name; }
    void write(std::string_view name, std::string_view bytes) const { dir_.write(name, bytes); }
    std::string read(std::string_view name) const { return dir_.read(name); }

    // Takes every free block: from now on a file only grows into the unused
    // rest of its own last block, so an append longer than that is cut
    // short by the disk part way through.
    void fill() const;

private:
    TempDir dir_;
};

// Makes `link` a symbolic link to a new, empty file on a full disk kept for
// the rest of the test program, so every write through it fails with a full
// disk. Without one the test is skipped (check ::testing::Test::IsSkipped()
// after calling this from a helper).
void linkToFullDisk(const std::filesystem::path& link);

}  // namespace querion::testing

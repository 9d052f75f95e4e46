// Test fixtures for files: a temporary directory removed at the end of the
// test, and small helpers to write and read files byte for byte.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace querion::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    void write(std::string_view name, std::string_view bytes) const;
    std::string read(std::string_view name) const;  // "" when missing
    bool exists(std::string_view name) const;

private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, std::string_view bytes);
std::string readFile(const std::filesystem::path& path);

}  // namespace querion::testing

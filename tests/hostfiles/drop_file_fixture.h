// What the drop-file tests share: a temporary directory seen through the real
// DosFiles, and the code of the Failure an action raises.
#pragma once

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos_files.h"
#include "platform/failure.h"
#include "support/temp_dir.h"

namespace querion::testing {

class DropFileTest : public ::testing::Test {
protected:
    TempDir dir;
    DosFiles files{dir.path()};

    // Names of everything in the directory, to see that nothing was added.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The code of the Failure `action` raises, 0 when it returns normally.
template <class Action>
int failureCodeOf(Action&& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return failure.code;
    }
    return 0;
}

// `count` bytes of every value, from a fixed seed so a failure repeats.
inline std::string randomBytes(std::size_t count, std::mt19937& random) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(byte(random));
    return bytes;
}

}  // namespace querion::testing

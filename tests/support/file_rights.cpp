#include "support/file_rights.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace querion::testing {

namespace {

constexpr int capDacOverride = 1;  // bit of CAP_DAC_OVERRIDE in the capability sets
constexpr const char* startedMark = "QUERION_RERUN_STARTED";

unsigned long long effectiveCapabilities() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("CapEff:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    return 0;
}

}  // namespace

bool ignoresFileModes() { return (effectiveCapabilities() >> capDacOverride) & 1; }

int rerunObeyingFileModes() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    // The test program's own path: under setpriv, /proc/self/exe is setpriv.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> arguments = {"setpriv",
                                          "--bounding-set=-dac_override,-dac_read_search,-fowner",
                                          "--inh-caps=-dac_override,-dac_read_search,-fowner",
                                          "--",
                                          self,
                                          filter};
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    TempDir marks;
    const std::filesystem::path mark = marks / "started";
    std::vector<std::string> environment;
    // The run again is the one test: a shard of a sharded run would leave
    // it out when it falls to another shard.
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable = *entry;
        if (variable.starts_with("GTEST_TOTAL_SHARDS=") || variable.starts_with("GTEST_SHARD_INDEX=")) continue;
        environment.emplace_back(*entry);
    }
    environment.push_back(std::string(startedMark) + "=" + mark.string());
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::fflush(stdout);
    pid_t child = -1;
    if (posix_spawnp(&child, "setpriv", nullptr, nullptr, argv.data(), envp.data()) != 0) {
        ADD_FAILURE() << "cannot run setpriv (util-linux)";
        return -1;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (!std::filesystem::exists(mark)) {
        ADD_FAILURE() << "the test did not run again: " << filter;
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void noteRerunStarted() {
    if (const char* mark = std::getenv(startedMark)) writeFile(mark, "");
}

}  // namespace querion::testing

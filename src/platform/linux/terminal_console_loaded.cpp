// The terminal console loaded as a module, the first time one is drawn. It
// is looked for where the package puts it beside the programs
// (QUERION_TERMINAL_MODULE, relative to the program's own directory), so a
// program run from its build tree takes the module built with it, and an
// installed one the module of its own package. It stays loaded for the rest
// of the run: the console's code is in it.
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/linux/terminal_console.h"

namespace querion::linuxos {

namespace {

using Entry = TerminalConsole* (*)(const char*);

std::filesystem::path modulePath() {
    std::array<char, 4096> self{};
    ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0) return QUERION_TERMINAL_MODULE;
    return std::filesystem::path(std::string(self.data(), static_cast<std::size_t>(length))).parent_path() /
           QUERION_TERMINAL_MODULE;
}

std::string loadTrouble(const std::filesystem::path& path, const std::string& why) {
    return "the terminal console's module " + path.lexically_normal().string() + " " + why;
}

}  // namespace

TerminalStart startTerminalConsole(const std::string& device) {
    static Entry entry = nullptr;
    static std::string trouble;
    if (entry == nullptr && trouble.empty()) {
        const std::filesystem::path path = modulePath();
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* error = dlerror();
            trouble = loadTrouble(path, std::string("could not be loaded: ") + (error ? error : "unknown error"));
        } else if (auto* version = static_cast<const char*>(dlsym(module, "querion_terminal_console_version"));
                   version == nullptr || std::strcmp(version, QUERION_VERSION) != 0) {
            trouble = loadTrouble(path, "is not of this version (" QUERION_VERSION ")");
        } else if (void* start = dlsym(module, "querion_start_terminal_console"); start == nullptr) {
            trouble = loadTrouble(path, "has no entry point");
        } else {
            entry = reinterpret_cast<Entry>(start);
        }
    }
    if (entry == nullptr) return {nullptr, trouble};
    return {std::unique_ptr<TerminalConsole>(entry(device.c_str())), {}};
}

}  // namespace querion::linuxos

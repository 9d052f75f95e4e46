// The console of a door that has no terminal of its own (run detached, or
// its standard input and output are the caller's line): the screen is kept
// only in the door's memory, and no key ever arrives.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace querion::linuxos {

class HeadlessConsole : public Console {
public:
    void present(const TextScreen& screen) override;
    std::vector<std::string> pollKeys() override;
    int pollHandle() const override;
};

}  // namespace querion::linuxos

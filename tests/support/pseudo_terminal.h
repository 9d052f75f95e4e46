// A pseudo-terminal standing in for a SysOp's terminal: the program under
// test opens or is given the slave, the test reads the master.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace querion::testing {

class PseudoTerminal {
public:
    PseudoTerminal(int rows, int columns);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& path() const { return path_; }
    int master() const { return master_; }
    int slave() const { return slave_; }

    // Everything read from the master so far, reading on until `wanted` has
    // come or `patience` (a safety net) ran out.
    std::string readUntil(std::string_view wanted, std::chrono::milliseconds patience = std::chrono::seconds(20));

protected:
    void closeMaster();

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    std::string received_;
};

// Writes junk through a second end of terminal `path` until it takes no
// more: a terminal whose reader has stopped (a frozen ssh session). `reader`
// is the descriptor its reader would read (a pty's master), which nobody
// reads meanwhile. Returns how many bytes it wrote.
std::size_t fillTerminal(const std::string& path, int reader);

}  // namespace querion::testing

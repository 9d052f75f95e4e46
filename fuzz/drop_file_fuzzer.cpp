// Feeds arbitrary bytes to both drop-file readers as the file the host
// wrote. Whatever the bytes, reading gives a numbered failure or a caller,
// and the write-back happens only after a read in full, changing only what
// it should.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "hostfiles/dorinfo_def.h"
#include "hostfiles/pcboard_sys.h"
#include "platform/failure.h"
#include "support/temp_dir.h"

namespace {

void require(bool condition, const char* what) {
    if (!condition) throw std::logic_error(what);
}

template <typename Reader>
void readAndWriteBack(const std::string& name, const std::string& bytes) {
    querion::testing::TempDir dir;
    dir.write(name, bytes);
    querion::DosFiles files(dir.path());
    Reader reader;
    querion::CallerRecord caller;
    querion::TimeState time;
    try {
        reader.read(files, querion::LocalTime{2026, 12, 22, 43200});
    } catch (const querion::Failure& failure) {
        require(failure.code > 0, "a failure without a number");
        reader.write(files, caller, time);
        require(dir.read(name) == bytes, "a file that was not read was rewritten");
        return;
    }
    try {
        reader.decode(caller);
    } catch (const querion::Failure& failure) {
        require(failure.code > 0, "a failure without a number");
    }
    reader.write(files, caller, time);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    readAndWriteBack<querion::PcboardSys>("PCBOARD.SYS", bytes);
    readAndWriteBack<querion::DorinfoDef>("DORINFO1.DEF", bytes);
    return 0;
}

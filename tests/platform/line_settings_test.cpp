// The open text of the caller's line, as configuration line 1 and the
// drop file's speed make it: only COM1 and COM2, the device name kept as
// written, and every number checked.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/failure.h"
#include "platform/serial_port.h"
#include "support/line_emulation.h"

namespace querion {
namespace {

struct GoodCase {
    const char* text;
    const char* device;
    int port;
    long baud;
    char parity;
    int dataBits;
    int stopBits;
};

// Names the case in a failure message instead of dumping its bytes.
void PrintTo(const GoodCase& c, std::ostream* out) { *out << c.text; }

class LineSettingsAccepted : public ::testing::TestWithParam<GoodCase> {};

TEST_P(LineSettingsAccepted, GivesThePortAndTheFormat) {
    const GoodCase& c = GetParam();
    LineSettings settings = parseLineSettings(c.text);
    EXPECT_EQ(settings.device, c.device);
    EXPECT_EQ(settings.port, c.port);
    EXPECT_EQ(settings.baud, c.baud);
    EXPECT_EQ(settings.parity, c.parity);
    EXPECT_EQ(settings.dataBits, c.dataBits);
    EXPECT_EQ(settings.stopBits, c.stopBits);
}

INSTANTIATE_TEST_SUITE_P(Table, LineSettingsAccepted,
                         ::testing::Values(GoodCase{"COM2:2400,N,8,1,CS,DS", "COM2", 2, 2400, 'N', 8, 1},
                                           GoodCase{"com1:1200,E,7,1,CS,DS", "com1", 1, 1200, 'E', 7, 1},
                                           GoodCase{"Com2:38400,o,7,2,CS,DS", "Com2", 2, 38400, 'O', 7, 2},
                                           GoodCase{"COM1:300 ,N,8,1,CS,DS", "COM1", 1, 300, 'N', 8, 1},
                                           GoodCase{"COM1:9600,N,8,1", "COM1", 1, 9600, 'N', 8, 1}));

class LineSettingsRejected : public ::testing::TestWithParam<const char*> {};

TEST_P(LineSettingsRejected, RaisesAFailure) {
    try {
        parseLineSettings(GetParam());
        ADD_FAILURE() << GetParam() << " was accepted";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code, errors::badFileName) << GetParam();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LineSettingsRejected,
                         ::testing::Values("COM3:2400,N,8,1", "LPT1:2400,N,8,1", "COM2", "COM2 2400,N,8,1",
                                           "COM2:24x0,N,8,1,CS,DS", "COM2:,N,8,1", "COM2:-2400,N,8,1", "COM2:0,N,8,1",
                                           "COM2:2400,X,8,1", "COM2:2400,N,9,1", "COM2:2400,N,8,3", "COM2:2400,N,8",
                                           "COM12:2400,N,8,1"));

}  // namespace
}  // namespace querion

// The one list of formats: every format recognises its own host-written
// samples and no other's, and every build refuses a file of a kind it does
// not read for what it is, leaving the file and its directory as they were.
#include "hostfiles/drop_formats.h"

#include <sys/stat.h>

#include <algorithm>

#include "builds/drop_file_readers.h"
#include "drop_file_fixture.h"
#include "support/builds.h"
#include "support/drop_file_samples.h"

namespace querion {
namespace {

using testing::allBuilds;
using testing::dropFileSamples;
using testing::DropFileTest;
using testing::profileOf;

bool reads(const Profile& profile, DropFormatId format) {
    return std::find(profile.dropFormats.begin(), profile.dropFormats.end(), format) != profile.dropFormats.end();
}

TEST(DropFormats, EveryFormatHasSamplesAndEverySampleExactlyOneFormat) {
    for (const DropFormat& format : dropFormats()) {
        SCOPED_TRACE(std::string(format.kind));
        EXPECT_TRUE(std::any_of(dropFileSamples().begin(), dropFileSamples().end(), [&](const auto& sample) {
            return sample.format == format.id;
        })) << "a format without a host-written sample";
    }
    for (const auto& sample : dropFileSamples()) {
        SCOPED_TRACE(sample.name);
        for (const DropFormat& format : dropFormats())
            EXPECT_EQ(format.recognises(sample.bytes), format.id == sample.format) << format.kind;
        ASSERT_NE(formatOfBytes(sample.bytes), nullptr);
        EXPECT_EQ(formatOfBytes(sample.bytes)->id, sample.format);
    }
}

TEST(DropFormats, NothingClaimsWhatNoHostWrites) {
    const std::string cases[] = {
        "", "\r\n", std::string(128, 'x'), "Hello\r\nworld\r\n", std::string(200, '\0'), "COM\r\n", "-1\r\n"};
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes.substr(0, 20));
        EXPECT_EQ(formatOfBytes(bytes), nullptr);
    }
}

// Each build reads what its profile lists, and the table that names the
// programs says the same.
TEST(DropFormats, TheProfilesAndTheReadersTableAgree) {
    for (const DropFormat& format : dropFormats()) {
        SCOPED_TRACE(std::string(format.kind));
        int readers = 0;
        for (auto build : allBuilds()) {
            const Profile& profile = profileOf(build);
            if (!reads(profile, format.id)) continue;
            ++readers;
            EXPECT_EQ(programReading(format.id), profile.programName);
        }
        EXPECT_EQ(readers, 1) << "every format is read by one build";
    }
}

class WrongKind : public DropFileTest {};

// Every build given every other format's samples, under the name the build
// looks for: failure 5, a sentence naming the kind and its program, and
// the file and the directory as they were.
TEST_F(WrongKind, EveryBuildRefusesEveryOtherFormatAndLeavesItAsItIs) {
    for (auto build : allBuilds()) {
        const Profile& profile = profileOf(build);
        const std::string name = dropFormat(profile.dropFormats.front()).usualNames.front();
        for (const auto& sample : dropFileSamples()) {
            if (reads(profile, sample.format)) continue;
            SCOPED_TRACE(profile.programName + " given " + sample.name);
            dir.write(name, sample.bytes);
            const auto before = listing();
            try {
                readDropFile(files, name, profile.dropFormats, LocalTime{2026, 12, 24, 43200}, profile.readerOf,
                             profile.programName);
                ADD_FAILURE() << "taken";
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.code, errors::illegalFunctionCall);
                const std::string kind(dropFormat(sample.format).kind);
                EXPECT_NE(failure.detail.find(name + " is a " + kind + " file"), std::string::npos) << failure.detail;
                EXPECT_NE(failure.detail.find("which " + programReading(sample.format) + " reads"), std::string::npos)
                    << failure.detail;
                EXPECT_NE(failure.detail.find(profile.programName + " reads " + kindsOf(profile.dropFormats)),
                          std::string::npos)
                    << failure.detail;
            }
            EXPECT_EQ(dir.read(name), sample.bytes);
            EXPECT_EQ(listing(), before);
            std::filesystem::remove(dir.path() / name);
        }
    }
}

// A file no format claims is refused as such: the number its build's
// module gives it (62 for one too short), else 5, and the same sentence.
TEST_F(WrongKind, AFileOfNoKnownKindIsSaidToBeSo) {
    struct Case {
        const char* what;
        std::string bytes;
        int pcboard;
        int qbbs;
        int door;
    };
    const Case cases[] = {
        {"printable junk", std::string(128, 'J'), errors::illegalFunctionCall, errors::inputPastEnd,
         errors::illegalFunctionCall},
        {"a short file", "hello\r\n", errors::inputPastEnd, errors::inputPastEnd, errors::illegalFunctionCall},
        {"twelve lines of words", testing::crlfLines(std::vector<std::string>(12, "words")), errors::inputPastEnd,
         errors::illegalFunctionCall, errors::illegalFunctionCall},
    };
    for (const auto& c : cases) {
        for (auto build : allBuilds()) {
            const Profile& profile = profileOf(build);
            SCOPED_TRACE(profile.programName + " given " + c.what);
            const std::string name = dropFormat(profile.dropFormats.front()).usualNames.front();
            dir.write(name, c.bytes);
            const auto before = listing();
            try {
                readDropFile(files, name, profile.dropFormats, LocalTime{}, profile.readerOf, profile.programName);
                ADD_FAILURE() << "taken";
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.code, testing::byBuild<int>(build, {{testing::Build::Pcboard, c.pcboard},
                                                                      {testing::Build::Qbbs, c.qbbs},
                                                                      {testing::Build::Door, c.door}}));
                EXPECT_NE(failure.detail.find("is no drop file of any kind"), std::string::npos) << failure.detail;
            }
            EXPECT_EQ(dir.read(name), c.bytes);
            EXPECT_EQ(listing(), before);
            std::filesystem::remove(dir.path() / name);
        }
    }
}

// Every host-written sample of a text format, with a UTF-8 byte order mark
// before it or its lines ended by CR alone, read as the build that takes it
// reads it: the mark changes nothing (same caller, same time left), and CR
// alone (which no host writes) is either the same reading or a numbered
// failure of the format itself, never taken for another kind, never a
// crash; the file is left as it was.
class TextSample : public testing::DropFileTest {};

TEST_F(TextSample, AByteOrderMarkChangesNothingAndCrAloneIsNeverAnotherKind) {
    const LocalTime now{2026, 12, 24, 43200};
    auto crAlone = [](std::string bytes) {
        for (std::size_t at; (at = bytes.find("\r\n")) != std::string::npos;) bytes.replace(at, 2, "\r");
        return bytes;
    };
    int textSamples = 0;
    for (const auto& sample : dropFileSamples()) {
        if (sample.bytes.find("\r\n") == std::string::npos) continue;  // a binary record
        ++textSamples;
        SCOPED_TRACE(sample.name);
        const std::string name = dropFormat(sample.format).usualNames.front();
        auto readAs = [&](const std::string& bytes, CallerRecord& caller) {
            dir.write(name, bytes);
            testing::BuildReading reading({sample.format});
            const int code = testing::failureCodeOf([&] {
                reading.read(files, now);
                reading.decode(caller);
            });
            EXPECT_EQ(dir.read(name), bytes) << "the file as it was";
            return code;
        };
        CallerRecord plain;
        ASSERT_EQ(readAs(sample.bytes, plain), 0);

        const std::string marked = "\xEF\xBB\xBF" + sample.bytes;
        const DropFormat* markedFormat = formatOfBytes(marked);
        ASSERT_NE(markedFormat, nullptr);
        EXPECT_EQ(markedFormat->id, sample.format);
        CallerRecord withMark;
        EXPECT_EQ(readAs(marked, withMark), 0);
        EXPECT_EQ(withMark.fullName(), plain.fullName());
        EXPECT_EQ(withMark.timeLeft.amount, plain.timeLeft.amount);
        EXPECT_EQ(withMark.lineHandle, plain.lineHandle);

        const std::string cr = crAlone(sample.bytes);
        const DropFormat* crFormat = formatOfBytes(cr);
        if (crFormat != nullptr) {
            EXPECT_EQ(crFormat->id, sample.format) << "taken for " << crFormat->kind;
        }
        CallerRecord withCr;
        const int code = readAs(cr, withCr);
        if (code == 0) {
            EXPECT_EQ(withCr.fullName(), plain.fullName());
            EXPECT_EQ(withCr.timeLeft.amount, plain.timeLeft.amount);
        } else {
            EXPECT_TRUE(code == errors::illegalFunctionCall || code == errors::inputPastEnd) << code;
        }
        std::filesystem::remove(dir.path() / name);
    }
    EXPECT_GE(textSamples, 5) << "DORINFO, DOOR.SYS, DOOR32.SYS, DOORDROP.INI, BBSDEV.DRP, CHAIN.TXT";
}

TEST_F(WrongKind, WhichFormatAFileIsReadsThatFileAlone) {
    for (const auto& sample : dropFileSamples()) {
        SCOPED_TRACE(sample.name);
        dir.write("THEFILE", sample.bytes);
        const DropFormat* found = formatOfFile(files, "THEFILE");
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->id, sample.format);
    }
    EXPECT_EQ(formatOfFile(files, "MISSING"), nullptr);
    std::filesystem::create_directory(dir.path() / "NODE1");
    EXPECT_EQ(formatOfFile(files, "NODE1"), nullptr) << "a directory";
    ASSERT_EQ(::mkfifo((dir.path() / "FIFO").c_str(), 0600), 0);
    EXPECT_EQ(formatOfFile(files, "FIFO"), nullptr) << "a FIFO is never opened";
}

}  // namespace
}  // namespace querion

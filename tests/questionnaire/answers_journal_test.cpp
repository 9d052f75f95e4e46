// The caller's record on its way to the answers file: kept in a journal of
// the visit's own, appended whole when it ends, and appended by the next
// door when its own door was killed. Everything in a temporary directory.
#include "questionnaire/answers_journal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "support/allocation_count.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"

namespace querion {
namespace {

using testing::TempDir;

std::vector<std::string> entries(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Journal : public ::testing::Test {
protected:
    TempDir dir;
    DosFiles files{dir.path()};

    void commit(AnswersJournal& journal) {
        AppendFile answers = files.openForAppend("ANSWERS.TXT");
        journal.commit(files, "ANSWERS.TXT", answers);
    }
};

TEST_F(Journal, RecordsWrittenAtOnceReachTheAnswersFileWholeInTheOrderTheyEnd) {
    dir.write("ANSWERS.TXT", "header\r\n");
    AnswersJournal first, second;
    first.begin(files, "answers.txt");
    second.begin(files, "ANSWERS.TXT");
    first.add("A header\r\n");
    second.add("B header\r\n");
    first.add("A one\r\n");
    second.add("B one\r\n");
    second.add("B two\r\n");
    EXPECT_EQ(dir.read("ANSWERS.TXT"), "header\r\n") << "nothing reaches the file before its record ends";
    commit(second);
    first.add("A two\r\n");
    commit(first);
    EXPECT_EQ(dir.read("ANSWERS.TXT"), "header\r\nB header\r\nB one\r\nB two\r\nA header\r\nA one\r\nA two\r\n");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"ANSWERS.TXT"});
    EXPECT_FALSE(first.isOpen());
}

TEST_F(Journal, CommittingWithoutARecordWritesNothing) {
    dir.write("ANSWERS.TXT", "header\r\n");
    AnswersJournal none;
    commit(none);
    EXPECT_EQ(dir.read("ANSWERS.TXT"), "header\r\n");
}

// The journal lives beside the file the answers file's link leads to, so
// the doors of every node sharing it find what a killed door left.
TEST_F(Journal, LivesBesideTheFileALinkLeadsTo) {
    TempDir board;
    board.write("ANSWERS.TXT", "");
    std::filesystem::create_symlink(board / "ANSWERS.TXT", dir / "ANSWERS.TXT");
    AnswersJournal journal;
    journal.begin(files, "ANSWERS.TXT");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"ANSWERS.TXT"});
    EXPECT_EQ(entries(board.path()).size(), 2u);
    journal.add("x\r\n");
    commit(journal);
    EXPECT_EQ(board.read("ANSWERS.TXT"), "x\r\n");
    EXPECT_EQ(entries(board.path()), std::vector<std::string>{"ANSWERS.TXT"});
}

// A child process plays a door that is killed in the middle of a record.
TEST_F(Journal, ARecordLeftByAKilledDoorIsAppendedByTheNextOneAndALiveOneIsNot) {
    dir.write("ANSWERS.TXT", "header\r\n");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        AnswersJournal left;
        left.begin(files, "ANSWERS.TXT");
        left.add("killed header\r\nkilled one\r\n");
        char done = 'x';
        [[maybe_unused]] ssize_t ignored = ::write(ready[1], &done, 1);
        ::pause();
        ::_exit(0);
    }
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);

    AnswersJournal live;
    live.begin(files, "ANSWERS.TXT");
    live.add("live header\r\n");
    {
        // While both doors live, neither record is taken for left behind.
        AppendFile answers = files.openForAppend("ANSWERS.TXT");
        answers.lockExclusive();
        AnswersJournal::recoverAbandoned(files, "ANSWERS.TXT", answers);
    }
    EXPECT_EQ(dir.read("ANSWERS.TXT"), "header\r\n");

    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    commit(live);
    EXPECT_EQ(dir.read("ANSWERS.TXT"), "header\r\nkilled header\r\nkilled one\r\nlive header\r\n");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"ANSWERS.TXT"});
}

// Neither the record's length nor the number of its groups costs memory:
// the journal is copied through one buffer.
TEST_F(Journal, CommittingAllocatesTheSameForAShortAndALongRecord) {
    auto allocationsOfCommit = [&](int groups) {
        TempDir here;
        DosFiles local(here.path());
        AnswersJournal journal;
        journal.begin(local, "ANSWERS.TXT");
        const std::string group = "Q: " + std::string(200, 'q') + "\r\nA: " + std::string(70, 'a') + "\r\n \r\n";
        for (int i = 0; i < groups; ++i) journal.add(group);
        AppendFile answers = local.openForAppend("ANSWERS.TXT");
        const long before = testing::allocationCount();
        journal.commit(local, "ANSWERS.TXT", answers);
        const long used = testing::allocationCount() - before;
        EXPECT_EQ(std::filesystem::file_size(here / "ANSWERS.TXT"), group.size() * static_cast<std::size_t>(groups));
        return used;
    };
    EXPECT_EQ(allocationsOfCommit(2), allocationsOfCommit(5000));
}

// A record the disk has no room for stays in its journal, the answers file
// exactly as it was; once there is room, the next door appends it.
TEST_F(Journal, ARecordTheDiskRefusesWaitsInItsJournalForTheNextDoor) {
    if (auto why = testing::FullDisk::unavailable()) GTEST_SKIP() << *why;
    testing::FullDisk disk;
    disk.write("ANSWERS.TXT", "header\r\n");
    DosFiles full(disk.path());
    const std::string record = "record header\r\n" + std::string(6000, 'r') + "\r\n";
    {
        AnswersJournal journal;
        journal.begin(full, "ANSWERS.TXT");
        journal.add(record);
        disk.fill();
        AppendFile answers = full.openForAppend("ANSWERS.TXT");
        try {
            journal.commit(full, "ANSWERS.TXT", answers);
            ADD_FAILURE() << "the commit succeeded on a full disk";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code, errors::diskFull);
        }
        EXPECT_EQ(disk.read("ANSWERS.TXT"), "header\r\n");
    }
    std::filesystem::remove(disk / ".filler");
    AnswersJournal next;
    next.begin(full, "ANSWERS.TXT");
    next.add("next\r\n");
    AppendFile answers = full.openForAppend("ANSWERS.TXT");
    next.commit(full, "ANSWERS.TXT", answers);
    EXPECT_EQ(disk.read("ANSWERS.TXT"), "header\r\n" + record + "next\r\n");
}

}  // namespace
}  // namespace querion

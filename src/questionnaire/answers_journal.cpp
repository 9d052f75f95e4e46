// The journal is an OwnFile of the platform: named after the answers file
// (".ANSWERS.TXT.x7Gq2LbA.rec") and locked while its door lives. Removing a
// journal happens under the answers file's lock, right after its record was
// appended, so no two doors ever append the same record; only a door
// killed between those two steps leaves a record that is appended twice.
#include "questionnaire/answers_journal.h"

#include "platform/failure.h"
#include "questionnaire/append_lock.h"

namespace querion {

namespace {
constexpr std::string_view journalSuffix = ".rec";
}  // namespace

void AnswersJournal::begin(const DosFiles& files, std::string_view answersName) {
    journal_ = files.createOwnFile(answersName, journalSuffix);
}

void AnswersJournal::add(std::string_view crlfText) { journal_.append(crlfText); }

void AnswersJournal::add(TextPieces& crlfText) { journal_.append(crlfText); }

void AnswersJournal::commit(const DosFiles& files, std::string_view answersName, AppendFile& answers) {
    if (!journal_.isOpen()) return;
    AppendLock lock{answers};
    recoverAbandoned(files, answersName, answers);
    answers.writeCopyOf(journal_);
    journal_.remove();
}

void AnswersJournal::recoverAbandoned(const DosFiles& files, std::string_view answersName, AppendFile& answers) {
    for (OwnFile& left : files.abandonedOwnFiles(answersName, journalSuffix)) {
        try {
            answers.writeCopyOf(left);
            left.remove();
        } catch (const Failure&) {
            // Kept as it is: the next door to append tries again.
        }
    }
}

}  // namespace querion

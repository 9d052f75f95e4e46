// The filter holds each name already folded, so a record costs one folding
// of its caller's name and a comparison per name asked for.
#include "report/record_filter.h"

#include <algorithm>

#include "report/report_text.h"

namespace querion::report {

namespace {

std::string foldedName(std::string_view cp437) {
    std::string folded;
    appendFolded(folded, trimmedBlanks(cp437));
    return folded;
}

}  // namespace

bool RecordFilter::addCaller(std::string_view utf8Name) {
    if (!isUtf8(utf8Name)) return false;
    typed_.emplace_back(utf8Name);
    return true;
}

std::optional<std::string> RecordFilter::spellNames() {
    callers_.clear();
    for (const std::string& name : typed_) {
        std::string spelled;
        if (!fileTextOf(name, spelled)) return name;
        callers_.push_back(foldedName(spelled));
    }
    return std::nullopt;
}

bool RecordFilter::setSince(std::string_view date) {
    std::int64_t key = 0;
    if (!parseDayKey(date, key)) return false;
    since_ = key;
    return true;
}

bool RecordFilter::setUntil(std::string_view date) {
    std::int64_t key = 0;
    if (!parseDayKey(date, key)) return false;
    until_ = key;
    return true;
}

bool RecordFilter::accepts(const RecordHeader& header) const {
    if (since_ || until_) {
        if (!header.stamp.valid) return false;
        std::int64_t day = header.stamp.dayKey();
        if ((since_ && day < *since_) || (until_ && day > *until_)) return false;
    }
    if (callers_.empty()) return true;
    std::string name = foldedName(header.caller);
    return std::find(callers_.begin(), callers_.end(), name) != callers_.end();
}

}  // namespace querion::report

// Which records a report covers: the SysOp's --caller, --since and --until.
// Names are compared as the door compares them, without regard to case or
// surrounding blanks; dates are whole days, both ends included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/answers_parser.h"

namespace querion::report {

class RecordFilter {
public:
    // A name as typed (UTF-8); false when it is no UTF-8.
    bool addCaller(std::string_view utf8Name);
    // Spells the names in the files' charset, once it is chosen; the first
    // name that charset cannot hold, or nothing when all are held.
    std::optional<std::string> spellNames();
    // yyyy-mm-dd; false when it is no date.
    bool setSince(std::string_view date);
    bool setUntil(std::string_view date);

    bool namesCallers() const { return !callers_.empty(); }
    bool accepts(const RecordHeader& header) const;

private:
    std::vector<std::string> typed_;    // UTF-8
    std::vector<std::string> callers_;  // folded, in the files' charset
    std::optional<std::int64_t> since_, until_;
};

}  // namespace querion::report

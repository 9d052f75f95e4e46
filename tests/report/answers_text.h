// ANSWERS.TXT fixtures for the report's tests, built from the door's own
// layout functions, so what the report reads is byte for byte what the
// door writes, and broken the ways files break: pieces left out, repeated,
// reordered, junk and unfinished lines put in.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "questionnaire/answers_layout.h"

namespace querion::report::testing {

class AnswersText {
public:
    AnswersText& headerBlock(std::string_view stamp = "12-22-2026 12:00:00") {
        bytes_ += crlfJoined(answersHeaderBlock(stamp.substr(0, 10), stamp.substr(11)));
        return *this;
    }
    AnswersText& record(std::string_view caller, std::string_view stamp = "12-22-2026 12:00:00") {
        bytes_ += crlfJoined(recordHeader(caller, stamp.substr(0, 10), stamp.substr(11)));
        return *this;
    }
    AnswersText& answer(std::string_view question, std::string_view answer) {
        bytes_ += crlfJoined(questionAndAnswer(question, answer));
        return *this;
    }
    AnswersText& noAnswerTo(std::string_view question) { return answer(question, noAnswer); }
    AnswersText& close() { return line(frameLine); }
    AnswersText& line(std::string_view text) {
        bytes_ += text;
        bytes_ += "\r\n";
        return *this;
    }
    AnswersText& raw(std::string_view bytes) {
        bytes_ += bytes;
        return *this;
    }

    // A whole record: header, answers to "Your age: " and "Your town: ",
    // and the closing frame.
    AnswersText& completeRecord(std::string_view caller, std::string_view age, std::string_view town,
                                std::string_view stamp = "12-22-2026 12:00:00") {
        return record(caller, stamp).answer("Your age: ", age).answer("Your town: ", town).close();
    }

    const std::string& bytes() const { return bytes_; }
    // The same text with LF alone ending each line.
    std::string withLfOnly() const {
        std::string text;
        for (char c : bytes_)
            if (c != '\r') text += c;
        return text;
    }

private:
    std::string bytes_;
};

// Names the cases of a table by their `name`.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

}  // namespace querion::report::testing

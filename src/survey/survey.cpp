// Reading a marked question file. Each directive is one row of a table
// (its name and the routine that reads its arguments); what a directive
// can only be judged by together with the others (a %max without
// %choices, %results on a free-text question) is judged when the "?" line
// they apply to comes. Errors do not stop the reading, so a SysOp's check
// sees every line that is wrong, not only the first.
#include "survey/survey.h"

#include <algorithm>
#include <array>

#include "platform/ascii.h"

namespace querion::survey {

namespace {

constexpr bool isBlank(char c) { return c == ' ' || c == '\t'; }
constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool sameBlind(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

long long wholeValue(const std::string& text);

// The first word and what follows it, blanks between dropped.
std::pair<std::string_view, std::string_view> firstWord(std::string_view text) {
    text = trimmedBlanks(text);
    std::size_t end = 0;
    while (end < text.size() && !isBlank(text[end])) ++end;
    return {text.substr(0, end), trimmedBlanks(text.substr(end))};
}

std::vector<std::string_view> splitOn(std::string_view text, char mark) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(mark);
        parts.push_back(trimmedBlanks(text.substr(0, at)));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// A small whole number (a count, a position): digits only, no sign.
std::optional<std::size_t> smallNumber(std::string_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::size_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    return value;
}

// A shown excerpt of a directive's words for an error sentence: control
// bytes of the file never reach a screen or a log through it.
std::string excerpt(std::string_view text) {
    constexpr std::size_t shown = 40;
    std::string out = "\"";
    for (char c : text.substr(0, shown)) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    if (text.size() > shown) out += "...";
    out += "\"";
    return out;
}

bool validId(std::string_view name) {
    if (name.empty() || name.size() > limits::idBytes) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' || c == '.';
    });
}

bool isWhole(const Decimal& number) { return number.fraction.empty(); }

// HIGH - LOW + 1 of whole bounds, or nothing when it is beyond any scale.
std::optional<long long> pointsBetween(const Decimal& low, const Decimal& high) {
    constexpr std::size_t digits = 15;
    if (low.whole.size() > digits || high.whole.size() > digits) return std::nullopt;
    const long long a = (low.negative ? -1 : 1) * std::stoll(low.whole);
    const long long b = (high.negative ? -1 : 1) * std::stoll(high.whole);
    return b - a + 1;
}

// A scale's bound; a scale whose directive was wrong has none (0).
long long wholeValue(const std::string& text) {
    const auto number = parseDecimal(text);
    if (!number || number->whole.size() > 15) return 0;
    return (number->negative ? -1 : 1) * std::stoll(number->whole);
}

}  // namespace

// --- Lines ---

LineKind classifyLine(std::string_view line, bool marked) {
    constexpr std::string_view comment = "REM";
    if (line.size() >= comment.size() && std::equal(comment.begin(), comment.end(), line.begin(),
                                                    [](char mark, char c) { return upperAscii(c) == mark; }))
        return LineKind::Comment;
    if (line.empty()) return LineKind::Text;
    switch (line.front()) {
        case '?': return LineKind::Question;
        case '*': return LineKind::Heading;
        case '%': return marked ? LineKind::Directive : LineKind::Text;
        default: return LineKind::Text;
    }
}

bool isMarkLine(std::string_view line) {
    auto [word, rest] = firstWord(line);
    return sameBlind(word, "#querion") && rest == "2";
}

std::string_view kindName(Kind kind) {
    switch (kind) {
        case Kind::Text: return "text";
        case Kind::Choice: return "choice";
        case Kind::Choices: return "choices";
        case Kind::YesNo: return "yesno";
        case Kind::Scale: return "scale";
        case Kind::Number: return "number";
    }
    return "text";
}

std::optional<std::size_t> Survey::find(std::string_view id) const {
    for (std::size_t i = 0; i < questions.size(); ++i) {
        if (!questions[i].id.empty() && sameBlind(questions[i].id, id)) return i;
    }
    return std::nullopt;
}

Failure directiveFailure(std::string_view fileName, const DirectiveError& error) {
    return Failure{syntaxError, std::string(fileName) + " line " + std::to_string(error.line) + ": " + error.text};
}

// --- The directives ---

struct DirectiveTable {
    using Read = void (*)(Parser&, std::string_view);
    struct Row {
        std::string_view name;
        Read read;
    };

    static void options(Parser& p, std::string_view args, Kind kind, std::string_view name) {
        p.setKind(kind, name);
        std::vector<std::string_view> parts = splitOn(args, '|');
        if (args.empty()) return p.fail("%" + std::string(name) + " lists no options.");
        if (parts.size() < 2) return p.fail("%" + std::string(name) + " needs at least two options, parted by \"|\".");
        if (parts.size() > limits::options)
            return p.fail("%" + std::string(name) + " lists " + std::to_string(parts.size()) +
                          " options; a question has at most " + std::to_string(limits::options) + ".");
        std::vector<std::string> seen;
        seen.reserve(parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::string_view option = parts[i];
            if (option.empty())
                return p.fail("option " + std::to_string(i + 1) + " of %" + std::string(name) + " is empty.");
            if (option.size() > limits::optionBytes)
                return p.fail("option " + std::to_string(i + 1) + " is " + std::to_string(option.size()) +
                              " bytes long; an option is at most " + std::to_string(limits::optionBytes) +
                              ", what a caller can type.");
            seen.push_back(lowered(option));
        }
        std::vector<std::size_t> order(seen.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return seen[a] < seen[b]; });
        for (std::size_t i = 1; i < order.size(); ++i) {
            if (seen[order[i]] == seen[order[i - 1]])
                return p.fail("option " + std::to_string(std::max(order[i], order[i - 1]) + 1) + " " +
                              excerpt(parts[std::max(order[i], order[i - 1])]) + " repeats option " +
                              std::to_string(std::min(order[i], order[i - 1]) + 1) + ".");
        }
        std::size_t bytes = 0;
        for (auto option : parts) bytes += option.size();
        if (!p.spend(bytes)) return;
        p.next_.options.assign(parts.begin(), parts.end());
    }
    static void choice(Parser& p, std::string_view args) { options(p, args, Kind::Choice, "choice"); }
    static void choices(Parser& p, std::string_view args) { options(p, args, Kind::Choices, "choices"); }

    static void yesno(Parser& p, std::string_view args) {
        p.setKind(Kind::YesNo, "yesno");
        if (!args.empty()) p.fail("%yesno takes nothing after it, not " + excerpt(args) + ".");
    }

    // Two bounds, LOW below HIGH; the caller's answers are checked as
    // numbers written out, so bounds of any length compare exactly.
    static bool bounds(Parser& p, std::string_view args, std::string_view name, Decimal& low, Decimal& high) {
        auto [first, rest] = firstWord(args);
        auto [second, extra] = firstWord(rest);
        if (first.empty() || second.empty() || !extra.empty()) {
            p.fail("%" + std::string(name) + " takes two numbers, LOW and HIGH, not " + excerpt(args) + ".");
            return false;
        }
        auto a = parseDecimal(first);
        auto b = parseDecimal(second);
        if (!a || !b) {
            p.fail("%" + std::string(name) + " " + excerpt(!a ? first : second) + " is not a number.");
            return false;
        }
        if (compare(*a, *b) >= 0) {
            p.fail("%" + std::string(name) + " LOW " + excerpt(a->text()) + " is not below HIGH " + excerpt(b->text()) +
                   ".");
            return false;
        }
        low = *a;
        high = *b;
        return true;
    }

    static void scale(Parser& p, std::string_view args) {
        p.setKind(Kind::Scale, "scale");
        const std::size_t bar = args.find('|');
        Decimal low, high;
        if (!bounds(p, trimmedBlanks(args.substr(0, bar)), "scale", low, high)) return;
        if (!isWhole(low) || !isWhole(high))
            return p.fail("%scale takes whole numbers: a point of a scale has no decimals.");
        const auto points = pointsBetween(low, high);
        if (!points || *points > static_cast<long long>(limits::scalePoints))
            return p.fail("%scale " + low.text() + " " + high.text() + " has more than " +
                          std::to_string(limits::scalePoints) + " points; a scale is something a caller picks from.");
        std::string lowLabel, highLabel;
        if (bar != std::string_view::npos) {
            auto labels = splitOn(args.substr(bar + 1), '|');
            if (labels.size() > 2) return p.fail("%scale takes at most two labels, for LOW and for HIGH.");
            if (labels.front().empty()) return p.fail("%scale has an empty label.");
            lowLabel = labels.front();
            if (labels.size() == 2) {
                if (labels.back().empty()) return p.fail("%scale has an empty label.");
                highLabel = labels.back();
            }
            if (lowLabel.size() > limits::optionBytes || highLabel.size() > limits::optionBytes)
                return p.fail("a label of %scale is longer than " + std::to_string(limits::optionBytes) + " bytes.");
            if (!p.spend(lowLabel.size() + highLabel.size())) return;
        }
        p.next_.low = low.text();
        p.next_.high = high.text();
        p.next_.lowLabel = std::move(lowLabel);
        p.next_.highLabel = std::move(highLabel);
    }

    static void number(Parser& p, std::string_view args) {
        p.setKind(Kind::Number, "number");
        Decimal low, high;
        if (!bounds(p, args, "number", low, high)) return;
        if (!p.spend(low.whole.size() + low.fraction.size() + high.whole.size() + high.fraction.size())) return;
        p.next_.low = low.text();
        p.next_.high = high.text();
        p.next_.decimals = std::max(low.fraction.size(), high.fraction.size());
    }

    static void max(Parser& p, std::string_view args) {
        if (!p.once(p.maxLine_, "max")) return;
        const auto value = smallNumber(args);
        if (!value || *value == 0) return p.fail("%max takes a whole number from 1 up, not " + excerpt(args) + ".");
        p.next_.max = *value;
    }

    static void required(Parser& p, std::string_view args) {
        if (!p.once(p.requiredLine_, "required")) return;
        if (!args.empty()) p.fail("%required takes nothing after it, not " + excerpt(args) + ".");
        p.next_.required = true;
    }

    static void id(Parser& p, std::string_view args) {
        if (!p.once(p.idLine_, "id")) return;
        if (!validId(args))
            return p.fail("%id " + excerpt(args) + " is no name: up to " + std::to_string(limits::idBytes) +
                          " letters, digits, \"_\", \"-\" or \".\".");
        for (const auto& earlier : p.ids_) {
            if (sameBlind(earlier, args)) return p.fail("%id " + excerpt(args) + " names an earlier question already.");
        }
        if (!p.spend(args.size())) return;
        p.next_.id = args;
    }

    static void condition(Parser& p, std::string_view args) {
        const std::size_t at = args.find('=');
        if (at == std::string_view::npos || at == 0)
            return p.fail("%if takes NAME = VALUE or NAME != VALUE, not " + excerpt(args) + ".");
        const bool equal = args[at - 1] != '!';
        const std::string_view name = trimmedBlanks(args.substr(0, equal ? at : at - 1));
        const std::string_view value = trimmedBlanks(args.substr(at + 1));
        const bool known =
            std::any_of(p.ids_.begin(), p.ids_.end(), [&](const std::string& e) { return sameBlind(e, name); });
        if (!known) return p.fail("%if " + excerpt(name) + " names no earlier question: an %id must name it above.");
        if (!p.spend(name.size() + value.size())) return;
        p.next_.conditions.push_back(Condition{std::string(name), equal, std::string(value)});
    }

    static void results(Parser& p, std::string_view args) {
        if (!p.once(p.resultsLine_, "results")) return;
        if (!args.empty()) p.fail("%results takes nothing after it, not " + excerpt(args) + ".");
        p.next_.results = true;
    }

    static void review(Parser& p, std::string_view args) {
        if (!args.empty()) p.fail("%review takes nothing after it, not " + excerpt(args) + ".");
        p.reading_.survey.review = true;
    }

    static constexpr std::array<Row, 11> rows{{
        {"choice", choice},
        {"choices", choices},
        {"yesno", yesno},
        {"scale", scale},
        {"number", number},
        {"max", max},
        {"required", required},
        {"id", id},
        {"if", condition},
        {"results", results},
        {"review", review},
    }};
};

// --- The parser ---

void Parser::fail(std::string text) {
    ++errorCount_;
    if (reading_.errors.size() < limits::errorsKept) reading_.errors.push_back({lineNumber_, std::move(text)});
}

bool Parser::spend(std::size_t bytes) {
    if (full_) return false;
    spent_ += bytes;
    if (spent_ <= limits::describedBytes) return true;
    full_ = true;
    fail("the marked file's questions and options together pass " + std::to_string(limits::describedBytes >> 20) +
         " MiB; the survey is too large.");
    return false;
}

bool Parser::once(std::size_t& line, std::string_view name) {
    if (line != 0) {
        fail("%" + std::string(name) + " is given twice for one question (first on line " + std::to_string(line) +
             ").");
        return false;
    }
    line = lineNumber_;
    return true;
}

void Parser::setKind(Kind kind, std::string_view name) {
    if (kindLine_ != 0) {
        fail("%" + std::string(name) + " gives the question a second kind (the first is %" +
             std::string(kindName(next_.kind)) + " on line " + std::to_string(kindLine_) + ").");
        return;
    }
    kindLine_ = lineNumber_;
    next_.kind = kind;
}

void Parser::addLine(std::string_view text, bool whole) {
    ++lineNumber_;
    if (lineNumber_ == 1) {
        reading_.survey.marked = isMarkLine(text);
        return;
    }
    if (!reading_.survey.marked) return;
    switch (classifyLine(text, true)) {
        case LineKind::Comment:
        case LineKind::Text: return;
        case LineKind::Heading:
            heading_.assign(text.substr(1));
            headingTooLong_ = !whole;
            if (!whole) heading_.clear();
            return;
        case LineKind::Question: return question(text, whole);
        case LineKind::Directive:
            if (!whole)
                return fail("the directive is longer than " + std::to_string(limits::directiveLine >> 10) + " KiB.");
            return directive(text);
    }
}

void Parser::directive(std::string_view text) {
    auto [word, args] = firstWord(text.substr(1));
    for (const auto& row : DirectiveTable::rows) {
        if (!sameBlind(row.name, word)) continue;
        if (row.name != "review" && firstPending_ == 0) firstPending_ = lineNumber_;
        row.read(*this, args);
        return;
    }
    fail(excerpt("%" + std::string(word.substr(0, limits::idBytes))) + " is no directive.");
}

// The directives so far meet their question: what can only be judged of
// them together is judged here, on the lines they stood on.
void Parser::question(std::string_view text, bool whole) {
    Question q = std::move(next_);
    next_ = Question{};
    const std::size_t here = lineNumber_;
    auto failAt = [&](std::size_t line, std::string message) {
        lineNumber_ = line;
        fail(std::move(message));
        lineNumber_ = here;
    };
    if (maxLine_ != 0 && q.kind != Kind::Choices) {
        failAt(maxLine_, "%max belongs to a %choices question, and the next question is not one.");
    } else if (maxLine_ != 0 && q.max > q.options.size() && !q.options.empty()) {
        failAt(maxLine_, "%max " + std::to_string(q.max) + " is more than the " + std::to_string(q.options.size()) +
                             " options of its question.");
    }
    if (resultsLine_ != 0 && (q.kind == Kind::Text || q.kind == Kind::Number))
        failAt(resultsLine_,
               "%results is for a %choice, %choices, %yesno or %scale question, so that no caller sees "
               "another's free text; the next question is " +
                   std::string(kindName(q.kind)) + ".");
    firstPending_ = kindLine_ = maxLine_ = resultsLine_ = requiredLine_ = idLine_ = 0;

    if (!q.id.empty()) ids_.push_back(q.id);
    q.line = here;
    if (!heading_.empty()) {
        q.recordedText = heading_;
    } else if (headingTooLong_ || !whole) {
        q.textInFile = true;
    } else {
        q.recordedText = text.substr(1);
    }
    heading_.clear();
    headingTooLong_ = false;
    if (reading_.survey.questions.size() >= limits::questions) {
        if (reading_.survey.questions.size() == limits::questions)
            fail("a marked file holds at most " + std::to_string(limits::questions) + " questions.");
        reading_.survey.questions.emplace_back();
        return;
    }
    if (!spend(q.recordedText.size() + sizeof(Question))) return;
    reading_.survey.questions.push_back(std::move(q));
}

Reading Parser::finish() {
    if (firstPending_ != 0) {
        lineNumber_ = firstPending_;
        fail("the directive applies to no question: no \"?\" line follows it.");
    }
    if (reading_.survey.questions.size() > limits::questions) reading_.survey.questions.resize(limits::questions);
    Reading done = std::move(reading_);
    *this = Parser{};
    return done;
}

Reading readSurvey(TextReader& file) {
    Parser parser;
    std::string directive;
    std::string_view part;
    bool ends = true;
    for (std::size_t line = 1; file.nextLinePart(part, ends); ++line) {
        if (line > 1 && !parser.marked()) break;
        if (ends || classifyLine(part, parser.marked()) != LineKind::Directive || line == 1) {
            parser.addLine(part, ends);
        } else {
            // A directive in parts: joined while it stays within the bound.
            directive.assign(part);
            bool within = true;
            while (!ends) {
                file.nextLinePart(part, ends);
                within = within && directive.size() + part.size() <= limits::directiveLine;
                if (within) directive += part;
            }
            parser.addLine(directive, within);
            directive.clear();
            directive.shrink_to_fit();
            continue;
        }
        while (!ends) file.nextLinePart(part, ends);
    }
    return parser.finish();
}

Reading readSurvey(const DosFiles& files, std::string_view fileName) {
    TextReader file = files.openForInput(fileName);
    return readSurvey(file);
}

// --- Numbers ---

std::string Decimal::text() const {
    const bool zero = whole == "0" && std::all_of(fraction.begin(), fraction.end(), [](char c) { return c == '0'; });
    std::string out = negative && !zero ? "-" : "";
    out += whole;
    if (!fraction.empty()) out += "." + fraction;
    return out;
}

std::optional<Decimal> parseDecimal(std::string_view text) {
    Decimal number;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        number.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::size_t point = text.find_first_of(".,");
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (whole.empty() && fraction.empty()) return std::nullopt;
    auto digits = [](std::string_view part) { return std::all_of(part.begin(), part.end(), isDigit); };
    if (!digits(whole) || !digits(fraction)) return std::nullopt;
    while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
    number.whole = whole.empty() ? "0" : std::string(whole);
    number.fraction = fraction;
    return number;
}

int compare(const Decimal& a, const Decimal& b) {
    auto isZero = [](const Decimal& d) {
        return d.whole == "0" && std::all_of(d.fraction.begin(), d.fraction.end(), [](char c) { return c == '0'; });
    };
    const bool aNegative = a.negative && !isZero(a);
    const bool bNegative = b.negative && !isZero(b);
    if (aNegative != bNegative) return aNegative ? -1 : 1;
    int magnitude = 0;
    if (a.whole.size() != b.whole.size()) {
        magnitude = a.whole.size() < b.whole.size() ? -1 : 1;
    } else if (int c = a.whole.compare(b.whole); c != 0) {
        magnitude = c < 0 ? -1 : 1;
    } else {
        const std::size_t width = std::max(a.fraction.size(), b.fraction.size());
        std::string fa = a.fraction, fb = b.fraction;
        fa.resize(width, '0');
        fb.resize(width, '0');
        if (int d = fa.compare(fb); d != 0) magnitude = d < 0 ? -1 : 1;
    }
    return aNegative ? -magnitude : magnitude;
}

// --- Answers ---

std::string allowedText(const Question& q) {
    const std::string count = std::to_string(q.options.size());
    switch (q.kind) {
        case Kind::Text: return {};
        case Kind::Choice: return "Please type a number from 1 to " + count + ", or an option's text.";
        case Kind::Choices:
            return "Please type numbers from 1 to " + count + ", parted by blanks or commas" +
                   (q.max ? ", at most " + std::to_string(q.max) : std::string{}) + ".";
        case Kind::YesNo: return "Please answer Y or N.";
        case Kind::Scale: return "Please type a whole number from " + q.low + " to " + q.high + ".";
        case Kind::Number:
            if (q.decimals == 0) return "Please type a whole number from " + q.low + " to " + q.high + ".";
            return "Please type a number from " + q.low + " to " + q.high + ", with at most " +
                   std::to_string(q.decimals) + (q.decimals == 1 ? " decimal." : " decimals.");
    }
    return {};
}

namespace {

Verdict refused(const Question& q) { return Verdict{false, {}, allowedText(q)}; }
Verdict accepted(std::string stored) { return Verdict{true, std::move(stored), {}}; }

std::optional<std::size_t> optionByText(const Question& q, std::string_view text) {
    for (std::size_t i = 0; i < q.options.size(); ++i) {
        if (sameBlind(q.options[i], text)) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> optionByNumber(const Question& q, std::string_view text) {
    const auto n = smallNumber(text);
    if (!n || *n == 0 || *n > q.options.size()) return std::nullopt;
    return *n - 1;
}

Verdict checkChoice(const Question& q, std::string_view t) {
    auto index = optionByNumber(q, t);
    if (!index) index = optionByText(q, t);
    return index ? accepted(q.options[*index]) : refused(q);
}

Verdict checkChoices(const Question& q, std::string_view t) {
    std::vector<bool> picked(q.options.size(), false);
    std::size_t count = 0;
    if (auto whole = optionByText(q, t); whole && !optionByNumber(q, t)) {
        picked[*whole] = true;
        count = 1;
    } else {
        std::size_t at = 0;
        while (at < t.size()) {
            if (isBlank(t[at]) || t[at] == ',') {
                ++at;
                continue;
            }
            std::size_t end = at;
            while (end < t.size() && !isBlank(t[end]) && t[end] != ',') ++end;
            const auto index = optionByNumber(q, t.substr(at, end - at));
            if (!index) return refused(q);
            if (!picked[*index]) ++count;
            picked[*index] = true;
            at = end;
        }
    }
    if (count == 0 || (q.max != 0 && count > q.max)) return refused(q);
    std::string stored;
    for (std::size_t i = 0; i < picked.size(); ++i) {
        if (!picked[i]) continue;
        if (!stored.empty()) stored += " | ";
        stored += q.options[i];
    }
    return accepted(std::move(stored));
}

Verdict checkYesNo(const Question& q, std::string_view t) {
    if (sameBlind(t, "y") || sameBlind(t, "yes")) return accepted("Yes");
    if (sameBlind(t, "n") || sameBlind(t, "no")) return accepted("No");
    return refused(q);
}

Verdict checkInRange(const Question& q, std::string_view t, std::size_t decimals) {
    auto number = parseDecimal(t);
    const auto low = parseDecimal(q.low);
    const auto high = parseDecimal(q.high);
    if (!number || !low || !high || number->fraction.size() > decimals) return refused(q);
    if (t.find_first_of(".,") != std::string_view::npos && decimals == 0) return refused(q);
    if (compare(*number, *low) < 0 || compare(*number, *high) > 0) return refused(q);
    return accepted(number->text());
}

}  // namespace

Verdict checkAnswer(const Question& q, std::string_view typed) {
    const std::string_view t = trimmedBlanks(typed);
    if (t.empty() && q.required) return Verdict{false, {}, std::string(requiredText)};
    if (q.kind == Kind::Text) return accepted(std::string(typed));
    if (t.empty()) return accepted({});
    switch (q.kind) {
        case Kind::Text: return accepted(std::string(typed));
        case Kind::Choice: return checkChoice(q, t);
        case Kind::Choices: return checkChoices(q, t);
        case Kind::YesNo: return checkYesNo(q, t);
        case Kind::Scale: return checkInRange(q, t, 0);
        case Kind::Number: return checkInRange(q, t, q.decimals);
    }
    return refused(q);
}

bool conditionsHold(const Question& q, const AnswerLookup& answerOf) {
    for (const auto& condition : q.conditions) {
        const auto answer = answerOf(condition.id);
        const bool equal = answer && sameBlind(*answer, condition.value);
        if (equal != condition.equal) return false;
    }
    return true;
}

std::size_t tallyWidth(const Question& q) {
    switch (q.kind) {
        case Kind::Choice:
        case Kind::Choices: return q.options.size();
        case Kind::YesNo: return 2;
        case Kind::Scale:
            if (q.low.empty() || q.high.empty()) return 0;
            return static_cast<std::size_t>(wholeValue(q.high) - wholeValue(q.low) + 1);
        case Kind::Text:
        case Kind::Number: return 0;
    }
    return 0;
}

std::string tallyLabel(const Question& q, std::size_t index) {
    switch (q.kind) {
        case Kind::Choice:
        case Kind::Choices: return index < q.options.size() ? q.options[index] : std::string{};
        case Kind::YesNo: return index == 0 ? "Yes" : "No";
        case Kind::Scale: return std::to_string(wholeValue(q.low) + static_cast<long long>(index));
        case Kind::Text:
        case Kind::Number: return {};
    }
    return {};
}

std::vector<std::size_t> optionsOf(const Question& q, std::string_view stored) {
    switch (q.kind) {
        case Kind::Choice:
            if (auto i = optionByText(q, stored)) return {*i};
            return {};
        case Kind::Choices: {
            if (auto i = optionByText(q, stored)) return {*i};
            std::vector<std::size_t> found;
            for (;;) {
                const std::size_t at = stored.find(" | ");
                const auto i = optionByText(q, stored.substr(0, at));
                if (!i) return {};
                found.push_back(*i);
                if (at == std::string_view::npos) return found;
                stored.remove_prefix(at + 3);
            }
        }
        case Kind::YesNo:
            if (sameBlind(stored, "Yes")) return {0};
            if (sameBlind(stored, "No")) return {1};
            return {};
        case Kind::Scale: {
            const auto number = parseDecimal(stored);
            const auto low = parseDecimal(q.low);
            const auto high = parseDecimal(q.high);
            if (!number || !low || !high || stored.find_first_of(".,") != std::string_view::npos) return {};
            if (compare(*number, *low) < 0 || compare(*number, *high) > 0) return {};
            return {static_cast<std::size_t>(wholeValue(number->text()) - wholeValue(q.low))};
        }
        case Kind::Text:
        case Kind::Number: return {};
    }
    return {};
}

}  // namespace querion::survey

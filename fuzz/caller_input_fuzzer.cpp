// Feeds arbitrary bytes from the caller's line (and the SysOp's keyboard)
// into a whole visit of either build, with the files in CP437 or UTF-8 and
// the line in CP437 or UTF-8, and checks what must hold whatever a hostile
// caller sends: the visit ends in order, every line of the answers file is
// whole, and no answer carries a control character to the SysOp's terminal
// (in UTF-8 files: nothing but valid UTF-8 of characters a caller may type).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "line/charset_codec.h"
#include "line/unicode_text.h"
#include "support/visit_harness.h"

namespace {

using querion::testing::Build;
using querion::testing::Visit;

void require(bool condition, const char* what) {
    if (!condition) throw std::logic_error(what);
}

// The input as the script of a visit: the first byte picks the build, the
// caller and who types; then each unit is a length byte and its bytes.
void script(Visit& visit, const std::uint8_t* data, std::size_t size) {
    std::size_t i = 1;
    bool sysopTypes = (data[0] & 4) != 0;
    while (i < size) {
        std::size_t length = 1 + data[i++] % 16;
        std::string unit(reinterpret_cast<const char*>(data + i), std::min(length, size - i));
        i += unit.size();
        if (sysopTypes && unit.size() == 1)
            visit.machine().key(unit);
        else
            visit.machine().modem(unit);
    }
}

// Only what a key typed alone could give: no control (7-bit, or C1 in
// UTF-8), in UTF-8 nothing invalid and nothing a caller may not type.
void checkAnswer(std::string_view answer, querion::Charset files) {
    if (files != querion::Charset::utf8) {
        for (unsigned char c : answer) require(c >= 32 && c != 127, "a byte in an answer no typed key gives");
        return;
    }
    std::u32string characters;
    const querion::Utf8Carry carry = querion::decodeMixed({}, answer, characters);
    require(carry.empty(), "an answer that ends in half a character");
    std::string again;
    for (char32_t character : characters) {
        require(querion::isTypableCharacter(character), "a character in an answer no typed key gives");
        querion::appendInCharset(character, files, again);
    }
    require(again == answer, "an answer that is not valid UTF-8");
}

void checkAnswers(const std::string& answers, querion::Charset files) {
    std::size_t start = 0;
    while (start < answers.size()) {
        std::size_t end = answers.find("\r\n", start);
        require(end != std::string::npos, "an answers line without its CR LF");
        std::string_view line(answers.data() + start, end - start);
        if (line.starts_with("A: ")) checkAnswer(line, files);
        start = end + 2;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Build build = (data[0] & 1) ? Build::Qbbs : Build::Pcboard;
    Visit visit(build);
    const auto files = (data[0] & 8) != 0 ? querion::Charset::utf8 : querion::Charset::cp437;
    visit
        .config(files == querion::Charset::utf8 ? "COM2\r\nMy BBS\r\nJohn SysOp\r\nCharset = UTF-8\r\n"
                                                : "COM2\r\nMy BBS\r\nJohn SysOp\r\n")
        .questions("Welcome\r\n?First: \r\n*Heading\r\n?Second: \r\n")
        .registry();
    if ((data[0] & 16) != 0) visit.charsetRequest("utf-8");
    if ((data[0] & 2) != 0)
        visit.plainCaller();
    else
        visit.remoteCaller();
    script(visit, data, size);
    int status = visit.run();
    require(status == querion::exitInOrder, "a caller's bytes made the visit fail");
    checkAnswers(visit.file("ANSWERS.TXT"), files);
    if ((data[0] & 2) != 0)
        require(visit.callerBytes().find('\x1b') == std::string::npos, "ESC sent to a plain caller");
    return 0;
}

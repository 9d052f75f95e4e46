// Feeds arbitrary bytes to qrionreport as the answers file, alone and set
// between two records as the door writes them, and checks what must hold
// whatever the file holds: every form is written, all of it UTF-8; the
// summary, the CSV and the JSON count the same records; every CSV row has
// the header's number of fields; the page runs nothing.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "report/report.h"
#include "support/temp_dir.h"

namespace {

using namespace querion::report;

void require(bool condition, const char* what) {
    if (!condition) throw std::logic_error(what);
}

const std::string frame = "]" + std::string(76, '=') + "[";

std::string record(const std::string& caller) {
    return " \r\n" + frame + "\r\n                            Answered by: " + caller +
           "\r\n                             On 12-22-2026 12:00:00\r\n" + frame +
           "\r\n \r\nQ: Your age: \r\nA: 42\r\n \r\n";
}

std::string run(const std::string& path, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "qrionreport");
    arguments.push_back(path);
    ParsedCommand command = parseCommandLine(arguments);
    require(command.options.has_value(), "the command line was refused");
    std::string out, notes;
    Output output(out), noted(notes);
    require(runReport(*command.options, {output, noted, 80}) == 0, "a readable file gave a failure");
    output.flush();
    return out;
}

bool isUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        std::size_t more = byte < 0x80 ? 0 : (byte >> 5) == 6 ? 1 : (byte >> 4) == 14 ? 2 : (byte >> 3) == 30 ? 3 : 9;
        if (more == 9 || i + more >= text.size()) return false;
        for (std::size_t k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}

// The fields of each CSV row, quotes taken into account; rows end at CR LF.
std::vector<std::size_t> csvFieldCounts(const std::string& csv) {
    std::vector<std::size_t> counts;
    std::size_t fields = 1;
    bool quoted = false;
    for (std::size_t i = 0; i < csv.size(); ++i) {
        char c = csv[i];
        if (quoted) {
            if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"')
                ++i;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            ++fields;
        } else if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
            counts.push_back(fields);
            fields = 1;
            ++i;
        }
    }
    require(!quoted, "a CSV field left open");
    return counts;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t found = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
    return found;
}

std::size_t summaryRecords(const std::string& summary) {
    const std::string field = "  Records        ";
    std::size_t at = summary.find(field);
    require(at != std::string::npos, "the summary has no record count");
    std::string digits;
    for (std::size_t i = at + field.size(); i < summary.size() && summary[i] != ':' && summary[i] != '\n'; ++i)
        if (summary[i] != ',') digits += summary[i];
    return std::stoul(digits);
}

void checkForms(const std::string& bytes) {
    querion::testing::TempDir dir;
    dir.write("ANSWERS.TXT", bytes);
    std::string path = (dir / "ANSWERS.TXT").string();
    std::string summary = run(path, {}), csv = run(path, {"--csv"}), json = run(path, {"--json"});
    std::string page = run(path, {"--html", "-"});
    for (const std::string* form : {&summary, &csv, &json, &page}) require(isUtf8(*form), "output that is not UTF-8");
    auto rows = csvFieldCounts(csv);
    require(!rows.empty(), "a CSV without its header");
    for (std::size_t fields : rows) require(fields == rows.front(), "a CSV row of another width than the header");
    std::size_t records = rows.size() - 1;
    require(count(json, "\n{\"caller\":") == records, "JSON and CSV count different records");
    require(summaryRecords(summary) == records, "the summary and the CSV count different records");
    require(json.starts_with("[") && json.ends_with("\n]\n"), "JSON that is not one array");
    require(page.find("<script") == std::string::npos, "a script in the page");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    checkForms(bytes);
    checkForms(record("JOHN SMITH") + bytes + "\r\n" + record("ANNE DOE") + frame + "\r\n");
    return 0;
}

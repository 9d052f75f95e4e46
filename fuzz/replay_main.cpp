// Runs a fuzz target without a fuzzing engine, so the targets are built and
// exercised by every test run: each file named on the command line is one
// input, and then a fixed number of inputs from a seeded generator, mostly
// printable text with control characters, escape sequences and 8-bit bytes
// mixed in.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool runOne(const std::string& input, const std::string& what) {
    try {
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
        return true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", what.c_str(), error.what());
        return false;
    }
}

std::string generated(std::mt19937& random) {
    static const std::vector<std::string> pieces = {
        "\r", "\n", "\r\n", "\b", "\x7f", "\x1b[2J", "\x1b[31m", std::string(1, '\0'), "\xe9", "\x1a", "abc", "Hello ",
        "\x07", "\t", "-1", "LOCA", " 0", "2400 BAUD",
        // a marked question file's directives
        "\r\n%choice a | b", " | ", "\r\n%choices ", "\r\n%yesno", "\r\n%scale 1 5", "\r\n%number -1.5 ", "\r\n%max 2",
        "\r\n%required", "\r\n%id q", "\r\n%if q = ", "!=", "\r\n%results", "\r\n%review", "\r\n?", "\r\n*"};
    std::string input(1, static_cast<char>(random() & 0xFF));
    int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
        if (random() % 3 == 0)
            input += static_cast<char>(random() & 0xFF);
        else
            input += pieces[random() % pieces.size()];
    }
    return input;
}

}  // namespace

int main(int argc, char** argv) {
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::string input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!runOne(input, argv[i])) ++failures;
    }
    const char* rounds = std::getenv("QUERION_FUZZ_ROUNDS");
    int count = rounds ? std::atoi(rounds) : 300;
    std::mt19937 random(20261222);
    for (int i = 0; i < count; ++i)
        if (!runOne(generated(random), "generated input " + std::to_string(i))) ++failures;
    std::printf("%d inputs failed\n", failures);
    return failures == 0 ? 0 : 1;
}

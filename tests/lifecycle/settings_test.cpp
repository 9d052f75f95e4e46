// The configuration's settings lines and the order the line's charset is
// chosen in, as tables: each spelling a SysOp may write, the lines that are
// no settings, the warnings, and the values refused with their reason.
#include "platform/settings.h"

#include <gtest/gtest.h>

#include "platform/failure.h"

namespace querion {
namespace {

struct Read {
    DoorSettings settings;
    std::vector<std::string> warnings;
};

Read readLines(std::initializer_list<const char*> lines) {
    Read read;
    int number = 4;
    for (const char* line : lines)
        readSettingLine(line, "QUERION.CNF line " + std::to_string(number++), read.settings, read.warnings);
    return read;
}

TEST(SettingsLines, WhatEachLineSets) {
    struct Case {
        const char* line;
        Charset files;
        std::optional<LineCharsetChoice> line_;
    };
    const LineCharsetChoice utf8Line{Charset::utf8, false};
    const LineCharsetChoice measured{Charset::cp437, true};
    const Case cases[] = {
        {"Charset = UTF-8", Charset::utf8, std::nullopt},
        {"charset=utf8", Charset::utf8, std::nullopt},
        {"  CHARSET   =   Utf-8  ", Charset::utf8, std::nullopt},
        {"\tCharset\t=\tUTF-8\t", Charset::utf8, std::nullopt},
        {"Charset = CP437", Charset::cp437, std::nullopt},
        {"Charset = IBM437", Charset::cp437, std::nullopt},
        {"Charset = 437", Charset::cp437, std::nullopt},
        {"Charset = US-ASCII", Charset::ascii, std::nullopt},
        {"Line charset = UTF-8", Charset::cp437, utf8Line},
        {"LINE  CHARSET = utf-8", Charset::cp437, utf8Line},
        {"Line charset = auto", Charset::cp437, measured},
        {"line charset=AUTO", Charset::cp437, measured},
        {"Line charset = ascii", Charset::cp437, LineCharsetChoice{Charset::ascii, false}},
        // No `=`: a line as every fourth line was, ignored without a word.
        {"Charset UTF-8", Charset::cp437, std::nullopt},
        {"COM1", Charset::cp437, std::nullopt},
        {"", Charset::cp437, std::nullopt},
    };
    for (const auto& c : cases) {
        const Read read = readLines({c.line});
        EXPECT_EQ(read.settings.filesCharset, c.files) << c.line;
        EXPECT_EQ(read.settings.lineCharset, c.line_) << c.line;
        EXPECT_TRUE(read.warnings.empty()) << c.line;
    }
}

TEST(SettingsLines, TheLastOfTwoSettingsHolds) {
    const Read read = readLines({"Charset = UTF-8", "Charset = CP437", "Line charset = auto", "Line charset = UTF-8"});
    EXPECT_EQ(read.settings.filesCharset, Charset::cp437);
    EXPECT_EQ(read.settings.lineCharset, (LineCharsetChoice{Charset::utf8, false}));
}

TEST(SettingsLines, AnUnknownNameIsAWarningNamingTheLine) {
    const Read read = readLines({"Charset = UTF-8", "Colour = blue", " = UTF-8", "Charsets = UTF-8"});
    EXPECT_EQ(read.settings.filesCharset, Charset::utf8);
    ASSERT_EQ(read.warnings.size(), 3u);
    EXPECT_EQ(read.warnings[0],
              "QUERION.CNF line 5: no setting \"Colour\" is known to this door; the line is ignored.");
    EXPECT_EQ(read.warnings[1], "QUERION.CNF line 6: no setting \"\" is known to this door; the line is ignored.");
    EXPECT_NE(read.warnings[2].find("\"Charsets\""), std::string::npos);
}

TEST(SettingsLines, AValueTheDoorCannotUseIsFailure5WithItsReason) {
    struct Case {
        const char* line;
        const char* detail;
    };
    const Case cases[] = {
        {"Charset = PETSCII",
         "QUERION.CNF line 4: Charset = \"PETSCII\" is no charset the door can use; write CP437, UTF-8 or US-ASCII."},
        {"Charset = ",
         "QUERION.CNF line 4: Charset = \"\" is no charset the door can use; write CP437, UTF-8 or US-ASCII."},
        {"Charset = auto",
         "QUERION.CNF line 4: Charset = \"auto\" is no charset the door can use; write CP437, UTF-8 or US-ASCII."},
        {"Line charset = CP850",
         "QUERION.CNF line 4: Line charset = \"CP850\" is no charset the door can use; write CP437, UTF-8, US-ASCII "
         "or auto."},
        {"Charset = \x1b[2J",
         "QUERION.CNF line 4: Charset = \"?[2J\" is no charset the door can use; write CP437, UTF-8 or US-ASCII."},
    };
    for (const auto& c : cases) {
        try {
            readLines({c.line});
            ADD_FAILURE() << c.line << " was taken";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code, 5) << c.line;
            EXPECT_EQ(failure.detail, c.detail);
        }
    }
}

TEST(LineCharsetChoiceOrder, EnvironmentThenDropFileThenConfigurationThenCp437) {
    DoorSettings configured;
    configured.lineCharset = LineCharsetChoice{Charset::ascii, false};
    const DoorSettings none;
    struct Case {
        const char* what;
        std::optional<std::string> environment;
        std::optional<Charset> dropFile;
        const DoorSettings& settings;
        LineCharsetChoice chosen;
    };
    const Case cases[] = {
        {"nothing anywhere", std::nullopt, std::nullopt, none, {Charset::cp437, false}},
        {"configuration", std::nullopt, std::nullopt, configured, {Charset::ascii, false}},
        {"drop file over configuration", std::nullopt, Charset::utf8, configured, {Charset::utf8, false}},
        {"drop file alone", std::nullopt, Charset::cp437, none, {Charset::cp437, false}},
        {"environment over both", "cp437", Charset::utf8, configured, {Charset::cp437, false}},
        {"environment utf-8", "utf-8", std::nullopt, none, {Charset::utf8, false}},
        {"environment UTF8", "UTF8", Charset::cp437, none, {Charset::utf8, false}},
        {"environment auto", "auto", Charset::utf8, configured, {Charset::cp437, true}},
    };
    for (const auto& c : cases) EXPECT_EQ(chooseLineCharset(c.environment, c.dropFile, c.settings), c.chosen) << c.what;
}

TEST(LineCharsetChoiceOrder, AnEnvironmentValueTheDoorCannotUseIsFailure5) {
    for (const char* value : {"petscii", "latin1", "utf-16", "automatic"}) {
        try {
            chooseLineCharset(std::string(value), Charset::utf8, {});
            ADD_FAILURE() << value << " was taken";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code, 5) << value;
            EXPECT_EQ(failure.detail, "QUERION_CHARSET=\"" + std::string(value) +
                                          "\" is no charset the door can use; set cp437, utf-8, us-ascii or auto.");
        }
    }
}

}  // namespace
}  // namespace querion

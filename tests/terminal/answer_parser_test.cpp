// The answer parser: which bytes are keys and what the answers said.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "answer_parser.h"
#include "screen_model.h"
#include "tty.h"

namespace {

using tty::AnswerParser;

struct Sorting {
    const char* name;
    std::string input;
    std::string keys;  // what must come out as keys, in order
};

// Keys typed around answers, and answers cut short or malformed.
const Sorting kSortings[] = {
    {"plain_keys", "ab\r\x03", "ab\r\x03"},
    {"nul_is_a_key", std::string("a\0b", 3), std::string("a\0b", 3)},
    {"arrow_key", "\033[A", "\033[A"},
    {"application_arrow_key", "\033OA", "\033OA"},
    {"function_key_with_modifiers", "\033[1;5P\033[15;2~", "\033[1;5P\033[15;2~"},
    {"escape_before_an_answer", "\033\033[?62;4c", "\033"},
    {"alt_key", "\033x", "\033x"},
    {"alt_bracket_cut_by_an_answer", "\033[\033[?62;4c", "\033["},
    {"alt_p_cut_by_an_answer", "\033P\033_Gi=31;OK\033\\", "\033P"},
    {"device_attributes", "\033[?63;1;2;4;6;9;15;22c", ""},
    {"answers_between_keys", "x\033_Gi=31;OK\033\\y\033[?2;0;800;600Sz\033[6;13;6t\033[A\033[?62c!",
     "xyz\033[A!"},
    {"osc_ended_by_bell", "\033]11;rgb:0000/0000/0000\007k", "k"},
    {"dcs_answer", "\033P1$r0m\033\\k", "k"},
    {"cancel_inside_an_answer", "\033[?62;4\030k", "k"},
    {"stray_control_inside_an_answer", "\033[?62\r;4ck", "k"},
    {"overlong_control_sequence", "\033[?" + std::string(1000, '1') + "ck", "k"},
    {"overlong_string", "\033_G" + std::string(5000, 'A') + "\033\\k", "k"},
    {"string_cut_by_an_answer", "\033_Gi=31;O\033[?62ck", "k"},
    {"high_bytes_are_keys", "\xc3\xa9", "\xc3\xa9"},
    // Ctrl+F3 sends what a cursor position report at row 1 says: a key once
    // the two reports asked for have come, or the device attributes.
    {"cursor_reports", "\033[5;1R\033[5;32R\033[1;5R", "\033[1;5R"},
    {"cursor_report_after_device_attributes", "\033[?62c\033[1;5R", "\033[1;5R"},
};

class AnswerSorting : public ::testing::TestWithParam<Sorting> {};

TEST_P(AnswerSorting, KeysComeOutByteForByteAndAnswersNever) {
    AnswerParser parser;
    std::string keys;
    parser.Feed(GetParam().input, keys);
    EXPECT_EQ(keys, GetParam().keys);
}

// Cut anywhere, the same input gives the same keys: a terminal's answer
// may arrive in pieces.
TEST_P(AnswerSorting, ArrivingByteByByteChangesNothing) {
    AnswerParser parser;
    std::string keys;
    for (char byte : GetParam().input) parser.Feed(std::string_view(&byte, 1), keys);
    EXPECT_EQ(keys, GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(Inputs, AnswerSorting, ::testing::ValuesIn(kSortings),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(AnswerParser, TakesTheAnswersApart) {
    AnswerParser parser;
    std::string keys;
    parser.Feed("\033[15;1R\033_Gi=31;OK\033\\\033[?2;0;1000;600S\033[4;316;484t\033[6;13;6t\033[16;3R"
                "\033[?62;4;22c",
                keys);
    const tty::Answers& answers = parser.answers();
    EXPECT_TRUE(answers.kitty_graphics);
    EXPECT_TRUE(answers.sixel);
    EXPECT_TRUE(answers.device_attributes);
    EXPECT_EQ(answers.sixel_width, 1000);
    EXPECT_EQ(answers.sixel_height, 600);
    EXPECT_EQ(answers.text_area_width, 484);
    EXPECT_EQ(answers.text_area_height, 316);
    EXPECT_EQ(answers.cell_width, 6);
    EXPECT_EQ(answers.cell_height, 13);
    EXPECT_EQ(answers.cursor_before, (tty::CursorPosition{15, 1}));
    EXPECT_EQ(answers.cursor_after, (tty::CursorPosition{16, 3}));
}

struct Graphics {
    const char* name;
    const char* answers;
    bool kitty;
    bool sixel;
};

const Graphics kGraphics[] = {
    {"tmux", "\033[?1;2c", false, false},
    {"xterm_vt340", "\033[?63;1;2;4;6;9;15;22c", false, true},
    {"sixel_as_first_parameter_is_the_class", "\033[?4;2c", false, false},
    {"kitty", "\033_Gi=31;OK\033\\\033[?62;c", true, false},
    {"graphics_error", "\033_Gi=31;ENOTSUPPORTED:no\033\\\033[?62;c", false, false},
    {"another_image_id", "\033_Gi=7;OK\033\\\033[?62;c", false, false},
};

class GraphicsAnswers : public ::testing::TestWithParam<Graphics> {};

TEST_P(GraphicsAnswers, SayWhichProtocolWorks) {
    AnswerParser parser;
    std::string keys;
    parser.Feed(GetParam().answers, keys);
    EXPECT_TRUE(parser.answers().device_attributes);
    EXPECT_EQ(parser.answers().kitty_graphics, GetParam().kitty);
    EXPECT_EQ(parser.answers().sixel, GetParam().sixel);
    EXPECT_EQ(keys, "");
}

INSTANTIATE_TEST_SUITE_P(Terminals, GraphicsAnswers, ::testing::ValuesIn(kGraphics),
                         [](const auto& test) { return std::string(test.param.name); });

// Escape alone, or Alt with [, P or _, stays pending until nothing follows.
TEST(AnswerParser, ALoneEscapeIsAKeyOnceFlushed) {
    for (std::string prefix : {"\033", "\033[", "\033P", "\033_", "\033O"}) {
        AnswerParser parser;
        std::string keys;
        parser.Feed(prefix, keys);
        EXPECT_TRUE(parser.PendingCouldBeKey()) << prefix.substr(1);
        parser.FlushPendingKey(keys);
        EXPECT_EQ(keys, prefix);
        parser.Feed("k", keys);
        EXPECT_EQ(keys, prefix + "k");
    }
}

TEST(AnswerParser, AnAnswerUnderWayIsNoKey) {
    AnswerParser parser;
    std::string keys;
    parser.Feed("\033[?62;4", keys);
    EXPECT_FALSE(parser.PendingCouldBeKey());
    parser.FlushPendingKey(keys);
    parser.Feed("c", keys);
    EXPECT_EQ(keys, "");
    EXPECT_TRUE(parser.answers().sixel);
}

}  // namespace

// What a terminal printed of the questions, erased: played on a screen full
// of text, with the cursor where a shell leaves it, `printed` characters
// printed from there. A terminal reports the last column for the cursor
// after a character written there as well as before.
struct Printed {
    const char* name;
    int row, column;  // where the cursor was
    int printed;
};

class ErasingPrintedQuestions : public ::testing::TestWithParam<Printed> {};

TEST_P(ErasingPrintedQuestions, LeavesOnlyTheTextThatWasThere) {
    constexpr int kRows = 24, kColumns = 80;
    const Printed& printed = GetParam();
    test_support::ScreenModel screen(kRows, kColumns);
    screen.FillWithText(printed.row, printed.column);
    test_support::ScreenModel found = screen;
    screen.Feed("\033[6n" + std::string(static_cast<std::size_t>(printed.printed), '#') + "\033[6n");
    tty::AnswerParser parser;
    std::string keys;
    parser.Feed(screen.TakeReplies(), keys);
    const tty::Answers& answers = parser.answers();
    screen.Feed(tty::ErasePrinted(answers.cursor_before, answers.cursor_after, kColumns, 64));
    // The screen as found, but blank where the terminal printed (and
    // scrolled as far as printing made it scroll): what was there is gone.
    const int scrolled = std::max(0, (printed.column - 1 + printed.printed) / kColumns - (kRows - printed.row));
    found.Feed(std::string(static_cast<std::size_t>(printed.printed), ' '));
    EXPECT_EQ(screen.normal_screen(), found.normal_screen());
    EXPECT_EQ(screen.cursor_row(), std::max(printed.row - scrolled, 1));
    EXPECT_EQ(screen.cursor_column(), printed.row - scrolled >= 1 ? printed.column : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Places, ErasingPrintedQuestions,
    ::testing::Values(Printed{"nothing", 8, 1, 0}, Printed{"within_a_row", 8, 1, 31},
                      Printed{"to_the_last_column", 8, 50, 31}, Printed{"short_of_the_last_column", 8, 50, 30}, Printed{"wrapping", 8, 60, 31},
                      Printed{"over_three_rows", 8, 70, 64}, Printed{"scrolling_on_the_last_row", 24, 70, 31},
                      Printed{"scrolling_two_rows", 23, 60, 64}),
    [](const auto& test) { return std::string(test.param.name); });

// Reports that cannot be of what was printed erase nothing: more cells
// than the questions have, or no second report.
TEST(ErasePrinted, TrustsOnlyReportsThatFit) {
    EXPECT_EQ(tty::ErasePrinted({8, 1}, {10, 1}, 80, 64), "");
    EXPECT_EQ(tty::ErasePrinted({8, 1}, {}, 80, 64), "");
    EXPECT_EQ(tty::ErasePrinted({8, 1}, {8, 20}, 0, 64), "");
}

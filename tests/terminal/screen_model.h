// The screen of the terminal a fake terminal plays: enough of a terminal's
// text screen to see what the program leaves on it. It keeps the normal
// screen's text and cursor, switches to an alternate screen and back, moves
// the cursor and erases as told, answers the cursor position question and
// takes strings (APC, DCS) the way the kind of terminal it plays does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class ScreenModel {
public:
    // What the terminal does with an application program command (ESC _).
    enum class Apc {
        ignored,  // knows it: a graphics terminal, or one that drops it
        printed,  // does not know ESC _ and prints what follows as text (the Linux console)
        title,    // takes it as a title (tmux 3.3, GNU screen)
    };

    ScreenModel(int rows, int columns, Apc apc = Apc::ignored);
    void set_apc(Apc apc) { apc_ = apc; }

    // Fills the normal screen with numbered lines of text and puts the
    // cursor at `cursor_row`, `cursor_column` (1-based), above some of them,
    // with nothing after it on its row.
    void FillWithText(int cursor_row, int cursor_column = 1);

    // The program's output, in order. The answers to cursor position
    // questions it asked pile up for TakeReplies().
    void Feed(std::string_view bytes);
    std::string TakeReplies();

    const std::vector<std::string>& normal_screen() const { return normal_; }
    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }
    bool on_alternate_screen() const { return alternate_; }
    const std::string& title() const { return title_; }

private:
    enum class State { ground, escape, control, string, string_escape };

    void TakeGround(char byte);
    void TakeEscape(char byte);
    void TakeControl(char byte);
    void Perform(char final_byte);
    void Print(char byte);
    void Erase(int row, int from, int to);  // 1-based columns, inclusive
    void SwitchScreen(bool alternate);
    std::vector<std::string>& Lines() { return alternate_ ? alternate_lines_ : normal_; }
    int Parameter(std::size_t index, int otherwise) const;

    int rows_;
    int columns_;
    Apc apc_;
    std::vector<std::string> normal_;
    std::vector<std::string> alternate_lines_;
    bool alternate_ = false;
    int row_ = 1;  // 1-based
    int column_ = 1;
    int saved_row_ = 1;
    int saved_column_ = 1;
    State state_ = State::ground;
    std::string sequence_;  // parameters of a control sequence
    bool string_printed_ = false;
    std::string string_;  // an APC string, for the title
    std::string title_;
    std::string replies_;
};

}  // namespace test_support

/*
 * Plays the screen side of a terminal: it parses a byte stream and keeps the text, cursor and
 * replies that result. Feed sends each byte to the handler for the current parser state. Plain
 * bytes end in Print, escape sequences in TakeEscape, and control sequences are gathered by
 * TakeControl until Perform carries them out. Rows and columns count from 1 in the cursor and from
 * 0 in the stored lines. Cursor and parser state are shared by the normal and alternate screens.
 */
#include "screen_model.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace test_support {

// Members are initialised in the order the class declares them, so normal_ has to be declared
// before alternate_lines_, which copies it.
ScreenModel::ScreenModel(int rows, int columns, Apc apc)
    : rows_(rows),
      columns_(columns),
      apc_(apc),
      normal_(static_cast<std::size_t>(rows), std::string(static_cast<std::size_t>(columns), ' ')),
      alternate_lines_(normal_) {}

// Writes into normal_ directly instead of through Feed, so neither the parser state nor the
// replies change. Numbered lines show up any row that moved.
void ScreenModel::FillWithText(int cursor_row, int cursor_column) {
    for (int row = 0; row < rows_; ++row) {
        const std::string text = "line " + std::to_string(row + 1) + " of the text that was on the screen";
        normal_[static_cast<std::size_t>(row)].replace(0, std::min<std::size_t>(text.size(), columns_), text);
    }
    row_ = cursor_row;
    column_ = cursor_column;
    Erase(row_, column_, columns_);  // where a shell leaves the cursor: nothing after it
}

// Empties the buffer as it hands it over, so each reply is returned once.
std::string ScreenModel::TakeReplies() { return std::exchange(replies_, {}); }

// The parser state lives in members, so a sequence may be split at any byte between two calls.
void ScreenModel::Feed(std::string_view bytes) {
    for (char byte : bytes) {
        switch (state_) {
            case State::ground:
                TakeGround(byte);
                break;
            case State::escape:
                TakeEscape(byte);
                break;
            case State::control:
                TakeControl(byte);
                break;
            case State::string:
                if (byte == '\033') {
                    state_ = State::string_escape;
                } else if (byte == '\a' && !string_printed_) {
                    state_ = State::ground;  // BEL ends an operating system command
                } else if (string_printed_) {
                    TakeGround(byte);
                } else {
                    string_ += byte;
                }
                break;
            case State::string_escape:
                // Only a string ended by ESC gets here; one ended by BEL leaves title_ alone. The
                // leading '_' that TakeEscape stored marks an APC and is cut off.
                if (apc_ == Apc::title && !string_.empty() && string_[0] == '_') title_ = string_.substr(1);
                state_ = State::ground;
                if (byte != '\\') TakeEscape(byte);  // cut short: a new sequence
                break;
        }
    }
}

void ScreenModel::TakeGround(char byte) {
    switch (byte) {
        case '\033':
            state_ = State::escape;
            return;
        case '\r':
            column_ = 1;
            return;
        case '\n':
            // On the last row the text scrolls up and the cursor row stays. The column is kept in
            // both cases, as only a carriage return resets it.
            if (row_ == rows_) {
                Lines().erase(Lines().begin());
                Lines().emplace_back(static_cast<std::size_t>(columns_), ' ');
            } else {
                ++row_;
            }
            return;
        case '\b':
            column_ = std::max(column_ - 1, 1);
            return;
        default:
            // Without the cast, bytes from 0x80 up would be negative where char is signed, and be
            // dropped.
            if (static_cast<unsigned char>(byte) >= 0x20) Print(byte);
    }
}

void ScreenModel::TakeEscape(char byte) {
    // Set first, so that two-byte sequences are finished here; the cases that open a longer one
    // overwrite it.
    state_ = State::ground;
    switch (byte) {
        case '[':
            sequence_.clear();
            state_ = State::control;
            return;
        case '_':
            // A terminal that does not know the APC drops the ESC _ and
            // prints the rest as text, up to the ST, which it drops too.
            string_printed_ = apc_ == Apc::printed;
            string_ = "_";
            state_ = State::string;
            return;
        case 'P':
        case ']':
        case '^':
        case 'X':
            string_printed_ = false;
            string_ = std::string(1, byte);
            state_ = State::string;
            return;
        case '7':
            // SwitchScreen uses the same saved position, so an ESC 7 on the alternate screen
            // changes where leaving it puts the cursor.
            saved_row_ = row_;
            saved_column_ = column_;
            return;
        case '8':
            row_ = saved_row_;
            column_ = saved_column_;
            return;
        default:
            return;  // ST outside a string, or one this terminal does not know
    }
}

void ScreenModel::TakeControl(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    if (value >= 0x40 && value <= 0x7e) {
        state_ = State::ground;
        Perform(byte);
    } else {
        sequence_ += byte;
    }
}

// Index counts from 0 and a leading marker is skipped: "?1049" gives 1049 for index 0. With
// "12;40" index 1 gives 40; with ";40" index 0 is empty and gives the default. An explicit 0 is
// returned as 0, so callers clamp it.
int ScreenModel::Parameter(std::size_t index, int otherwise) const {
    std::size_t start = sequence_.find_first_not_of("<=>?");
    if (start == std::string::npos) return otherwise;
    for (std::size_t i = 0; i < index; ++i) {
        start = sequence_.find(';', start);
        if (start == std::string::npos) return otherwise;
        ++start;
    }
    if (start >= sequence_.size() || sequence_[start] == ';') return otherwise;
    return std::atoi(sequence_.c_str() + start);
}

void ScreenModel::Perform(char final_byte) {
    const bool marked = !sequence_.empty() && sequence_[0] == '?';
    switch (final_byte) {
        case 'H':
        case 'f':
            row_ = std::clamp(Parameter(0, 1), 1, rows_);
            column_ = std::clamp(Parameter(1, 1), 1, columns_);
            return;
        case 'J': {
            const int how = Parameter(0, 0);
            if (how == 0) {
                Erase(row_, column_, columns_);
                for (int row = row_ + 1; row <= rows_; ++row) Erase(row, 1, columns_);
            } else if (how == 1) {
                for (int row = 1; row < row_; ++row) Erase(row, 1, columns_);
                Erase(row_, 1, column_);
            } else {
                for (int row = 1; row <= rows_; ++row) Erase(row, 1, columns_);
            }
            return;
        }
        case 'K': {
            const int how = Parameter(0, 0);
            Erase(row_, how == 0 ? column_ : 1, how == 1 ? column_ : columns_);
            return;
        }
        case 'X':
            // The cursor's own cell counts, hence the minus 1: 3 cells from column 5 are 5 to 7.
            Erase(row_, column_, column_ + std::max(Parameter(0, 1), 1) - 1);
            return;
        case 'n':
            // The column is capped because after a full line column_ is one past the edge.
            if (!marked && Parameter(0, 0) == 6)
                replies_ += "\033[" + std::to_string(row_) + ";" + std::to_string(std::min(column_, columns_)) + "R";
            return;
        case 'h':
        case 'l':
            if (marked && Parameter(0, 0) == 1049) SwitchScreen(final_byte == 'h');
            return;
        default:
            return;
    }
}

// Wrapping waits for the next character: on 80 columns the 80th leaves column_ at 81, and the 81st
// wraps first. So filling the last row's last cell does not scroll.
void ScreenModel::Print(char byte) {
    if (column_ > columns_) {  // the last column was written: wrap now
        column_ = 1;
        TakeGround('\n');
    }
    Lines()[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] = byte;
    ++column_;
}

// Both ends are inclusive and clipped to the line; a start past the last column erases nothing.
void ScreenModel::Erase(int row, int from, int to) {
    if (row < 1 || row > rows_) return;
    from = std::max(from, 1);
    to = std::min(to, columns_);
    for (int column = from; column <= to; ++column)
        Lines()[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = ' ';
}

void ScreenModel::SwitchScreen(bool alternate) {
    // A repeated switch must do nothing, or a second entry would blank the alternate screen and
    // overwrite the saved cursor.
    if (alternate == alternate_) return;
    if (alternate) {
        saved_row_ = row_;
        saved_column_ = column_;
        alternate_lines_.assign(static_cast<std::size_t>(rows_), std::string(static_cast<std::size_t>(columns_), ' '));
    } else {
        row_ = saved_row_;
        column_ = saved_column_;
    }
    alternate_ = alternate;
}

}  // namespace test_support

// Sorting the bytes a terminal sends into keys and answers to queries.
//
// A terminal's input mixes what the user types with what the terminal
// answers to the program's questions. Every byte goes through one parser:
// an answer is taken apart and remembered, everything else is a key and
// passed on byte for byte, in order. The parser is a pure state machine over
// a fixed buffer, so any byte string at all (cut, overlong, garbage) only
// moves it between its states.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tty {

// A cursor position report: 1-based, 0 when not answered.
struct CursorPosition {
    int row = 0;
    int column = 0;
    bool operator==(const CursorPosition&) const = default;
};

// What the terminal said about itself. Sizes are in pixels, 0 when not
// answered.
struct Answers {
    bool device_attributes = false;  // primary device attributes: answered last
    bool sixel = false;              // ... and they list sixel graphics (4)
    bool kitty_graphics = false;     // the graphics query (id 31) came back OK
    int sixel_width = 0;             // the sixel graphics geometry
    int sixel_height = 0;
    int text_area_width = 0;  // CSI 14 t
    int text_area_height = 0;
    int cell_width = 0;  // CSI 16 t
    int cell_height = 0;
    // Where the cursor was (CSI 6 n), asked before the other questions and
    // after them: a terminal that knows none of them may have printed them.
    CursorPosition cursor_before;
    CursorPosition cursor_after;
    bool operator==(const Answers&) const = default;
};

// The image id the graphics query asks about; its answer names it again.
inline constexpr int kQueryImageId = 31;

class AnswerParser {
public:
    // Takes bytes from the terminal; the keys among them are appended to
    // `keys`.
    void Feed(std::string_view bytes, std::string& keys);

    // True while the sequence begun so far is no more than a key could send
    // on its own: Escape, or Alt with a key (ESC and one byte). When nothing
    // follows it for a while it is that key.
    bool PendingCouldBeKey() const;
    // Hands such a pending sequence over as keys.
    void FlushPendingKey(std::string& keys);

    const Answers& answers() const { return answers_; }
    // Questions are asked again: forgets that primary device attributes and
    // the cursor's positions came, to wait for them again.
    void StartQuestions() {
        answers_.device_attributes = false;
        answers_.cursor_before = answers_.cursor_after = {};
    }

private:
    enum class State {
        ground,
        escape,         // after ESC
        single_shift,   // after ESC O: one more byte makes a key
        control,        // a control sequence, ESC [ ...
        skip_control,   // an overlong control sequence, dropped up to its end
        string,         // ESC _, ESC P, ESC ], ESC ^, ESC X ... up to ST
        string_escape,  // ESC inside a string: ST if a backslash follows
    };

    // A control sequence or string longer than this is no answer we asked
    // for; it is dropped.
    static constexpr std::size_t kMaxSequence = 256;

    void Take(char byte, std::string& keys);
    void TakeInEscape(char byte, std::string& keys);
    void TakeInControl(char byte, std::string& keys);
    void TakeInString(char byte, std::string& keys);
    void TakeInStringEscape(char byte, std::string& keys);
    void Append(char byte);
    void Start(State state, char byte);
    // The sequence ended unfinished: keys if a key could have sent it.
    void CutShort(std::string& keys);
    void FinishControl(char final_byte, std::string& keys);
    void FinishString();
    std::string_view Pending() const { return {pending_.data(), length_}; }

    State state_ = State::ground;
    std::array<char, kMaxSequence> pending_{};
    std::size_t length_ = 0;
    Answers answers_;
};

}  // namespace tty

#include "answer_parser.h"

namespace tty {
namespace {

constexpr char kEscape = '\x1b';
constexpr char kBell = '\x07';
constexpr char kCancel = '\x18';      // CAN: aborts a sequence (ECMA-48 8.3.6)
constexpr char kSubstitute = '\x1a';  // SUB: likewise

bool IsFinal(unsigned char byte) { return byte >= 0x40 && byte <= 0x7e; }
bool IsParameterOrIntermediate(unsigned char byte) { return byte >= 0x20 && byte <= 0x3f; }
// '<' to '?' open a control sequence's parameters as private ones; keyboards
// send none (a mouse report would, and is no key either).
bool IsPrivateMarker(char byte) { return byte >= '<' && byte <= '?'; }
bool StartsString(char byte) {
    return byte == '_' || byte == 'P' || byte == ']' || byte == '^' || byte == 'X';
}

// Up to eight numeric parameters of "1;2;3", each saturated at 99999.
struct Parameters {
    int values[8] = {};
    int count = 0;
};

Parameters ParseParameters(std::string_view text) {
    Parameters parameters;
    int value = 0;
    bool any = false;
    for (char byte : text) {
        if (byte >= '0' && byte <= '9') {
            value = value >= 10000 ? 99999 : value * 10 + (byte - '0');
            any = true;
        } else if (byte == ';') {
            if (parameters.count < 8) parameters.values[parameters.count++] = value;
            value = 0;
            any = true;
        }
    }
    if (any && parameters.count < 8) parameters.values[parameters.count++] = value;
    return parameters;
}

// The primary device attributes list the terminal's features; 4 is sixel.
void TakeDeviceAttributes(const Parameters& parameters, Answers& answers) {
    answers.device_attributes = true;
    for (int i = 1; i < parameters.count; ++i)
        if (parameters.values[i] == 4) answers.sixel = true;
}

// CSI ? 2 ; 0 ; width ; height S: the sixel geometry was read.
void TakeGraphicsAttributes(const Parameters& parameters, Answers& answers) {
    if (parameters.count >= 4 && parameters.values[0] == 2 && parameters.values[1] == 0) {
        answers.sixel_width = parameters.values[2];
        answers.sixel_height = parameters.values[3];
    }
}

// CSI 4 ; height ; width t and CSI 6 ; height ; width t: the text area's
// and a cell's size in pixels.
void TakeWindowReport(const Parameters& parameters, Answers& answers) {
    if (parameters.count < 3) return;
    if (parameters.values[0] == 4) {
        answers.text_area_height = parameters.values[1];
        answers.text_area_width = parameters.values[2];
    } else if (parameters.values[0] == 6) {
        answers.cell_height = parameters.values[1];
        answers.cell_width = parameters.values[2];
    }
}

// CSI row ; column R answers CSI 6 n. A key sends the same with row 1
// (F3 with modifiers), so a report counts only while one is awaited: the
// two asked around the questions, before their device attributes.
bool TakeCursorReport(const Parameters& parameters, Answers& answers) {
    if (answers.device_attributes || parameters.count != 2 || parameters.values[0] < 1 || parameters.values[1] < 1)
        return false;
    CursorPosition& report = answers.cursor_before.row == 0 ? answers.cursor_before : answers.cursor_after;
    if (report.row != 0) return false;
    report = {parameters.values[0], parameters.values[1]};
    return true;
}

// The graphics protocol's answer, "G" keys ";" message, for our query.
void TakeGraphicsAnswer(std::string_view body, Answers& answers) {
    std::size_t semicolon = body.find(';');
    if (body.empty() || body[0] != 'G' || semicolon == std::string_view::npos) return;
    std::string_view keys = body.substr(1, semicolon - 1);
    std::string_view message = body.substr(semicolon + 1);
    const std::string id = "i=" + std::to_string(kQueryImageId);
    bool ours = false;
    for (std::size_t start = 0; start <= keys.size();) {
        std::size_t comma = keys.find(',', start);
        if (comma == std::string_view::npos) comma = keys.size();
        if (keys.substr(start, comma - start) == id) ours = true;
        start = comma + 1;
    }
    if (ours && message == "OK") answers.kitty_graphics = true;
}

}  // namespace

void AnswerParser::Feed(std::string_view bytes, std::string& keys) {
    for (char byte : bytes) Take(byte, keys);
}

bool AnswerParser::PendingCouldBeKey() const {
    switch (state_) {
        case State::escape:
        case State::single_shift:
            return true;
        case State::control:
        case State::string:
            return length_ == 2;
        default:
            return false;
    }
}

void AnswerParser::FlushPendingKey(std::string& keys) {
    if (!PendingCouldBeKey()) return;
    keys.append(Pending());
    length_ = 0;
    state_ = State::ground;
}

void AnswerParser::Take(char byte, std::string& keys) {
    switch (state_) {
        case State::ground:
            if (byte == kEscape)
                Start(State::escape, byte);
            else
                keys.push_back(byte);
            return;
        case State::escape:
            return TakeInEscape(byte, keys);
        case State::single_shift:
            if (byte == kEscape) {
                keys.append(Pending());
                return Start(State::escape, byte);
            }
            keys.append(Pending());
            keys.push_back(byte);
            state_ = State::ground;
            return;
        case State::control:
            return TakeInControl(byte, keys);
        case State::skip_control:
            if (byte == kEscape) return Start(State::escape, byte);
            if (IsFinal(static_cast<unsigned char>(byte)) || byte == kCancel || byte == kSubstitute)
                state_ = State::ground;
            return;
        case State::string:
            return TakeInString(byte, keys);
        case State::string_escape:
            return TakeInStringEscape(byte, keys);
    }
}

void AnswerParser::Start(State state, char byte) {
    state_ = state;
    length_ = 0;
    Append(byte);
}

void AnswerParser::Append(char byte) {
    if (length_ < pending_.size()) pending_[length_++] = byte;
}

void AnswerParser::TakeInEscape(char byte, std::string& keys) {
    if (byte == kEscape) {  // the first ESC was the Escape key
        keys.push_back(kEscape);
        return;
    }
    Append(byte);
    if (byte == '[') {
        state_ = State::control;
    } else if (byte == 'O') {
        state_ = State::single_shift;
    } else if (StartsString(byte)) {
        state_ = State::string;
    } else {  // Alt with a key
        keys.append(Pending());
        state_ = State::ground;
    }
}

void AnswerParser::TakeInControl(char byte, std::string& keys) {
    const auto value = static_cast<unsigned char>(byte);
    if (IsFinal(value)) return FinishControl(byte, keys);
    if (IsParameterOrIntermediate(value)) {
        if (length_ == pending_.size())
            state_ = State::skip_control;
        else
            Append(byte);
        return;
    }
    if (value < 0x20 && byte != kEscape && byte != kCancel && byte != kSubstitute)
        return;  // a stray control inside: not part of the sequence, dropped
    CutShort(keys);
    if (byte == kEscape) Start(State::escape, byte);
    else if (value >= 0x80) keys.push_back(byte);
}

void AnswerParser::FinishControl(char final_byte, std::string& keys) {
    state_ = State::ground;
    std::string_view body = Pending().substr(2);
    const bool marked = !body.empty() && IsPrivateMarker(body[0]);
    if (!marked && final_byte == 'R' && TakeCursorReport(ParseParameters(body), answers_)) return;
    if (!marked && final_byte != 't') {  // a key: cursor, function and edit keys
        keys.append(Pending());
        keys.push_back(final_byte);
        return;
    }
    const Parameters parameters = ParseParameters(marked ? body.substr(1) : body);
    const char marker = marked ? body[0] : '\0';
    if (marker == '?' && final_byte == 'c') TakeDeviceAttributes(parameters, answers_);
    if (marker == '?' && final_byte == 'S') TakeGraphicsAttributes(parameters, answers_);
    if (!marked && final_byte == 't') TakeWindowReport(parameters, answers_);
}

void AnswerParser::TakeInString(char byte, std::string& keys) {
    if (byte == kEscape) {
        state_ = State::string_escape;
        return;
    }
    // BEL ends an operating system command as ST does (xterm's form).
    if (byte == kBell && length_ >= 2 && pending_[1] == ']') return FinishString();
    if (byte == kCancel || byte == kSubstitute) {
        CutShort(keys);
        return;
    }
    Append(byte);
}

void AnswerParser::TakeInStringEscape(char byte, std::string& keys) {
    if (byte == '\\') return FinishString();
    // ESC and anything else: the string was cut short, a new sequence begins.
    state_ = State::string;
    CutShort(keys);
    Start(State::escape, kEscape);
    Take(byte, keys);
}

void AnswerParser::CutShort(std::string& keys) {
    if (PendingCouldBeKey()) keys.append(Pending());
    length_ = 0;
    state_ = State::ground;
}

void AnswerParser::FinishString() {
    state_ = State::ground;
    // An overlong string filled the buffer: not an answer we asked for.
    if (length_ == pending_.size()) return;
    if (pending_[1] == '_') TakeGraphicsAnswer(Pending().substr(2), answers_);
}

}  // namespace tty

// The canvas on the terminal's screen. Detection asks the terminal
// everything in one write (tty::Ask) and keeps what it learns in one
// description; the window thread then holds the terminal's alternate screen
// and shows the picture there again whenever the canvas changes, the
// terminal is resized (SIGWINCH) or the program is continued after Ctrl+Z
// (the console library's SIGCONT handler calls tty::ScreenChanged). Leaving
// the screen is tty::LeaveScreen, which every way out reaches.
#include "terminal_window.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <thread>

#include "picture_encoding.h"
#include "picture_fit.h"
#include "tty.h"
#include "window_thread.h"

namespace graph {
namespace {

enum class Protocol { kitty, sixel };

// What detection learnt of the terminal; the rest of the backend reads it.
struct TerminalDescription {
    Protocol protocol = Protocol::sixel;
    // For terminals whose TIOCGWINSZ has no pixel size: a cell's size as
    // their answers give it, 0 when unknown.
    double cell_width = 0;
    double cell_height = 0;
};

// Image ids are shared by every program in a kitty window, and leaving
// deletes ours: one no other program is likely to use ("lory").
constexpr int kImageId = 0x6c6f7279;
// A terminal that answers nothing (a bare pseudo-terminal, a serial line)
// costs no more than this.
constexpr std::chrono::milliseconds kAnswerLimit{1000};
// A terminal that takes no picture for this long (stopped by Ctrl+S) does
// not hold up the exit any longer.
constexpr std::chrono::milliseconds kShowingBound{5000};

// The questions, in one write (tty::Ask adds the cursor's position around
// them and the primary device attributes last): the graphics protocol query
// (an image id of our own, answered OK where the protocol works), the sixel
// geometry, and the text area's and a cell's pixel size.
static_assert(tty::kQueryImageId == 31, "the graphics query below names image 31");
constexpr std::string_view kGraphicsQuery = "\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\";
constexpr std::string_view kSizeQuestions =
    "\033[?2;1;0S"
    "\033[14t"
    "\033[16t";

// A terminal multiplexer takes an APC string as the title of its pane
// (tmux 3.3) or its window (GNU screen, which Debian's configuration shows
// in the outer terminal's title), and keeps it after the program is gone:
// inside one the graphics query is not asked. Its name is in TERM, which
// SSH passes on where the variables the multiplexer sets itself are lost.
// Sixel pictures go through where it says they do (tmux 3.4 and later).
bool InsideMultiplexer() {
    const char* term = std::getenv("TERM");
    const std::string_view name = term ? term : "";
    return name.starts_with("screen") || name.starts_with("tmux") || std::getenv("TMUX") || std::getenv("STY");
}

std::string Questions() {
    std::string questions;
    if (!InsideMultiplexer()) questions += kGraphicsQuery;
    return questions += kSizeQuestions;
}

// The alternate screen (its own text, the normal screen's kept), the
// cursor hidden, and the reverse on the way out.
constexpr std::string_view kEnter = "\033[?1049h\033[?25l\033[H\033[2J";
constexpr std::string_view kLeave = "\033[?25h\033[?1049l";

struct winsize CurrentWindowSize() {
    struct winsize size {};
    if (ioctl(STDIN_FILENO, TIOCGWINSZ, &size) != 0) return {};
    return size;
}

// The least of the text area's sizes that the answers give, or 0.
int LeastSize(std::initializer_list<int> sizes) {
    int least = 0;
    for (int size : sizes)
        if (size > 0 && (least == 0 || size < least)) least = size;
    return least;
}

// A cell's size from the answers, for when TIOCGWINSZ gives no pixels.
// Each answer gives the text area's size another way, and some terminals
// round a cell's size to whole pixels (9.63 reported as 10): the least
// of them is the one the picture fits in.
TerminalDescription Describe(const tty::Answers& answers) {
    TerminalDescription description;
    description.protocol = answers.kitty_graphics ? Protocol::kitty : Protocol::sixel;
    const struct winsize size = CurrentWindowSize();
    const int columns = size.ws_col;
    const int rows = size.ws_row;
    if (columns <= 0 || rows <= 0) return description;
    const int width = LeastSize({answers.cell_width * columns, answers.text_area_width, answers.sixel_width});
    const int height = LeastSize({answers.cell_height * rows, answers.text_area_height, answers.sixel_height});
    if (width > 0 && height > 0) {
        description.cell_width = static_cast<double>(width) / columns;
        description.cell_height = static_cast<double>(height) / rows;
    }
    return description;
}

// TIOCGWINSZ's pixel size counts the terminal's inner border too; whole
// cells of it are what text, and a picture, can use.
TerminalSize CurrentSize(const TerminalDescription& description) {
    const struct winsize size = CurrentWindowSize();
    TerminalSize current{size.ws_col, size.ws_row, description.cell_width, description.cell_height};
    if (size.ws_col > 0 && size.ws_row > 0 && size.ws_xpixel > 0 && size.ws_ypixel > 0) {
        current.cell_width = size.ws_xpixel / size.ws_col;  // whole pixels: the rest is border
        current.cell_height = size.ws_ypixel / size.ws_row;
    }
    return current;
}

void OnWindowSizeChange(int) { tty::ScreenChanged(); }

void WatchWindowSize() {
    struct sigaction action {};
    action.sa_handler = OnWindowSizeChange;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, nullptr);
}

class TerminalWindow final : public Window {
public:
    TerminalWindow(Canvas& canvas, const TerminalDescription& description)
        : canvas_(canvas), description_(description) {}

    ~TerminalWindow() override {
        StopWindowThread(thread_, stopping_, wake_);
        tty::SetScreenWake(-1);
        tty::LeaveScreen(tty::Leave::closed);
    }

    // Holds the screen and starts the thread that shows the canvas on it.
    bool Start() {
        if (!wake_.valid() || !tty::HoldScreen(kEnter, Leave())) return false;
        tty::SetScreenWake(wake_.fd());
        WatchWindowSize();
        thread_ = StartWithSignalsBlocked([this] { Run(); });
        wake_.Request();
        return true;
    }

    void Invalidate() override { wake_.Request(); }

    // The picture is written whole before the exit leaves the screen.
    void PrepareForExit() override { exit_rounds_.Await(wake_, kShowingBound); }

private:
    std::string Leave() const {
        std::string leave(kLeave);
        if (description_.protocol == Protocol::kitty) leave.insert(0, DeleteKittyImage(kImageId));
        return leave;
    }

    void Run() {
        ServeRounds(wake_, stopping_, exit_rounds_, [this] { Show(); });
    }

    // Shows the whole canvas at the top-left of the screen, scaled down as
    // far as it must be to fit.
    void Show() {
        if (!tty::ResumeScreen()) return;  // continued in the background: wait for fg
        tty::WriteToScreen(EncodeCanvas());
    }

    // Straight from the surface, under the canvas lock: a copy to encode
    // outside it would be a whole surface's pages more to touch (1-2 ms of
    // page faults), for a lock held a little shorter. Drawing calls wait
    // meanwhile, but only after drawing has paused (AwaitDrawingPause).
    std::string EncodeCanvas() {
        const TerminalSize size = CurrentSize(description_);
        std::lock_guard<std::mutex> hold(canvas_.lock);
        canvas_.dirty = Rect{};
        const DrawnRows rows(canvas_.surface, canvas_.drawn);
        const int factor = FittingFactor(rows.width(), rows.height(), PictureArea(size));
        if (factor == 1) return Picture(rows);
        const Surface scaled = ScaleDown(rows, factor);
        return Picture(DrawnRows(scaled, scaled.bounds()));
    }

    // The bytes that clear the screen and show `shown` at its top-left.
    std::string Picture(const DrawnRows& shown) const {
        std::string bytes = "\033[2J\033[H";
        if (description_.protocol == Protocol::kitty) {
            bytes.insert(0, DeleteKittyImage(kImageId));
            bytes += EncodeKitty(shown, kDefaultPalette, kImageId);
        } else {
            bytes += EncodeSixel(shown, kDefaultPalette);
        }
        return bytes;
    }

    Canvas& canvas_;
    const TerminalDescription description_;
    WakeUp wake_;
    std::atomic<bool> stopping_{false};
    ExitRounds exit_rounds_;
    std::thread thread_;
};

}  // namespace

WindowAttempt OpenTerminalWindow(Canvas& canvas) {
    WindowAttempt attempt;
    tty::Answers answers;
    if (!tty::Ask(Questions(), kAnswerLimit, answers)) return attempt;
    if (!answers.kitty_graphics && !answers.sixel) return attempt;
    attempt.reached = true;
    auto window = std::make_unique<TerminalWindow>(canvas, Describe(answers));
    if (!window->Start()) {
        std::fputs("Window creation failed\n", stderr);
        return attempt;
    }
    attempt.window = std::move(window);
    return attempt;
}

}  // namespace graph

// The canvas on the Linux console's screen. The window thread finds the
// display (console_display.h), holds the terminal's screen with a leaving
// action of its own (tty::HoldScreen), takes the terminal's switching over
// (virtual_terminal.h) and then paints what the drawing calls change
// straight into the buffer the screen shows, flushing each change.
//
// The terminal's switching and the job control of the console library
// meet here, all on the window thread: a switch away gives the display up
// and lets the switch go on; coming back takes it again and shows the
// picture at once. Every way out (the key, Ctrl+C, Ctrl+\, SIGTERM, SIGHUP,
// Ctrl+Z) reaches tty::LeaveScreen, whose action gives the console back;
// after Ctrl+Z, fg brings the thread here again to take it once more.
#include "console_window.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "console_display.h"
#include "console_picture.h"
#include "tty.h"
#include "virtual_terminal.h"
#include "window_thread.h"

namespace graph {
namespace {

// How long an exit waits for the picture to be on the screen.
constexpr std::chrono::milliseconds kExitWait{1000};

// Set by the leaving: the console must be entered again before it shows
// anything (after fg).
std::atomic<bool> console_left{false};

// Async-signal-safe, in reverse order of entering: the console's own
// picture, its KD mode, its switching.
void LeaveConsole(tty::Leave) {
    LeaveKmsDisplay();
    LeaveVirtualTerminal();
    console_left = true;
}

class ConsoleWindow final : public Window {
public:
    explicit ConsoleWindow(Canvas& canvas) : canvas_(canvas) {}

    ~ConsoleWindow() override {
        StopWindowThread(thread_, stopping_, wake_);
        tty::SetScreenWake(-1);
        tty::LeaveScreen(tty::Leave::closed);
    }

    // Starts the thread, which finds the display and shows the canvas on
    // it, and waits until it has.
    DisplaySearch Start() {
        if (!wake_.valid()) return DisplaySearch::none;
        thread_ = StartWithSignalsBlocked([this] { Run(); });
        std::unique_lock<std::mutex> hold(progress_lock_);
        progress_.wait(hold, [&] { return search_.has_value(); });
        return *search_;
    }

    void Invalidate() override { wake_.Request(); }

    // Lets the thread paint what was drawn before the process ends.
    void PrepareForExit() override { exit_rounds_.Await(wake_, kExitWait); }

private:
    // A framebuffer's screen is cleared before InitGraph returns.
    void Run() {
        const DisplaySearch search = Show();
        if (search == DisplaySearch::found && shown_) PaintChanges();
        {
            std::lock_guard<std::mutex> hold(progress_lock_);
            search_ = search;
        }
        progress_.notify_all();
        if (search == DisplaySearch::found) ServeRounds(wake_, stopping_, exit_rounds_, [this] { Update(); });
    }

    // The display found, held and, if our terminal is on the screen,
    // showing the (black) canvas.
    DisplaySearch Show() {
        DisplaySearch search;
        display_ = OpenKmsDisplay(search);
        if (search == DisplaySearch::none) display_ = OpenFramebufferDisplay(search);
        if (search != DisplaySearch::found) return search;
        const ScreenImage& image = display_->image();
        fit_ = *FitOnScreen(image.width, image.height);
        palette_ = PaletteIn(display_->format());
        tty::SetScreenWake(wake_.fd());
        console_left = false;
        if (!tty::HoldScreen("", "", LeaveConsole)) return DisplaySearch::refused;
        if (tcgetpgrp(STDIN_FILENO) != getpgrp()) {
            // Started in the background (lorry &): the screen is the
            // shell's until fg, as after Ctrl+Z.
            tty::LeaveScreen(tty::Leave::suspended);
            return DisplaySearch::found;
        }
        const tty::ScreenPiece piece;
        if (!piece.held() || !Enter()) return DisplaySearch::refused;
        return DisplaySearch::found;
    }

    // Whatever woke us: back after fg, a switch away or back, drawing.
    void Update() {
        if (!tty::ResumeScreen()) return;  // stopped in the background, or left for good
        {
            const tty::ScreenPiece piece;
            if (!piece.held()) return;
            if (console_left.exchange(false) && !Enter()) shown_ = false;
            if (ReleaseRequested()) Release();
            if (AcquireRequested()) Acquire();
        }
        if (shown_) PaintChanges();
    }

    // Takes the switching (and graphics mode for a framebuffer) and, if
    // our terminal is the one on the screen, the display. Within a piece.
    bool Enter() {
        shown_ = false;
        if (!EnterVirtualTerminal(display_->NeedsGraphicsMode())) return false;
        if (!VirtualTerminalShown()) {
            // Shown once the user switches here (the acquire signal).
            display_->GiveUp();
            return true;
        }
        return TakeDisplay();
    }

    bool TakeDisplay() {
        if (!display_->Take()) return false;
        shown_ = true;
        if (!display_->KeepsPicture()) repaint_all_ = true;
        return true;
    }

    // The user switches to another terminal: no more painting, the
    // display given up, the switch let through. Within a piece.
    void Release() {
        shown_ = false;
        display_->GiveUp();
        AllowRelease();
    }

    // Back on our terminal: the display taken again, or, if another
    // program has it now, the wait for the key goes on without a picture.
    void Acquire() {
        AcknowledgeAcquire();
        TakeDisplay();
    }

    // Paints what changed, row by row, each row under the canvas lock so
    // that drawing calls wait for one row at most, and each a piece of its
    // own so that leaving waits for no more. The lock is taken before the
    // piece begins: a leaving that interrupts a drawing call holding the
    // lock then finds no piece waiting for it. Cut short by leaving, the
    // whole picture is painted once the console is taken again.
    void PaintChanges() {
        Rect changed = TakeChanges();
        if (repaint_all_) {
            changed = canvas_.surface.bounds();
            if (!display_->KeepsPicture() && !Clear()) return;
            repaint_all_ = false;
        }
        if (changed.empty()) return;
        Rect painted;
        const int step = fit_.down > 1 ? kScreenHeight : 1;  // scaled down, the picture is made whole
        for (int y = changed.top; y <= changed.bottom; y += step) {
            std::lock_guard<std::mutex> hold(canvas_.lock);
            const tty::ScreenPiece piece;
            if (!piece.held()) {
                repaint_all_ = true;
                return;
            }
            painted = Union(painted, PaintOnScreen(canvas_.surface, {changed.left, y, changed.right, y},
                                                   canvas_.drawn, fit_, palette_, display_->image()));
        }
        const tty::ScreenPiece piece;
        if (piece.held()) display_->Flush(painted);
    }

    bool Clear() {
        const tty::ScreenPiece piece;
        if (!piece.held()) return false;
        ClearScreen(display_->image());
        return true;
    }

    Rect TakeChanges() {
        std::lock_guard<std::mutex> hold(canvas_.lock);
        const Rect changed = Intersection(canvas_.dirty, canvas_.surface.bounds());
        canvas_.dirty = Rect{};
        return changed;
    }

    Canvas& canvas_;
    std::unique_ptr<ConsoleDisplay> display_;
    ScreenFit fit_;
    PixelPalette palette_{};
    bool shown_ = false;        // the display is ours: paint
    bool repaint_all_ = false;  // the screen holds something else than the picture
    WakeUp wake_;
    std::atomic<bool> stopping_{false};
    // Whether the thread found the display, under progress_lock_.
    std::mutex progress_lock_;
    std::condition_variable progress_;
    std::optional<DisplaySearch> search_;
    ExitRounds exit_rounds_;
    std::thread thread_;
};

}  // namespace

bool StandardInputIsVirtualTerminal() { return OnVirtualTerminal(); }

WindowAttempt OpenConsoleWindow(Canvas& canvas) {
    WindowAttempt attempt;
    if (!OnVirtualTerminal()) return attempt;
    auto window = std::make_unique<ConsoleWindow>(canvas);
    const DisplaySearch search = window->Start();
    if (search == DisplaySearch::none || search == DisplaySearch::denied) return attempt;
    attempt.reached = true;
    if (search != DisplaySearch::found) {
        std::fputs("Window creation failed\n", stderr);
        return attempt;
    }
    attempt.window = std::move(window);
    return attempt;
}

}  // namespace graph

// What the window threads share: starting the thread with
// every signal blocked, waiting on descriptors, and the coalesced wake-up
// through which drawing calls tell the thread that the canvas changed.
#pragma once

#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace graph {

// poll() that resumes after EINTR with the time left; a negative timeout
// waits for ever. Returns what poll() returned last (0 on timeout).
int PollRetrying(pollfd* fds, nfds_t count, int timeout_ms);

// Starts a thread with every signal blocked, so that signal handlers of
// the program always run on its own threads. The new thread inherits the
// mask in force when it is created.
template <typename Body>
std::thread StartWithSignalsBlocked(Body body) {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    std::thread thread(std::move(body));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
}

// An eventfd the window thread polls together with its connection. A
// burst of Request() calls writes it once: the flag stays set until the
// window thread drains it. It also stays set once that thread has ended,
// which makes Request() a no-op then.
class WakeUp {
public:
    WakeUp();  // check valid() afterwards
    ~WakeUp();
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // From any thread: have the window thread look at the canvas.
    void Request() {
        if (!pending_.exchange(true)) Signal();
    }
    // Wakes the thread regardless of the flag (to stop it, say).
    void Signal();
    // On the window thread, once poll() saw fd() readable. The flag is
    // cleared after the read and before the thread takes the dirty
    // rectangle: a drawing call after that point wakes it again.
    void Drain();
    // On the window thread once it shows nothing any more: Request() stays
    // a no-op from now on, and this sleeps until Signal(). False when the
    // descriptor cannot be waited on. The thread sleeps rather than ends,
    // because a thread that has ended but was never joined counts as
    // leaked (ThreadSanitizer reports it) and the join is left to the
    // window's destructor, which process exit does not run.
    bool SleepUntilSignalled();

    // On a window thread that has nothing else to wait for: until woken,
    // then drained. False when the descriptor cannot be waited on even to
    // sleep: the thread should end.
    bool AwaitRequest();

private:
    int fd_;
    std::atomic<bool> pending_{false};
};

// A program may end as soon as it has drawn (a key typed ahead): its exit
// handler waits, within a bound, for the window thread to show everything
// drawn before it asked. The thread counts as done with an ask once a round
// of showing the canvas that began after it has ended.
class ExitRounds {
public:
    // The exit handler: wakes the thread and waits.
    void Await(WakeUp& wake, std::chrono::milliseconds bound) {
        std::unique_lock<std::mutex> hold(lock_);
        const unsigned asked = ++asked_;
        wake.Signal();
        done_.wait_for(hold, bound, [&] { return answered_ >= asked; });
    }
    // The window thread, before it takes the canvas's changes: the asks so
    // far, which End() answers. Non-zero once the program is ending.
    unsigned Begin() {
        std::lock_guard<std::mutex> hold(lock_);
        return asked_;
    }
    void End(unsigned asked) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            answered_ = asked;
        }
        done_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable done_;
    unsigned asked_ = 0;
    unsigned answered_ = 0;
};

// Drawing calls come in bursts, microseconds apart: waits until one has
// paused for a millisecond (or 50 ms have passed), draining the wake-ups
// meanwhile, so that the window thread shows the result once rather than
// every step of it. No wait once the thread is stopping or an exit has
// asked for the picture: nothing more will be drawn.
void AwaitDrawingPause(WakeUp& wake, const std::atomic<bool>& stopping, ExitRounds& exit_rounds);

// The loop of a window thread that waits on nothing but its wake-up: each
// round, once drawing has paused, show() brings the screen up to date with
// the canvas (and whatever else woke the thread), answering the exit's asks
// made before the round began. Ends once `stopping`.
template <typename Show>
void ServeRounds(WakeUp& wake, const std::atomic<bool>& stopping, ExitRounds& exit_rounds, Show show) {
    while (!stopping && wake.AwaitRequest()) {
        AwaitDrawingPause(wake, stopping, exit_rounds);
        const unsigned asked = exit_rounds.Begin();
        if (!stopping) show();
        exit_rounds.End(asked);
    }
}

// From the thread that made it: ends a window thread that runs until
// `stopping`, waking it to see that.
inline void StopWindowThread(std::thread& thread, std::atomic<bool>& stopping, WakeUp& wake) {
    if (!thread.joinable()) return;
    stopping = true;
    wake.Signal();
    thread.join();
}

}  // namespace graph

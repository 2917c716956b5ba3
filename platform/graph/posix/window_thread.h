// What the X11 and Wayland window threads share: starting the thread with
// every signal blocked, waiting on descriptors, and the coalesced wake-up
// through which drawing calls tell the thread that the canvas changed.
#pragma once

#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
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

// From the thread that made it: ends a window thread that runs until
// `stopping`, waking it to see that.
inline void StopWindowThread(std::thread& thread, std::atomic<bool>& stopping, WakeUp& wake) {
    if (!thread.joinable()) return;
    stopping = true;
    wake.Signal();
    thread.join();
}

}  // namespace graph

#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/win/Clock.h"
#include "platform/win/MessageQueue.h"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GSource GSource;

namespace win {

class TerminationSignals;

// The UI thread's message loop. Making one makes its queue the current one
// (what PostMessage and the other functions of Window.h reach) and makes the
// calling thread the UI thread; destroying it frees every message still
// waiting, makes further posts to it fail and makes the queue that was
// current before it current again.
//
// It runs in one of two ways. Headless, the caller pumps it (tests, with a
// clock they move) or Run blocks on the queue itself. Attached to GLib, the
// queue is a source of a GMainContext, so the toolkit's windows and our
// messages share one loop; Run and RunNested then run GLib main loops.
class MessageLoop {
public:
    explicit MessageLoop(Clock& clock = Clock::System());
    ~MessageLoop();
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    // Dispatches what is waiting now and the due timers; the count handled.
    int Pump();

    // Runs until the quit message and returns its exit code. Messages posted
    // before PostQuitMessage are still delivered first.
    int Run();

    // A loop inside a window procedure, for modal dialogs: runs until
    // EndNested is called from a handler, or the quit message arrives. True
    // when EndNested ended it; false on quit, which then also ends every loop
    // outside this one. It works the same under Run and under a test's Pump.
    bool RunNested();
    void EndNested();

    // Makes the queue a source of the GLib context (null: the default
    // context, the one GTK uses). From then on Run and RunNested run GLib.
    bool AttachToGLib(GMainContext* context = nullptr);
    void DetachFromGLib();
    bool attachedToGLib() const { return source_ != nullptr; }

    // From now until ReleaseTerminationSignals or the loop's end, SIGTERM and
    // SIGINT run onSignal on the UI thread, as a task of this loop's queue,
    // instead of ending the process; the program takes its own quit path.
    // Works headless and attached to GLib alike. False when they could not
    // be caught (another loop holds them).
    bool CatchTerminationSignals(std::function<void()> onSignal);
    void ReleaseTerminationSignals();

    bool quitReceived() const { return queue_->quitReceived(); }
    int quitCode() const { return queue_->quitCode(); }
    MessageQueue& queue() { return *queue_; }

private:
    struct Frame {
        bool nested = false;
        bool ended = false;
        GMainLoop* glibLoop = nullptr;
    };

    // The GLib dispatch function of the queue's source (gboolean, GSourceFunc, gpointer).
    static int DispatchSource(GSource* source, int (*callback)(void*), void* data);
    bool RunFrame(Frame& frame);
    bool ShouldLeave(const Frame& frame) const;
    bool InnermostEnded() const;
    void QuitGLibLoops();

    std::shared_ptr<MessageQueue> queue_;
    std::shared_ptr<MessageQueue> previous_;  // the current queue before this loop was made
    std::vector<Frame*> frames_;
    GMainContext* context_ = nullptr;
    GSource* source_ = nullptr;
    std::unique_ptr<TerminationSignals> signals_;
};

}  // namespace win

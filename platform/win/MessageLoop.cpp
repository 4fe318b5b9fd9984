/*
 * Drives a MessageQueue either by itself or through a GLib source. Construction makes the queue
 * current for the thread and keeps the previous one. Each Run or RunNested pushes a Frame and then
 * either pumps and waits on the queue or, once AttachToGLib has added the source, runs a GMainLoop
 * whose dispatch pumps the queue. EndNested ends the innermost nested frame, a quit unwinds every
 * frame, and termination signals become tasks on the queue.
 */
#include "platform/win/MessageLoop.h"

#include <glib.h>

#include <chrono>

#include "platform/win/TerminationSignals.h"

namespace win {
namespace {

struct QueueSource {
    GSource source;
    MessageLoop* loop;
    MessageQueue* queue;
};

gint TimeoutMs(Clock::Duration untilTimer) {
    // A negative time gives -1, which GLib takes as waiting with no timeout.
    if (untilTimer < Clock::Duration::zero()) {
        return -1;
    }
    // Rounded up, so GLib never wakes us just before the timer is due.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(untilTimer).count();
    return static_cast<gint>(std::min<decltype(ms)>(ms, G_MAXINT));
}

gboolean PrepareSource(GSource* source, gint* timeout) {
    MessageQueue* queue = reinterpret_cast<QueueSource*>(source)->queue;
    const Clock::Duration untilTimer = queue->TimeToNextTimer();
    *timeout = TimeoutMs(untilTimer);
    // Ready when messages wait or the time to the next timer is zero; otherwise GLib polls for up
    // to the timeout.
    return queue->HasPendingMessages() || untilTimer == Clock::Duration::zero();
}

gboolean CheckSource(GSource* source) {
    MessageQueue* queue = reinterpret_cast<QueueSource*>(source)->queue;
    return queue->HasPendingMessages() || queue->TimeToNextTimer() == Clock::Duration::zero();
}

}  // namespace

MessageLoop::MessageLoop(Clock& clock)
    : queue_(std::make_shared<MessageQueue>(clock)), previous_(MessageQueue::Current()) {
    MessageQueue::SetCurrent(queue_);
}

MessageLoop::~MessageLoop() {
    // The signals go first, since their callback posts to queue_, and GLib is detached before the
    // queue is closed.
    ReleaseTerminationSignals();
    DetachFromGLib();
    // The previous queue is restored only when this loop's queue is still the current one.
    if (MessageQueue::Current() == queue_) {
        MessageQueue::SetCurrent(std::move(previous_));
    }
    queue_->Close();
}

int MessageLoop::Pump() {
    return queue_->DispatchPending([this] { return InnermostEnded(); });
}

int MessageLoop::Run() {
    Frame frame;
    RunFrame(frame);
    const int code = queue_->quitCode();
    // The quit message ends this run only; the loop may be run again.
    queue_->ClearQuit();
    return code;
}

bool MessageLoop::RunNested() {
    Frame frame;
    frame.nested = true;
    return RunFrame(frame);
}

void MessageLoop::EndNested() {
    // A frame of Run ends only through a quit.
    if (frames_.empty() || !frames_.back()->nested) {
        return;
    }
    Frame* innermost = frames_.back();
    innermost->ended = true;
    if (innermost->glibLoop) {
        g_main_loop_quit(innermost->glibLoop);
    }
    // Wakes a plain loop blocked in WaitForWork so that it checks ShouldLeave again.
    queue_->Wake();
}

bool MessageLoop::RunFrame(Frame& frame) {
    frames_.push_back(&frame);
    if (source_) {
        frame.glibLoop = g_main_loop_new(context_, FALSE);
        // A frame that has already ended or quit is not run, because nothing would quit the new
        // GLib loop.
        if (!ShouldLeave(frame)) {
            g_main_loop_run(frame.glibLoop);
        }
        g_main_loop_unref(frame.glibLoop);
        frame.glibLoop = nullptr;
    } else {
        while (!ShouldLeave(frame)) {
            Pump();
            if (ShouldLeave(frame)) {
                break;
            }
            queue_->WaitForWork();
        }
    }
    frames_.pop_back();
    // False once a quit arrived, so the caller of RunNested knows the whole loop is ending.
    return !queue_->quitReceived();
}

bool MessageLoop::ShouldLeave(const Frame& frame) const {
    return frame.ended || queue_->quitReceived();
}

bool MessageLoop::InnermostEnded() const {
    return !frames_.empty() && frames_.back()->ended;
}

void MessageLoop::QuitGLibLoops() {
    for (Frame* frame : frames_) {
        if (frame->glibLoop) {
            g_main_loop_quit(frame->glibLoop);
        }
    }
}

int MessageLoop::DispatchSource(GSource* source, int (*)(void*), void*) {
    MessageLoop* loop = reinterpret_cast<QueueSource*>(source)->loop;
    loop->Pump();
    if (loop->queue_->quitReceived()) {
        // Every frame's GLib loop is quit, so nested runs unwind along with the innermost one.
        loop->QuitGLibLoops();
    }
    return G_SOURCE_CONTINUE;
}

bool MessageLoop::AttachToGLib(GMainContext* context) {
    if (source_) {
        return false;
    }
    // Static, because GLib keeps the pointer for as long as the source exists.
    static GSourceFuncs funcs = {PrepareSource, CheckSource, &MessageLoop::DispatchSource, nullptr, nullptr, nullptr};
    context_ = g_main_context_ref(context ? context : g_main_context_default());
    // GLib allocates sizeof(QueueSource) and GSource is its first member, which is what makes the
    // casts between them valid.
    source_ = g_source_new(&funcs, sizeof(QueueSource));
    auto* queueSource = reinterpret_cast<QueueSource*>(source_);
    queueSource->loop = this;
    queueSource->queue = queue_.get();
    g_source_set_name(source_, "window messages");
    // A modal dialog runs a nested loop from inside a message handler, that
    // is from inside this source's dispatch; it must still get messages.
    g_source_set_can_recurse(source_, TRUE);
    g_source_attach(source_, context_);
    GMainContext* wakeContext = context_;
    // The hook lets posts from other threads wake GLib's poll; DetachFromGLib clears it before
    // releasing the context.
    queue_->SetWakeHook([wakeContext] { g_main_context_wakeup(wakeContext); });
    return true;
}

bool MessageLoop::CatchTerminationSignals(std::function<void()> onSignal) {
    if (signals_ || !onSignal) return false;
    std::shared_ptr<MessageQueue> queue = queue_;
    auto signals = std::make_unique<TerminationSignals>(
        [queue, onSignal = std::move(onSignal)] { queue->PostTask(nullptr, nullptr, onSignal); });
    // On failure signals_ stays empty and a later call may try again.
    if (!signals->ok()) return false;
    signals_ = std::move(signals);
    return true;
}

void MessageLoop::ReleaseTerminationSignals() { signals_.reset(); }

void MessageLoop::DetachFromGLib() {
    if (!source_) {
        return;
    }
    // Cleared first, so no wake reaches the context after it has been released below.
    queue_->SetWakeHook(nullptr);
    g_source_destroy(source_);
    g_source_unref(source_);
    source_ = nullptr;
    g_main_context_unref(context_);
    context_ = nullptr;
}

}  // namespace win

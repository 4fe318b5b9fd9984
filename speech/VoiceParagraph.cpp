/*
 * Runs one utterance as a pool task. The filter thread calls Start, then AppendAudio and End, and
 * the link's receive path calls SignalReady, SignalFinished and SignalError. Each of these only
 * buffers audio under lock_ or raises one of six events. Run waits on those events, and from the
 * ready signal on it moves buffered audio to the connection in whole frames, then sends one empty
 * end frame. appendedBytes_ and sentBytes_ let the task log audio that was handed over but never
 * sent. OnRelease drops the events, so signals that arrive later are ignored.
 */
#include "speech/VoiceParagraph.h"

#include <string>
#include <vector>

#include "core/Logger.h"
#include "speech/Protocol.h"
#include "speech/VoiceTranslateSink.h"

using platform::Event;

namespace {

// The order in which the task looks at its events when several are raised.
enum EventIndex { kEnd = 0, kData, kReady, kStop, kError, kFinish };

long long AsLog(int64_t value) { return static_cast<long long>(value); }

}  // namespace

VoiceParagraph::VoiceParagraph(VoiceTranslateSink* owner, int64_t sessionId)
    : owner_(owner), sessionId_(sessionId) {}

VoiceParagraph::~VoiceParagraph() = default;

// OpenSession must come first, because it creates the events; the data event raised here is what
// wakes the task once it runs. The audio stays in audio_ until a ready reply arrives, however
// early the audio came.
void VoiceParagraph::Start(const GrowableBuffer& firstAudio) {
    OpenSession();
    {
        std::lock_guard<std::mutex> lock(lock_);
        audio_.Append(firstAudio);
        if (dataEvent_) dataEvent_->Set();
    }
    if (owner_->Settings().writePcm) {
        OpenDumpFile();
        if (dumpFile_) {
            std::fwrite(firstAudio.Data(), 1, firstAudio.Size(), dumpFile_.get());
        }
    }
    // Counts every byte handed to the task; after a finish reply this total is compared with
    // sentBytes_.
    appendedBytes_ += firstAudio.Size();
}

void VoiceParagraph::OpenSession() {
    {
        std::lock_guard<std::mutex> lock(lock_);
        stopEvent_ = std::make_unique<Event>();
        endEvent_ = std::make_unique<Event>();
        dataEvent_ = std::make_unique<Event>();
        errorEvent_ = std::make_unique<Event>();
        finishEvent_ = std::make_unique<Event>();
        readyEvent_ = std::make_unique<Event>();
    }
    // A session start that could not be sent leaves an utterance that never
    // becomes ready; its task ends by the quiet time-out.
    owner_->newSession(sessionId_);
}

void VoiceParagraph::OpenDumpFile() {
    // Each utterance has its own dump, named by the link's prefix and the session id and opened
    // for appending.
    std::string path = owner_->Settings().dumpFolder + owner_->DumpPrefix() + "_" + std::to_string(sessionId_) + ".pcm";
    dumpFile_.reset(std::fopen(path.c_str(), "ab+"));
}

void VoiceParagraph::AppendAudio(const GrowableBuffer& audio) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        audio_.Append(audio);
        if (dataEvent_) dataEvent_->Set();
    }
    if (dumpFile_) {
        std::fwrite(audio.Data(), 1, audio.Size(), dumpFile_.get());
    }
    appendedBytes_ += audio.Size();
}

void VoiceParagraph::End() {
    // The dump is closed here on the filter thread, the only thread that writes it. The end event
    // then lets the task send the end frame once the session is ready.
    dumpFile_.reset();
    Signal(endEvent_);
}

void VoiceParagraph::SignalReady() { Signal(readyEvent_); }
void VoiceParagraph::SignalFinished() { Signal(finishEvent_); }
void VoiceParagraph::SignalError() { Signal(errorEvent_); }

void VoiceParagraph::Signal(std::unique_ptr<Event>& event) {
    std::lock_guard<std::mutex> lock(lock_);
    if (event) event->Set();
}

int VoiceParagraph::Stop() {
    Signal(stopEvent_);
    return 0;
}

void VoiceParagraph::OnRelease() {
    // Serve copies raw pointers to these events under the same lock, and it leaves at once if any
    // of them is already null.
    std::lock_guard<std::mutex> lock(lock_);
    stopEvent_.reset();
    endEvent_.reset();
    dataEvent_.reset();
    errorEvent_.reset();
    finishEvent_.reset();
    readyEvent_.reset();
}

int VoiceParagraph::Run() {
    Serve();
    // Whatever ended the wait, the session is over for this task; the link
    // keeps only what a late reply for it needs.
    owner_->ReleaseParagraph(sessionId_);
    return 0;
}

void VoiceParagraph::Serve() {
    LOG_DEBUG(L"start recognize thread : %lld", AsLog(sessionId_));
    std::vector<Event*> events;
    {
        std::lock_guard<std::mutex> lock(lock_);
        // This order must match EventIndex, because HandleEvent reads WaitAny's index as that
        // enum.
        events = {endEvent_.get(), dataEvent_.get(), readyEvent_.get(),
                  stopEvent_.get(), errorEvent_.get(), finishEvent_.get()};
    }
    for (Event* event : events) {
        if (event == nullptr) {
            return;  // released before it ran: nothing to wait for
        }
    }
    // Each wait restarts the time-out, so it measures quiet since the last event, not the task's
    // whole life.
    const int quietMs = owner_->Settings().paragraphQuietMs;
    for (;;) {
        int index = Event::WaitAny(events, quietMs);
        if (index == Event::kTimeout) {
            LOG_ERROR(L"recognize thread receive timeout event : %lld", AsLog(sessionId_));
            break;
        }
        if (!HandleEvent(index)) {
            break;
        }
    }
    uint32_t appended = appendedBytes_;
    // A loss is reported only after a finish reply, when every appended byte should have been
    // sent.
    if (finished_ && appended != sentBytes_) {
        LOG_ERROR(L"recognize send loss data : %lld, %d, %d", AsLog(sessionId_), static_cast<int>(sentBytes_),
                  static_cast<int>(appended));
    }
    LOG_DEBUG(L"end recognize thread : %lld, %d, %d", AsLog(sessionId_), static_cast<int>(sentBytes_),
              static_cast<int>(appended));
}

bool VoiceParagraph::HandleEvent(int index) {
    // Data, ready and end all lead to SendData, which does nothing before ready. Audio and an end
    // that come early therefore wait for the ready event. An error reply only marks the task,
    // which keeps waiting for finish, stop or the time-out.
    switch (index) {
        case kEnd:
            LOG_DEBUG(L"recognize thread receive end event : %lld", AsLog(sessionId_));
            ended_ = true;
            SendData();
            return true;
        case kData:
            SendData();
            return true;
        case kReady:
            ready_ = true;
            LOG_DEBUG(L"recognize thread receive ready event : %lld", AsLog(sessionId_));
            SendData();
            return true;
        case kStop:
            LOG_DEBUG(L"recognize thread receive stop event : %lld", AsLog(sessionId_));
            return false;
        case kError:
            LOG_DEBUG(L"recognize thread receive err event : %lld", AsLog(sessionId_));
            failed_ = true;
            return true;
        case kFinish:
            LOG_DEBUG(L"recognize thread receive finish event : %lld", AsLog(sessionId_));
            finished_ = true;
            return false;
        default:
            return true;
    }
}

// Sends everything buffered, in order, one 10 ms frame per protocol frame;
// once the utterance has ended, the empty end frame follows exactly once. The
// frames waiting at one look go to the connection in one piece, so they cost
// one hand-over to its thread and one write.
void VoiceParagraph::SendData() {
    if (!ready_) {
        return;
    }
    for (;;) {
        GrowableBuffer chunk;
        {
            std::lock_guard<std::mutex> lock(lock_);
            // Only whole frames are taken: with two and a half frames buffered, two leave and the
            // half stays for the next look.
            const uint32_t whole = audio_.Size() / VoiceTranslateSink::kFrameBytes * VoiceTranslateSink::kFrameBytes;
            if (whole > 0) {
                audio_.MoveTo(whole, chunk, true);
            }
        }
        // The end frame goes out only when nothing is left, so it always follows all audio
        // appended before End.
        if (chunk.Size() == 0) {
            if (ended_ && !endSent_) {
                // Sent or not, the end goes out once; a failure is logged.
                endSent_ = true;
                SendEndFrame();
            }
            return;
        }
        // The loop looks again because the filter thread may append audio while this chunk is
        // being sent.
        SendFrames(chunk);
    }
}

void VoiceParagraph::SendFrames(const GrowableBuffer& audio) {
    std::string bytes;
    for (uint32_t offset = 0; offset < audio.Size(); offset += VoiceTranslateSink::kFrameBytes) {
        const char* frame = reinterpret_cast<const char*>(audio.Data()) + offset;
        bytes += Protocol(sessionId_, Protocol::kTypeBinary, std::string(frame, VoiceTranslateSink::kFrameBytes)).toBytes();
    }
    // On failure the chunk has already left audio_, so its bytes never reach sentBytes_ and appear
    // in the loss log after a finish.
    if (!owner_->SendBytes(bytes)) {
        LOG_ERROR(L"tcp send recognize msg failed : %lld, %d", AsLog(sessionId_), static_cast<int>(bytes.size()));
        return;
    }
    if (!sendLogged_) {
        LOG_DEBUG(L"tcp send recognize msg ok : %lld, %d", AsLog(sessionId_), static_cast<int>(bytes.size()));
        sendLogged_ = true;
    }
    sentBytes_ += audio.Size();
}

void VoiceParagraph::SendEndFrame() {
    // An empty binary payload with the session id tells the service that the utterance's audio is
    // complete.
    std::string bytes = Protocol(sessionId_, Protocol::kTypeBinary, std::string()).toBytes();
    bool sent = owner_->SendBytes(bytes);
    uint32_t appended = appendedBytes_;
    if (sent) {
        LOG_DEBUG(L"tcp send recognize end msg ok : %lld, %d, %d, %d", AsLog(sessionId_),
                  static_cast<int>(bytes.size()), static_cast<int>(appended), static_cast<int>(sentBytes_));
    } else {
        LOG_ERROR(L"tcp send recognize end msg failed : %lld, %d, %d, %d", AsLog(sessionId_),
                  static_cast<int>(bytes.size()), static_cast<int>(appended), static_cast<int>(sentBytes_));
    }
}

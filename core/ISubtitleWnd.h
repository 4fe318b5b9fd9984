#pragma once

#include "core/IRegistryWindow.h"

// The subtitle window as the window registry sees it. Its mode is false for
// live translation, true for real-time transcription.
class ISubtitleWnd : public IRegistryWindow {
public:
    virtual bool IsRealtimeMode() const = 0;
    virtual void SetRealtimeMode(bool realtimeMode) = 0;
    // Whether a session is running.
    virtual bool IsRunning() const = 0;
    // Set, the window switches to the other mode once its session stops.
    virtual void SetPendingSwitch(bool pending) = 0;
    virtual void StopTranslate(bool byUser) = 0;
    virtual void ResetView(bool realtimeMode, bool first) = 0;
    // Replaces the speech link with a new one of the mode, made with the
    // window as its result sink; the old link is deleted.
    virtual void ReplaceLink(bool realtimeMode) = 0;

protected:
    ~ISubtitleWnd() = default;
};

#pragma once

// Told by the HistoryController, on the UI thread, when its lists change.
// Observers register themselves and unregister before they go away.
class HistoryObserver {
public:
    // A record of that kind (0 live, 1 transcription) now stands at index
    // (always 0, the newest).
    virtual void OnHistoryAdded(int kind, int index) = 0;
    // The transcription record that stood at oldIndex has a new title and now
    // stands at index 0.
    virtual void OnZhuanxieTitleChanged(int oldIndex) = 0;

protected:
    ~HistoryObserver() = default;
};

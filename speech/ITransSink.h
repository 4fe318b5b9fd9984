#pragma once

#include <cstdint>
#include <string>

// What a speech link reports. The subtitle window implements it by posting
// messages to itself: every operation runs on a link thread and must neither
// block nor call back into the link.
class ITransSink {
public:
    // isLast closes the sentence (lineId, lineIndex); earlier results with the
    // same pair are intermediate states of that sentence.
    virtual void OnTransResult(const std::wstring& rText, std::wstring tText, bool isLast,
                               uint32_t lineId, uint32_t lineIndex) = 0;
    // The connection to the service is lost or could not be made.
    virtual void OnLinkClosed() = 0;
    virtual void OnLinkOpened() = 0;

protected:
    // Links never own their sink, so nobody deletes one through this interface.
    ~ITransSink() = default;
};

#pragma once

#include "core/IRegistryWindow.h"

struct ZhuanxieRecord;

// The transcript window as the window registry sees it.
class IZhuanxieDetailWnd : public IRegistryWindow {
public:
    // Shows another transcription record in the open window. Taken by
    // value: the caller's record may be a history row that the save of the
    // record shown now rewrites before this one is read.
    virtual void OpenRecord(ZhuanxieRecord record) = 0;

protected:
    ~IZhuanxieDetailWnd() = default;
};

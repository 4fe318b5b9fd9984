#pragma once

#include "core/IRegistryWindow.h"

struct ZhuanxieRecord;

// The transcript window as the window registry sees it.
class IZhuanxieDetailWnd : public IRegistryWindow {
public:
    // Shows another transcription record in the open window. The record may
    // be a history row that the save of the record shown now rewrites, so the
    // window copies it before anything else.
    virtual void OpenRecord(const ZhuanxieRecord& record) = 0;

protected:
    ~IZhuanxieDetailWnd() = default;
};

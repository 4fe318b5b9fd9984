#pragma once

#include "core/IRegistryWindow.h"

struct ZhuanxieRecord;

// The transcript window as the window registry sees it.
class IZhuanxieDetailWnd : public IRegistryWindow {
public:
    // Shows another transcription record in the open window.
    virtual void OpenRecord(const ZhuanxieRecord& record) = 0;

protected:
    ~IZhuanxieDetailWnd() = default;
};

#pragma once

#include "tests/ui/WindowFlowFixture.h"
#include "transcription/ZhuanxieDlg.h"

namespace uiflow {

// The flow's windows with the real transcription dialog.
struct JobWindowFactory : TestWindowFactory {
    IRegistryWindow* CreateZhuanxieDlg(const WindowCreateOptions& options) override {
        auto* dialog = new ZhuanxieDlg();
        if (dialog->Create(nullptr, L"", options.style, options.exStyle) == nullptr) return nullptr;
        dialog->ShowWindow(true);
        return dialog;
    }
};

}  // namespace uiflow

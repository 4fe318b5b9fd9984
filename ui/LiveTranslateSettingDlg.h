#pragma once

#include <string>

#include "platform/dui/WindowImplBase.h"
#include "ui/ToastLabel.h"

namespace DuiLib {
class CLabelUI;
}  // namespace DuiLib

class TabSetting;

// The live-translation settings dialog: a popup of the subtitle window that
// hosts the settings page and asks the web API for fresh speech-server
// routes when it opens. It deletes itself when its window is destroyed.
class LiveTranslateSettingDlg : public DuiLib::WindowImplBase {
public:
    LiveTranslateSettingDlg() = default;
    ~LiveTranslateSettingDlg() override = default;

    const wchar_t* GetWindowClassName() const override { return L"LiveTranslateSettingDlgClass"; }
    void InitWindow() override;
    DuiLib::CDuiString GetSkinFile() override { return L"live_translate_setting_dlg.xml"; }
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(const DuiLib::CDuiString& className) override;

    // The page's confirmation tip at the top of the dialog, or hides it.
    void ShowTip(bool show, const std::wstring& text, bool ok);

protected:
    void OnFinalMessage(win::HWND hwnd) override;
    win::LRESULT HandleCustomMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                                     bool& handled) override;

private:
    TabSetting* tabSetting_ = nullptr;
    DuiLib::CLabelUI* lblErr_ = nullptr;
    ToastLabel tip_;
};

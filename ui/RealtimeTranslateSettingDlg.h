#pragma once

#include "platform/dui/WindowImplBase.h"

namespace DuiLib {
class CComboUI;
class CLabelUI;
class COptionUI;
class CSliderUI;
}  // namespace DuiLib

// The real-time transcription settings dialog: audio source, font size and
// background opacity; its language is always English. It shows the values
// that held when it opened and deletes itself when its window is destroyed.
class RealtimeTranslateSettingDlg : public DuiLib::WindowImplBase {
public:
    RealtimeTranslateSettingDlg() = default;
    ~RealtimeTranslateSettingDlg() override = default;

    const wchar_t* GetWindowClassName() const override { return L"RealtimeTranslateSettingDlgClass"; }
    void InitWindow() override;
    DuiLib::CDuiString GetSkinFile() override { return L"realtime_translate_setting_dlg.xml"; }
    void Notify(DuiLib::TNotifyUI& msg) override;

protected:
    void OnFinalMessage(win::HWND hwnd) override;

private:
    DuiLib::COptionUI* ckSystemVoice_ = nullptr;
    DuiLib::COptionUI* ckMicVoice_ = nullptr;
    DuiLib::CComboUI* cmbSrcCode_ = nullptr;
    DuiLib::CSliderUI* slAlpha_ = nullptr;
    DuiLib::CComboUI* cmbFontSize_ = nullptr;
    DuiLib::CLabelUI* lbAlpha_ = nullptr;
};

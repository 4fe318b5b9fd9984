/*
 * Runs the real-time transcription settings dialog, which writes each change straight into the
 * global configuration. InitWindow finds the controls by their skin names and shows the
 * configuration's audio source, opacity and font size through the shared settingcontrols helpers.
 * Notify first offers each notification to the audio-source and opacity handlers, then handles
 * font-size picks itself, and always passes the message on to the base class.
 */
#include "ui/RealtimeTranslateSettingDlg.h"

#include "core/AllConfig.h"
#include "platform/dui/CComboUI.h"
#include "platform/dui/CDPI.h"
#include "platform/dui/CLabelUI.h"
#include "platform/dui/COptionUI.h"
#include "platform/dui/CSliderUI.h"
#include "ui/SettingControls.h"

using namespace DuiLib;

void RealtimeTranslateSettingDlg::OnFinalMessage(win::HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    // The dialog was created with new and owns itself, so nothing may touch its members after this
    // line.
    delete this;
}

void RealtimeTranslateSettingDlg::InitWindow() {
    pm_.SetDPI(CDPI::GetMainMonitorDPI());
    CenterWindow();
    ckSystemVoice_ = dynamic_cast<COptionUI*>(FindControl(L"ckSystemVoice"));
    ckMicVoice_ = dynamic_cast<COptionUI*>(FindControl(L"ckMicVoice"));
    cmbSrcCode_ = dynamic_cast<CComboUI*>(FindControl(L"cmbSrcCode"));
    slAlpha_ = dynamic_cast<CSliderUI*>(FindControl(L"slAlpha"));
    cmbFontSize_ = dynamic_cast<CComboUI*>(FindControl(L"cmbFontSize"));
    lbAlpha_ = dynamic_cast<CLabelUI*>(FindControl(L"lbAlpha"));

    const AllConfig& config = *g_allConfig;
    settingcontrols::ShowVoiceFrom(ckSystemVoice_, ckMicVoice_, config.voice_from);
    settingcontrols::ShowAlpha(slAlpha_, lbAlpha_, config.alpha);
    settingcontrols::FillFontSizes(cmbFontSize_, config.font_size);
    // The one language is fixed; the combo takes no selection from the
    // layout's entries, so it is shown here.
    if (cmbSrcCode_ != nullptr) cmbSrcCode_->SelectItem(0, false, false);
}

void RealtimeTranslateSettingDlg::Notify(TNotifyUI& msg) {
    const bool handled = msg.pSender != nullptr &&
                         (settingcontrols::HandleVoiceOption(msg, pm_, ckSystemVoice_, ckMicVoice_) ||
                          settingcontrols::HandleAlphaSlider(msg, slAlpha_, lbAlpha_));
    if (!handled && msg.sType == L"itemselect" && msg.pSender != nullptr && msg.pSender == cmbFontSize_) {
        // wParam carries the combo's new item index, which is stored as is; index 0 means 16px,
        // and InitWindow passes this same index back to FillFontSizes.
        g_allConfig->SetFontSize(static_cast<int>(msg.wParam));
    }
    WindowImplBase::Notify(msg);
}

/*
 * Builds and drives the setting rows that several windows share; every function accepts null
 * control pointers and skips them. The Fill and Show functions populate combos and display values
 * from the global configuration without raising notifications. The Handle functions are called
 * from a window's Notify: they write a changed value back into the configuration and report
 * whether they consumed the message.
 */
#include "ui/SettingControls.h"

#include "core/AllConfig.h"
#include "core/StringUtil.h"
#include "platform/dui/CComboUI.h"
#include "platform/dui/CLabelUI.h"
#include "platform/dui/CListLabelElementUI.h"
#include "platform/dui/COptionUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/CSliderUI.h"
#include "ui/CMyLanguageComboUI.h"

using namespace DuiLib;

namespace settingcontrols {

namespace {

constexpr int kFontSizeBase = 16;
constexpr int kFontSizeStep = 4;

void SetEnabled(CControlUI* control, bool enabled) {
    if (control != nullptr) control->SetEnabled(enabled);
}

}  // namespace

void FillLanguagePair(CMyLanguageComboUI* source, CMyLanguageComboUI* target) {
    for (CMyLanguageComboUI* combo : {source, target}) {
        if (combo == nullptr) continue;
        // Items follow the order of language_codes, so a combo's item index equals the code's
        // index, which is how src_code and dest_code are kept.
        for (const std::string& code : g_allConfig->language_codes) {
            auto* item = new CListLabelElementUI;
            const std::wstring text = CResourceManager::GetInstance()->GetText(Utf8ToWide(code) + L"-desc");
            item->SetText(text);
            item->SetToolTip(text);
            combo->Add(item);
        }
    }
}

void ShowLanguagePair(CMyLanguageComboUI* source, CMyLanguageComboUI* target) {
    const std::pair<CMyLanguageComboUI*, int> shown[] = {{source, g_allConfig->src_code},
                                                         {target, g_allConfig->dest_code}};
    for (const auto& [combo, index] : shown) {
        if (combo == nullptr) continue;
        combo->SelectItem(index, false, false);
        combo->SetCodeIndex(index);
    }
}

std::wstring PercentText(int value) { return std::to_wstring(value) + L"%"; }

void FillFontSizes(CComboUI* combo, int index) {
    if (combo == nullptr) return;
    for (int i = 0; i < kFontSizeCount; ++i) {
        auto* item = new CListLabelElementUI;
        // Item i reads 16 + 4·i px, so index 0 is 16px and index 14 is 72px.
        item->SetText(std::to_wstring(kFontSizeBase + kFontSizeStep * i) + L"px");
        combo->Add(item);
    }
    combo->SelectItem(index, false, false);
}

void ShowVoiceFrom(COptionUI* system, COptionUI* mic, int voiceFrom) {
    // Passing false raises no selectchanged, so showing the value neither writes it back nor
    // starts the lock.
    if (system != nullptr && voiceFrom == 0) system->Selected(true, false);
    if (mic != nullptr && voiceFrom == 1) mic->Selected(true, false);
}

void ShowAlpha(CSliderUI* slider, CLabelUI* label, int alpha) {
    if (slider != nullptr) slider->SetValue(alpha);
    if (label != nullptr) label->SetText(PercentText(alpha));
}

bool HandleVoiceOption(TNotifyUI& msg, CPaintManagerUI& manager, COptionUI* system, COptionUI* mic) {
    // The lock's timer messages arrive with the option that set the timer as their sender, so this
    // check lets them through as well.
    if (msg.pSender == nullptr || (msg.pSender != system && msg.pSender != mic)) return false;
    if (msg.sType == L"selectchanged") {
        // Both options are selected and deselected by one click; only the
        // one now selected says which source to use.
        if (!static_cast<COptionUI*>(msg.pSender)->IsSelected()) return true;
        g_allConfig->SetVoiceFrom(msg.pSender == system ? 0 : 1);
        // A capture restart takes a moment: one change a second at most.
        manager.SetTimer(msg.pSender, kVoiceLockTimer, kVoiceLockMs);
        SetEnabled(system, false);
        SetEnabled(mic, false);
        return true;
    }
    if (msg.sType == L"timer" && msg.wParam == kVoiceLockTimer) {
        SetEnabled(system, true);
        SetEnabled(mic, true);
        // The timer is killed on its first expiry, so the lock ends once, kVoiceLockMs after the
        // click.
        manager.KillTimer(msg.pSender, kVoiceLockTimer);
        return true;
    }
    return false;
}

bool HandleAlphaSlider(TNotifyUI& msg, CSliderUI* slider, CLabelUI* label) {
    if (slider == nullptr || msg.pSender != slider) return false;
    if (msg.sType != L"valuechanged" && msg.sType != L"movevaluechanged") return false;
    // Both the final value and each step of a live drag are stored, so the opacity follows the
    // thumb as it moves.
    g_allConfig->SetAlpha(slider->GetValue());
    if (label != nullptr) label->SetText(PercentText(slider->GetValue()));
    return true;
}

}  // namespace settingcontrols

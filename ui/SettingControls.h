#pragma once

#include <string>

namespace DuiLib {
class CComboUI;
class COptionUI;
class CControlUI;
class CPaintManagerUI;
class CSliderUI;
class CLabelUI;
class CMyLanguageComboUI;
struct TNotifyUI;
}  // namespace DuiLib

// What the subtitle window and its settings windows share: the language
// pair, the font-size list, the opacity row and the one-second lock of the
// audio-source options.
namespace settingcontrols {

inline constexpr unsigned kVoiceLockTimer = 0;
inline constexpr unsigned kVoiceLockMs = 1000;
inline constexpr int kFontSizeCount = 15;

// One entry per code of the configuration's list in each combo, with the
// code's long name as text and tooltip.
void FillLanguagePair(DuiLib::CMyLanguageComboUI* source, DuiLib::CMyLanguageComboUI* target);
// Selects the configured pair quietly and shows it in the closed combos.
void ShowLanguagePair(DuiLib::CMyLanguageComboUI* source, DuiLib::CMyLanguageComboUI* target);
// Fills the combo with 16px, 20px ... 72px and selects index without a
// notification.
void FillFontSizes(DuiLib::CComboUI* combo, int index);
// Selects the option of voice_from (neither for another value), quietly.
void ShowVoiceFrom(DuiLib::COptionUI* system, DuiLib::COptionUI* mic, int voiceFrom);
// Shows the opacity in the slider and its label.
void ShowAlpha(DuiLib::CSliderUI* slider, DuiLib::CLabelUI* label, int alpha);
// "80%".
std::wstring PercentText(int value);

// Handles the audio-source options' notifications: a selection writes the
// configuration and locks both options for a second, the lock's timer
// frees them. True when the notification was one of these.
bool HandleVoiceOption(DuiLib::TNotifyUI& msg, DuiLib::CPaintManagerUI& manager, DuiLib::COptionUI* system,
                       DuiLib::COptionUI* mic);
// Handles the opacity slider's reports: true when the message was one.
bool HandleAlphaSlider(DuiLib::TNotifyUI& msg, DuiLib::CSliderUI* slider, DuiLib::CLabelUI* label);

}  // namespace settingcontrols

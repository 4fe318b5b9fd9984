#pragma once

#include <string>

#include "core/ConfigObserver.h"
#include "platform/dui/CVerticalLayoutUI.h"

namespace DuiLib {
class CButtonUI;
class CComboUI;
class CLabelUI;
class CMyLanguageComboUI;
class COptionUI;
class CSliderUI;
}  // namespace DuiLib

class LiveTranslateSettingDlg;

// The live-translation settings page: audio source, language pair, display
// mode, opacity, font size, line colours and speech server. Each control
// writes the configuration through its setter; the page follows only the
// language pair and the server list while it is open. Layout tag
// "TabSetting".
class TabSetting : public DuiLib::CVerticalLayoutUI, public DuiLib::INotifyUI, public ConfigObserver {
public:
    static constexpr int kColorCount = 5;

    // Follows the configuration from here to its destruction. owner may be
    // null: a page outside the dialog shows no tip.
    explicit TabSetting(LiveTranslateSettingDlg* owner);
    ~TabSetting() override;

    void DoInit() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    void OnConfigChanged(const std::string& tag) override;

private:
    void FindControls();
    void FillServers();
    void ShowServer();
    void OnSelectChanged(DuiLib::CControlUI* sender);
    void OnItemSelect(DuiLib::CControlUI* sender, int index);
    void OnSourcePicked(int index);
    void OnTargetPicked(int index);
    void OnServerPicked(int index);

    DuiLib::COptionUI* ckSystemVoice_ = nullptr;
    DuiLib::COptionUI* ckMicVoice_ = nullptr;
    DuiLib::CMyLanguageComboUI* cmbDestCode_ = nullptr;
    DuiLib::CMyLanguageComboUI* cmbSrcCode_ = nullptr;
    DuiLib::COptionUI* opSubtileAll_ = nullptr;
    DuiLib::COptionUI* opSubtileDest_ = nullptr;
    DuiLib::COptionUI* opSubtileSrc_ = nullptr;
    DuiLib::CSliderUI* slAlpha_ = nullptr;
    DuiLib::CComboUI* cmbFontSize_ = nullptr;
    DuiLib::CLabelUI* lbAlpha_ = nullptr;
    DuiLib::COptionUI* btnDestColor_[kColorCount] = {};
    DuiLib::COptionUI* btnSrcColor_[kColorCount] = {};
    DuiLib::CComboUI* cmbSlientTime_ = nullptr;
    DuiLib::CComboUI* cmbLine_ = nullptr;
    DuiLib::CButtonUI* btnSlientTimeInfo_ = nullptr;
    LiveTranslateSettingDlg* owner_;
};

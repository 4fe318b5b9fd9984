/*
 * Binds the live-translation settings page to the shared configuration. DoInit finds the controls
 * by name and shows the stored values quietly. Notify routes each user change to a configuration
 * setter, and OnConfigChanged redraws only the language pair, the server rows and the chosen
 * server. The constructor registers with the configuration; the destructor unregisters only while
 * the configuration still exists.
 */
#include "ui/TabSetting.h"

#include "core/AllConfig.h"
#include "platform/dui/CButtonUI.h"
#include "platform/dui/CComboUI.h"
#include "platform/dui/CLabelUI.h"
#include "platform/dui/CListLabelElementUI.h"
#include "platform/dui/COptionUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/CSliderUI.h"
#include "ui/CMyLanguageComboUI.h"
#include "ui/LiveTranslateSettingDlg.h"
#include "ui/SettingControls.h"

using namespace DuiLib;

namespace {

AllConfig& Config() { return *g_allConfig; }

std::wstring UiText(const std::wstring& id) { return CResourceManager::GetInstance()->GetText(id); }

template <class T>
T* Find(CPaintManagerUI* manager, const std::wstring& name) {
    // The result is null both when the name is missing and when the control has another class, so
    // any member may stay null.
    return dynamic_cast<T*>(manager->FindControl(name));
}

// The option of index among the options, quietly; none for another index.
void SelectIndex(COptionUI* const* options, int count, int index) {
    // The index comes straight from the configuration. An out-of-range value leaves every option
    // unselected instead of reading past the array.
    if (index < 0 || index >= count || options[index] == nullptr) return;
    // The false second argument selects without sending a notification, so showing a stored value
    // does not run its setter again.
    options[index]->Selected(true, false);
}

// The position of sender among the options, or -1.
int IndexOf(COptionUI* const* options, int count, const CControlUI* sender) {
    for (int i = 0; i < count; ++i) {
        if (options[i] != nullptr && options[i] == sender) return i;
    }
    return -1;
}

void SelectQuietly(CComboUI* combo, int index) {
    // The last flag keeps the selection from sending itemselect, so showing a value writes nothing
    // back.
    if (combo != nullptr) combo->SelectItem(index, false, false);
}

}  // namespace

TabSetting::TabSetting(LiveTranslateSettingDlg* owner) : owner_(owner) { Config().AddObserver(this); }

TabSetting::~TabSetting() {
    // The configuration is a global that may already be gone at teardown. The constructor, by
    // contrast, assumes it exists.
    if (g_allConfig != nullptr) g_allConfig->RemoveObserver(this);
    if (GetManager() != nullptr) GetManager()->RemoveNotifier(this);
}

void TabSetting::DoInit() {
    GetManager()->AddNotifier(this);
    FindControls();
    settingcontrols::ShowVoiceFrom(ckSystemVoice_, ckMicVoice_, Config().voice_from);
    settingcontrols::FillLanguagePair(cmbSrcCode_, cmbDestCode_);
    settingcontrols::ShowLanguagePair(cmbSrcCode_, cmbDestCode_);
    COptionUI* const modes[] = {opSubtileAll_, opSubtileDest_, opSubtileSrc_};
    // Values 0, 1 and 2 map to all, target only and source only, in this array's order.
    // OnSelectChanged writes them back in the same order.
    SelectIndex(modes, 3, Config().subtitle_show);
    settingcontrols::ShowAlpha(slAlpha_, lbAlpha_, Config().alpha);
    settingcontrols::FillFontSizes(cmbFontSize_, Config().font_size);
    // Colour index i selects the option numbered i+1, because FindControls counts the names from
    // 1.
    SelectIndex(btnDestColor_, kColorCount, Config().dest_color);
    SelectIndex(btnSrcColor_, kColorCount, Config().src_color);
    SelectQuietly(cmbSlientTime_, Config().slient_time);
    FillServers();
}

void TabSetting::FindControls() {
    CPaintManagerUI* manager = GetManager();
    ckSystemVoice_ = Find<COptionUI>(manager, L"ckSystemVoice");
    ckMicVoice_ = Find<COptionUI>(manager, L"ckMicVoice");
    cmbDestCode_ = Find<CMyLanguageComboUI>(manager, L"cmbDestCode");
    cmbSrcCode_ = Find<CMyLanguageComboUI>(manager, L"cmbSrcCode");
    opSubtileAll_ = Find<COptionUI>(manager, L"opSubtileAll");
    opSubtileDest_ = Find<COptionUI>(manager, L"opSubtileDest");
    opSubtileSrc_ = Find<COptionUI>(manager, L"opSubtileSrc");
    slAlpha_ = Find<CSliderUI>(manager, L"slAlpha");
    cmbFontSize_ = Find<CComboUI>(manager, L"cmbFontSize");
    lbAlpha_ = Find<CLabelUI>(manager, L"lbAlpha");
    for (int i = 0; i < kColorCount; ++i) {
        btnDestColor_[i] = Find<COptionUI>(manager, L"btnDestColor" + std::to_wstring(i + 1));
        btnSrcColor_[i] = Find<COptionUI>(manager, L"btnSrcColor" + std::to_wstring(i + 1));
    }
    cmbSlientTime_ = Find<CComboUI>(manager, L"cmbSlientTime");
    cmbLine_ = Find<CComboUI>(manager, L"cmbLine");
    btnSlientTimeInfo_ = Find<CButtonUI>(manager, L"btnSlientTimeInfo");
}

void TabSetting::FillServers() {
    if (cmbLine_ == nullptr) return;
    // The list is cleared first because a changed host list refills it, and the new rows would
    // otherwise be appended after the old ones.
    cmbLine_->RemoveAll();
    const size_t count = Config().GetHosts().size();
    const std::wstring prefix = UiText(L"line");
    for (size_t i = 0; i < count; ++i) {
        auto* item = new CListLabelElementUI;
        // Each row is the localised "line" text followed by a 1-based number, so host index 0
        // shows as that text plus 1.
        item->SetText(prefix + std::to_wstring(i + 1));
        cmbLine_->Add(item);
    }
    ShowServer();
}

void TabSetting::ShowServer() { SelectQuietly(cmbLine_, Config().current_host_index); }

void TabSetting::Notify(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    // The shared handlers see voice and opacity messages first. When one reports the message
    // handled, nothing else sees it.
    if (settingcontrols::HandleVoiceOption(msg, *GetManager(), ckSystemVoice_, ckMicVoice_)) return;
    if (settingcontrols::HandleAlphaSlider(msg, slAlpha_, lbAlpha_)) return;
    if (msg.sType == L"selectchanged") {
        OnSelectChanged(msg.pSender);
    } else if (msg.sType == L"itemselect") {
        OnItemSelect(msg.pSender, static_cast<int>(msg.wParam));
    }
}

void TabSetting::OnSelectChanged(CControlUI* sender) {
    COptionUI* const modes[] = {opSubtileAll_, opSubtileDest_, opSubtileSrc_};
    // The array holding the sender decides which setting is written, and the sender's position in
    // that array is the stored value.
    if (const int mode = IndexOf(modes, 3, sender); mode >= 0) {
        Config().SetSubtitleShow(mode);
    } else if (const int dest = IndexOf(btnDestColor_, kColorCount, sender); dest >= 0) {
        Config().SetDestColor(dest);
    } else if (const int src = IndexOf(btnSrcColor_, kColorCount, sender); src >= 0) {
        Config().SetSrcColor(src);
    }
}

void TabSetting::OnItemSelect(CControlUI* sender, int index) {
    if (sender == cmbSrcCode_) {
        OnSourcePicked(index);
    } else if (sender == cmbDestCode_) {
        OnTargetPicked(index);
    } else if (sender == cmbSlientTime_) {
        // Kept for the file's sake: no observer follows it.
        Config().SetSlientTime(index);
    } else if (sender == cmbFontSize_) {
        Config().SetFontSize(index);
    } else if (sender == cmbLine_ && cmbLine_->IsDropDownOpen()) {
        // Only the user's own choice switches the server, never the
        // selection the page makes when it fills the list.
        OnServerPicked(index);
    }
}

void TabSetting::OnSourcePicked(int index) {
    // Picking the target's language as the source swaps the pair.
    if (index == Config().dest_code) {
        Config().SetLangCode(index, Config().src_code);
    } else {
        Config().SetLangCode(index, Config().dest_code);
    }
}

void TabSetting::OnTargetPicked(int index) {
    // This is the same swap from the target side: with source 2 and target 5, picking 2 as the
    // target gives source 5 and target 2.
    if (index == Config().src_code) {
        Config().SetLangCode(Config().dest_code, index);
    } else {
        Config().SetLangCode(Config().src_code, index);
    }
}

void TabSetting::OnServerPicked(int index) {
    // A negative index, meaning nothing is selected, leaves the host unchanged. The cast to
    // unsigned is reached only for 0 and above.
    if (index < 0) return;
    Config().SetCurrentHostIndex(static_cast<unsigned>(index));
    if (owner_ != nullptr) owner_->ShowTip(true, UiText(L"lineSwitchSuccess"), true);
}

void TabSetting::OnConfigChanged(const std::string& tag) {
    if (tag == "code") {
        settingcontrols::ShowLanguagePair(cmbSrcCode_, cmbDestCode_);
    } else if (tag == "hosts") {
        FillServers();
    } else if (tag == "hosts_index") {
        ShowServer();
    }
}

#include "transcription/CZhuanxieDetailItemUI.h"

#include <algorithm>

#include "platform/dui/CContainerUI.h"
#include "platform/dui/CDPI.h"
#include "platform/dui/CLabelUI.h"
#include "platform/dui/CListUI.h"
#include "platform/dui/COptionUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CRichEditUI.h"
#include "transcription/ZhuanxieDetailPlayback.h"

namespace DuiLib {

namespace {

constexpr int kVerticalRoom = 20;
constexpr int kMeasureHeight = 100000;
constexpr uint32_t kEditorBkColor = 0xFFEBF5FF;
// A line at its longest, made of empty lines, stands as many text lines
// tall: far beyond the toolkit's usual cap on a control's height, which
// would cut the row and draw its editor from the middle.
constexpr int kMaxLineHeight = CZhuanxieDetailItemUI::kMaxTextChars * 100;

void LiftHeightCap(CControlUI* control) {
    control->SetMaxHeight(kMaxLineHeight);
}

int Across(const CDuiRect& rc) { return rc.left + rc.right; }

// The part of a container's width that is not `child`'s: its inset and
// the child's padding, and in a row also the other children, their paddings
// and the gaps between them, each as the row scales it.
int WidthBeside(CContainerUI* parent, CControlUI* child, CDuiSize available) {
    int beside = Across(parent->GetInset());
    if (parent->GetInterface(L"HorizontalLayout") == nullptr) return beside + Across(child->GetPadding());
    int shown = 0;
    for (int i = 0; i < parent->GetCount(); ++i) {
        CControlUI* item = parent->GetItemAt(i);
        if (!item->IsVisible() || item->IsFloat()) continue;
        ++shown;
        beside += Across(item->GetPadding());
        if (item == child) continue;
        const int wanted = item->EstimateSize(available).cx;
        if (wanted > 0) beside += std::clamp(wanted, item->GetMinWidth(), std::max(item->GetMinWidth(), item->GetMaxWidth()));
    }
    return beside + parent->GetChildPadding() * std::max(0, shown - 1);
}

// A height in pixels as the layout's unit of 100 %, rounded up so that the
// layout's scaling gives back no less.
int ScaleBackCovering(const CDPI& dpi, int height) {
    return (height * 100 + dpi.GetScale() - 1) / dpi.GetScale();
}

}  // namespace

void* CZhuanxieDetailItemUI::GetInterface(const CDuiString& name) {
    if (name == L"ZhuanxieDetailItem") return this;
    return CListContainerElementUI::GetInterface(name);
}

void CZhuanxieDetailItemUI::DoInit() {
    CListContainerElementUI::DoInit();
    FindControl(
        [](CControlUI* control, void*) -> CControlUI* {
            LiftHeightCap(control);
            return nullptr;
        },
        nullptr, UIFIND_ALL | UIFIND_ME_FIRST);
    if (manager_ == nullptr) return;
    lblTime_ = static_cast<CLabelUI*>(manager_->FindSubControlByName(this, L"lblTime"));
    lblContent_ = static_cast<CLabelUI*>(manager_->FindSubControlByName(this, L"lblContent"));
    conContent_ = static_cast<CContainerUI*>(manager_->FindSubControlByName(this, L"conContent"));
    btnPlayItem_ = static_cast<COptionUI*>(manager_->FindSubControlByName(this, L"btnPlayItem"));
    if (btnPlayItem_ != nullptr) btnPlayItem_->SetTag(reinterpret_cast<uintptr_t>(this));
}

void CZhuanxieDetailItemUI::SetLine(const std::wstring& label, const std::wstring& text, int64_t startMs,
                                    int64_t endMs, const std::wstring& timeLine) {
    if (lblTime_ != nullptr) lblTime_->SetText(label);
    if (lblContent_ != nullptr) lblContent_->SetText(text);
    startMs_ = startMs;
    endMs_ = endMs;
    timeLine_ = timeLine;
    NeedUpdate();
}

std::wstring CZhuanxieDetailItemUI::GetText() const {
    return lblContent_ != nullptr ? std::wstring(lblContent_->GetText()) : std::wstring();
}

CDuiSize CZhuanxieDetailItemUI::EstimateSize(CDuiSize available) {
    if (manager_ == nullptr || lblTime_ == nullptr || lblContent_ == nullptr || conContent_ == nullptr) {
        return CListContainerElementUI::EstimateSize(available);
    }
    const CDPI& dpi = *manager_->GetDPIObj();
    const int height = ContentHeight(ContentWidth(available));
    // Scaled back and then again by the layout, a height can lose a pixel,
    // which would cut the text's last line.
    lblTime_->SetFixedHeight(ScaleBackCovering(dpi, height));
    conContent_->SetFixedHeight(ScaleBackCovering(dpi, height));
    return CDuiSize{0, RowHeight(height)};
}

int CZhuanxieDetailItemUI::ContentWidth(CDuiSize available) {
    // Each column beside the text and each gap is scaled on its own, as the
    // layout scales it: the text wraps at the very width it is drawn at, not
    // one a pixel narrower, which can take one more line and leave it empty.
    int width = available.cx;
    CControlUI* text = etContent_ != nullptr ? static_cast<CControlUI*>(etContent_) : lblContent_;
    for (CControlUI* control = text; control != this && control->GetParent() != nullptr;
         control = control->GetParent()) {
        auto* parent = static_cast<CContainerUI*>(control->GetParent()->GetInterface(L"Container"));
        if (parent == nullptr) break;
        width -= WidthBeside(parent, control, available);
    }
    return std::max(1, width);
}

int CZhuanxieDetailItemUI::ContentHeight(int width) {
    // The editor has its text measured by paragraph, and a change measures
    // again only what it touched: a text as long as a record's copy is not
    // measured whole at every character typed.
    if (etContent_ != nullptr && etContent_->GetTextLength() > 0) return etContent_->GetTextHeight(width);
    // An empty line keeps the height of one text line.
    const CDuiString text = lblContent_->GetText().empty() ? CDuiString(L"我") : lblContent_->GetText();
    return manager_
        ->MeasureText(CDuiRect(0, 0, width, kMeasureHeight), text, lblContent_->GetFont(), DT_CALCRECT | DT_WORDBREAK,
                      false)
        .GetHeight();
}

int CZhuanxieDetailItemUI::RowHeight(int textHeight) const {
    return textHeight + manager_->GetDPIObj()->Scale(kVerticalRoom) + 1;
}

int CZhuanxieDetailItemUI::OneLineHeight() {
    if (manager_ == nullptr || lblContent_ == nullptr) return 0;
    const CDuiRect content = manager_->MeasureText(CDuiRect(0, 0, kMeasureHeight, kMeasureHeight), L"我",
                                                   lblContent_->GetFont(), DT_CALCRECT | DT_WORDBREAK, false);
    return RowHeight(content.GetHeight());
}

void CZhuanxieDetailItemUI::SetEditMode(bool on) {
    if (editing_ == on || manager_ == nullptr || conContent_ == nullptr || lblContent_ == nullptr) return;
    editing_ = on;
    if (on) {
        lblContent_->SetVisible(false);
        if (btnPlayItem_ != nullptr) btnPlayItem_->SetVisible(true);
        auto editor = std::make_unique<CRichEditUI>();
        editor->SetName(L"etContent");
        editor->SetFont(lblContent_->GetFont());
        editor->SetBkColor(kEditorBkColor);
        editor->SetMultiLine(true);
        editor->SetRich(false);
        editor->SetLimitText(kMaxTextChars);
        LiftHeightCap(editor.get());
        editor->SetText(lblContent_->GetText());
        editor->OnNotify += [this](void* param) { return OnContentNotify(param); };
        etContent_ = editor.get();
        conContent_->Add(editor.release());
        etContent_->SetFocus();
        etContent_->SetSel(0, 0);
        NeedParentUpdate();
        return;
    }
    conContent_->Remove(etContent_);
    etContent_ = nullptr;
    lblContent_->SetVisible(true);
    if (btnPlayItem_ != nullptr) {
        btnPlayItem_->Selected(false, true);
        btnPlayItem_->SetVisible(false);
    }
    zhuanxie_playback::SetPlaybackPaused(true);
    NeedParentUpdate();
}

void CZhuanxieDetailItemUI::SetEditorColor(uint32_t color) {
    if (etContent_ != nullptr) etContent_->SetTextColor(color);
}

bool CZhuanxieDetailItemUI::OnContentNotify(void* param) {
    const auto* msg = static_cast<TNotifyUI*>(param);
    if (msg == nullptr || etContent_ == nullptr || msg->pSender != etContent_) return true;
    if (msg->sType == L"caretmoved") {
        ShowCaret();
    } else if (msg->sType == L"textchanged") {
        lblContent_->SetText(etContent_->GetText());
        // The line's height follows its text.
        NeedParentUpdate();
    }
    return true;
}

void CZhuanxieDetailItemUI::ShowCaret() {
    CListUI* list = GetOwner();
    if (list == nullptr) return;
    // The editor keeps its place in the row as the row grows or shrinks
    // with the text, and, as tall as its text once laid out again, scrolls
    // no more: the caret's place in the whole text holds for the layout to
    // come. Until then a paste may have scrolled it inside its old height.
    CDuiRect caret = etContent_->GetCaretRect();
    caret.Offset(0, etContent_->GetScrollPos().cy - rcItem_.top);
    list->EnsureVisible(list->GetItemIndex(this), caret.top, caret.bottom);
}

}  // namespace DuiLib

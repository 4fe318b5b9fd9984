#include "ui/CSubtitleItemUI.h"

#include <algorithm>

#include "platform/dui/CLabelUI.h"
#include "platform/dui/CPaintManagerUI.h"

namespace DuiLib {

void* CSubtitleItemUI::GetInterface(const CDuiString& name) {
    if (name == L"SubtitleItem") return this;
    return CListContainerElementUI::GetInterface(name);
}

void CSubtitleItemUI::DoInit() {
    CListContainerElementUI::DoInit();
    if (manager_ == nullptr) return;
    lblSrc_ = static_cast<CLabelUI*>(manager_->FindSubControlByName(this, L"lblSrc"));
    lblDest_ = static_cast<CLabelUI*>(manager_->FindSubControlByName(this, L"lblDest"));
}

void CSubtitleItemUI::SetTexts(const CDuiString& recognised, const CDuiString& translated, bool showSrc,
                               bool showDest) {
    if (lblSrc_ != nullptr) lblSrc_->SetText(recognised);
    if (lblDest_ != nullptr) lblDest_->SetText(translated);
    ApplyShow(showSrc, showDest);
}

void CSubtitleItemUI::ApplyShow(bool showSrc, bool showDest) {
    if (lblSrc_ != nullptr) lblSrc_->SetVisible(showSrc && !lblSrc_->GetText().empty());
    if (lblDest_ != nullptr) lblDest_->SetVisible(showDest && !lblDest_->GetText().empty());
    NeedUpdate();
}

int CSubtitleItemUI::MeasureLabel(CLabelUI* label, int width) {
    const CDPI& dpi = *manager_->GetDPIObj();
    const CDuiRect measured = manager_->MeasureText(CDuiRect(0, 0, width, 100000), label->GetText(),
                                                    label->GetFont(), DT_WORDBREAK | DT_LEFT | DT_TOP, false);
    const int height = std::max(dpi.Scale(kMinLineHeight), dpi.Scale(kLineGap) + measured.GetHeight());
    label->SetFixedHeight(dpi.ScaleBack(height));
    return height;
}

CDuiSize CSubtitleItemUI::EstimateSize(CDuiSize available) {
    if (manager_ == nullptr) return CListContainerElementUI::EstimateSize(available);
    int height = 1;
    if (lblSrc_ != nullptr && lblSrc_->IsVisible()) height = MeasureLabel(lblSrc_, available.cx) + 1;
    if (lblDest_ != nullptr && lblDest_->IsVisible()) height += MeasureLabel(lblDest_, available.cx);
    return CDuiSize{0, height};
}

}  // namespace DuiLib

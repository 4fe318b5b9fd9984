/*
 * Builds an expandable question row. DoInit finds the question label, the arrow check box and the
 * answer label among the row's children and hooks their notifications. A click on the question
 * flips the arrow, and the arrow's select change shows or hides the answer. The row then asks its
 * parent to lay out again, which calls EstimateSize to get the new height from the answer's
 * wrapped text. SetTexts can reach only the labels DoInit found, so it must come after DoInit.
 */
#include "ui/CHelpItemUI.h"

#include "platform/dui/CCheckBoxUI.h"
#include "platform/dui/CDPI.h"
#include "platform/dui/CLabelUI.h"
#include "platform/dui/CPaintManagerUI.h"

using namespace DuiLib;

void CHelpItemUI::DoInit() {
    CListContainerElementUI::DoInit();
    // Without a paint manager no child can be found, so the pointers stay null and every later
    // method skips the label it would touch.
    if (manager_ == nullptr) return;
    lblQuestion_ = manager_->FindSubControlByName(this, L"lblQuestion");
    ckArrow_ = static_cast<CCheckBoxUI*>(manager_->FindSubControlByName(this, L"ckArrow"));
    lblAnswer_ = static_cast<CLabelUI*>(manager_->FindSubControlByName(this, L"lblAnswer"));
    // The children belong to this row, so their handlers never outlive it.
    if (ckArrow_ != nullptr) {
        ckArrow_->OnNotify += [this](void* param) {
            if (static_cast<TNotifyUI*>(param)->sType == L"selectchanged") OnArrowChanged();
            return true;
        };
    }
    if (lblQuestion_ != nullptr) {
        lblQuestion_->OnNotify += [this](void* param) {
            // Flips the arrow rather than the answer, so OnArrowChanged stays the one place that
            // shows or hides the answer and the arrow always matches it.
            if (static_cast<TNotifyUI*>(param)->sType == L"click" && ckArrow_ != nullptr) {
                ckArrow_->Selected(!ckArrow_->IsSelected(), true);
            }
            return true;
        };
    }
}

void CHelpItemUI::SetTexts(const CDuiString& question, const CDuiString& answer) {
    if (lblQuestion_ != nullptr) {
        lblQuestion_->SetText(question);
        lblQuestion_->SetToolTip(question);
    }
    if (lblAnswer_ != nullptr) lblAnswer_->SetText(answer);
}

void CHelpItemUI::OnArrowChanged() {
    if (lblAnswer_ != nullptr && ckArrow_ != nullptr) lblAnswer_->SetVisible(ckArrow_->IsSelected());
    // The row's height changed, so the parent list must measure and place its rows again.
    NeedParentUpdate();
}

CDuiSize CHelpItemUI::EstimateSize(CDuiSize available) {
    if (manager_ == nullptr) return CListContainerElementUI::EstimateSize(available);
    int height = manager_->GetDPIObj()->Scale(kQuestionHeight);
    if (lblAnswer_ != nullptr && lblAnswer_->IsVisible()) {
        const CDuiRect insets = lblAnswer_->GetTextPadding();
        const CDuiRect spacing = lblAnswer_->GetPadding();
        // The text width left once the answer's text insets and outer padding are taken off, e.g.
        // 300 - 5 - 5 - 0 - 0 = 290. A width of zero or less is measured as 1 pixel wide, and the
        // 100000 height keeps the wrapped text from being cut.
        const int width = available.cx - insets.left - insets.right - spacing.left - spacing.right;
        const CDuiRect text = manager_->MeasureText(CDuiRect(0, 0, width > 0 ? width : 1, 100000),
                                                    lblAnswer_->GetText(), lblAnswer_->GetFont(),
                                                    DT_WORDBREAK | DT_LEFT | DT_TOP, false);
        height += text.GetHeight() + insets.top + insets.bottom + spacing.top + spacing.bottom;
    }
    return CDuiSize{0, height};
}

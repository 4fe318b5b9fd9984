#pragma once

#include "platform/dui/CListContainerElementUI.h"

namespace DuiLib {
class CCheckBoxUI;
class CLabelUI;
}  // namespace DuiLib

// One question of the help list, built from "help_list_item.xml": the
// question and an arrow on one line, the answer under them, hidden until the
// question or the arrow opens it. Its height follows the open answer's
// wrapped text.
class CHelpItemUI : public DuiLib::CListContainerElementUI {
public:
    static constexpr int kQuestionHeight = 22;

    DuiLib::CDuiString GetClass() const override { return L"HelpItemUI"; }
    void DoInit() override;
    DuiLib::CDuiSize EstimateSize(DuiLib::CDuiSize available) override;

    void SetTexts(const DuiLib::CDuiString& question, const DuiLib::CDuiString& answer);

private:
    void OnArrowChanged();

    DuiLib::CControlUI* lblQuestion_ = nullptr;
    DuiLib::CCheckBoxUI* ckArrow_ = nullptr;
    DuiLib::CLabelUI* lblAnswer_ = nullptr;
};

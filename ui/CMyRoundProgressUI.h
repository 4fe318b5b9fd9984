#pragma once

#include "ui/CMyRoundButtonUI.h"

namespace DuiLib {

// A rounded bar whose filled part, a rounded shape of its own in the fore
// colour, covers the given fraction of the width from the left. Layout tag
// "MyRoundProgress".
class CMyRoundProgressUI : public CMyRoundButtonUI {
public:
    ~CMyRoundProgressUI() override = default;

    CDuiString GetClass() const override { return L"MyRoundProgressUI"; }
    void* GetInterface(const CDuiString& name) override;

    double GetProgress() const { return progress_; }
    // The filled fraction (received / total); repaints when it changed.
    void SetProgress(double progress);

    void PaintForeColor(cairo_t* cr) override;

private:
    double progress_ = 0.0;
};

}  // namespace DuiLib

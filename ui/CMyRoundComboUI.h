#pragma once

#include "platform/dui/CComboUI.h"

namespace DuiLib {

// A combo painted as a rounded shape in its background colour, with an
// arrow image that shows whether its list is open. Layout tag "MyRoundCombo".
class CMyRoundComboUI : public CComboUI {
public:
    ~CMyRoundComboUI() override = default;

    CDuiString GetClass() const override { return L"MyRoundComboUI"; }
    void* GetInterface(const CDuiString& name) override;

    CDuiSize GetRound() const { return round_; }
    // The arrow image painted now: the open arrow while the list is open
    // (when one is set), else the closed one.
    CDuiString GetCurrentArrow() const { return currentArrow_; }

    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void PaintBkColor(cairo_t* cr) override;
    // The arrow takes the place of the background image.
    void PaintBkImage(cairo_t* cr) override;
    // The outline is part of the rounded shape.
    void PaintBorder(cairo_t* cr) override;

protected:
    void OnDropDownChanged(bool open) override;

private:
    CDuiSize round_;
    CDuiString arrowDown_;
    CDuiString arrowUp_;
    CDuiString currentArrow_;
};

}  // namespace DuiLib

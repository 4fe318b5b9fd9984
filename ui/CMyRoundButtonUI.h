#pragma once

#include "platform/dui/CButtonUI.h"

namespace DuiLib {

// A button painted as a rounded shape: its state's background colour inside
// an outline in the border colour. Layout tag "MyRoundButton".
class CMyRoundButtonUI : public CButtonUI {
public:
    ~CMyRoundButtonUI() override = default;

    CDuiString GetClass() const override { return L"MyRoundButtonUI"; }
    void* GetInterface(const CDuiString& name) override;

    CDuiSize GetRound() const { return round_; }

    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void PaintBkColor(cairo_t* cr) override;
    // The outline is part of the rounded shape; a square border on top of
    // it would show its corners.
    void PaintBorder(cairo_t* cr) override;

protected:
    // The ring follows the rounded shape.
    int FocusRingRadius() const override;

    CDuiSize round_;
};

}  // namespace DuiLib

#pragma once

#include "platform/dui/CEditUI.h"

namespace DuiLib {

// An edit painted as a rounded shape in its background colour, with an
// optional password-eye image. Layout tag "MyRoundEdit".
class CMyRoundEditUI : public CEditUI {
public:
    ~CMyRoundEditUI() override = default;

    CDuiString GetClass() const override { return L"MyRoundEditUI"; }
    void* GetInterface(const CDuiString& name) override;

    CDuiSize GetRound() const { return round_; }
    bool IsShowPsdEye() const { return showPsdEye_; }
    CDuiString GetPsdImage() const { return psdImage_; }

    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void PaintBkColor(cairo_t* cr) override;
    void PaintBkImage(cairo_t* cr) override;
    // The outline is part of the rounded shape.
    void PaintBorder(cairo_t* cr) override;

private:
    CDuiSize round_;
    bool showPsdEye_ = false;
    CDuiString psdImage_;
};

}  // namespace DuiLib

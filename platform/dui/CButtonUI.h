#pragma once

#include "platform/dui/CLabelUI.h"

namespace DuiLib {

// A label that is clicked: hot while the mouse is over it, pushed while the
// button is held, "click" when released over it. Each state may have its
// own image, background colour and text colour.
class CButtonUI : public CLabelUI {
public:
    CButtonUI();

    CDuiString GetClass() const override { return L"ButtonUI"; }
    void* GetInterface(const CDuiString& name) override;

    bool Activate() override;
    void SetEnabled(bool enabled = true) override;
    // A button clicked keeps the focus, but shows it only when Tab brought it.
    bool ShowsFocus() const override;
    uint32_t GetButtonState() const;
    void SetButtonState(uint32_t state) { buttonState_ = state; }

    uint32_t GetHotBkColor() const { return hotBkColor_; }
    uint32_t GetPushedBkColor() const { return pushedBkColor_; }
    uint32_t GetDisabledBkColor() const { return disabledBkColor_; }
    uint32_t GetHotTextColor() const { return hotTextColor_; }
    uint32_t GetPushedTextColor() const { return pushedTextColor_; }
    uint32_t GetFocusedTextColor() const { return focusedTextColor_; }
    CDuiString GetNormalImage() const { return normalImage_; }
    void SetNormalImage(const CDuiString& image);
    void SetHotImage(const CDuiString& image);
    void SetPushedImage(const CDuiString& image);

    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void DoEvent(TEventUI& event) override;
    void PaintBkColor(cairo_t* cr) override;
    void PaintStatusImage(cairo_t* cr) override;

protected:
    uint32_t CurrentTextColor() const override;
    bool HasFocusedLook() const override;
    // The background for the state: disabled, else pushed, else hot, each
    // only when set, else the plain background.
    uint32_t CurrentBkColor() const override;

    uint32_t buttonState_ = 0;
    uint32_t hotBkColor_ = 0;
    uint32_t pushedBkColor_ = 0;
    uint32_t disabledBkColor_ = 0;
    uint32_t hotTextColor_ = 0;
    uint32_t pushedTextColor_ = 0;
    uint32_t focusedTextColor_ = 0;
    CDuiString normalImage_;
    CDuiString hotImage_;
    CDuiString pushedImage_;
    CDuiString focusedImage_;
    CDuiString disabledImage_;
};

}  // namespace DuiLib

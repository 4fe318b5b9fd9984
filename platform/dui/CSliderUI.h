#pragma once

#include "platform/dui/CProgressUI.h"

namespace DuiLib {

// A progress bar with a thumb the user drags or clicks to: "valuechanged"
// when the mouse is released, and with move reporting on,
// "movevaluechanged" at every step while it is dragged. While the user
// holds the thumb, the program's SetValue leaves the value alone.
class CSliderUI : public CProgressUI {
public:
    CDuiString GetClass() const override { return L"SliderUI"; }
    void* GetInterface(const CDuiString& name) override;

    void SetValue(int value);
    bool IsDragging() const { return dragging_; }
    void SetCanSendMove(bool send) { sendMove_ = send; }
    bool GetCanSendMove() const { return sendMove_; }
    CDuiSize GetThumbSize() const;
    void SetThumbSize(CDuiSize size) { thumbSize_ = size; }
    CDuiRect GetThumbRect() const;

    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void DoEvent(TEventUI& event) override;
    // The thumb goes over the filled bar.
    void PaintForeImage(cairo_t* cr) override;

private:
    int ValueAt(CDuiPoint pt) const;

    bool dragging_ = false;
    bool hot_ = false;
    bool sendMove_ = false;
    CDuiSize thumbSize_{10, 10};
    CDuiString thumbImage_;
    CDuiString thumbHotImage_;
    CDuiString thumbPushedImage_;
    uint32_t thumbColor_ = 0;
};

}  // namespace DuiLib

#pragma once

#include "platform/dui/CLabelUI.h"

namespace DuiLib {

// A bar filled in proportion to value between min and max, left to right
// (or bottom to top when not horizontal), with the fore colour or image.
class CProgressUI : public CLabelUI {
public:
    CDuiString GetClass() const override { return L"ProgressUI"; }
    void* GetInterface(const CDuiString& name) override;

    bool IsHorizontal() const { return horizontal_; }
    void SetHorizontal(bool horizontal = true);
    int GetMinValue() const { return min_; }
    void SetMinValue(int value);
    int GetMaxValue() const { return max_; }
    void SetMaxValue(int value);
    int GetValue() const { return value_; }
    void SetValue(int value);
    // The filled part of the control's rectangle.
    CDuiRect GetFilledRect() const;

    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void PaintForeColor(cairo_t* cr) override;
    void PaintForeImage(cairo_t* cr) override;

private:
    bool horizontal_ = true;
    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
};

}  // namespace DuiLib

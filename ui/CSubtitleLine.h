#pragma once

#include <cstdint>

#include "platform/dui/UIDefine.h"

namespace DuiLib {

// One line of a subtitle pair: its text, colour, font and where it was last
// placed. It is plain data the pair draws, not a control: a long session
// keeps tens of thousands of them, and a control costs several times as
// much as the text it shows.
class CSubtitleLine {
public:
    static constexpr uint32_t kDefaultColor = 0xFFFFFFFF;
    static constexpr int kDefaultFont = 4;
    // Vertically centred in its height, broken at words.
    static constexpr uint32_t kTextStyle = DT_VCENTER | DT_WORDBREAK;

    const CDuiString& GetText() const { return text_; }
    void SetText(const CDuiString& text) { text_ = text; }
    // Shown when its pair asks for it and it has a text.
    bool IsVisible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    uint32_t GetTextColor() const { return color_; }
    void SetTextColor(uint32_t color) { color_ = color; }
    int GetFont() const { return font_; }
    void SetFont(int font) { font_ = font; }
    // Where the pair's last layout put it, in window pixels.
    const CDuiRect& GetPos() const { return rect_; }
    void SetPos(const CDuiRect& rect) { rect_ = rect; }
    // Its height in scaled pixels, from the pair's last measure.
    int GetHeight() const { return height_; }
    void SetHeight(int height) { height_ = height; }

private:
    CDuiString text_;
    CDuiRect rect_;
    uint32_t color_ = kDefaultColor;
    int font_ = kDefaultFont;
    int height_ = 0;
    bool visible_ = false;
};

}  // namespace DuiLib

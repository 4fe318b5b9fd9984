#pragma once

#include <cstdint>

#include "platform/dui/CControlUI.h"

// The rounded look shared by the program's own controls: a closed outline
// with quarter arcs in its corners, stroked with a pen and filled.
namespace DuiLib {

// Reads a "round" value: two decimal integers separated by one character
// ("42,42"). False, and round untouched, when it does not start with a number.
bool ParseRoundValue(const CDuiString& value, CDuiSize& round);

// The outline colour of a rounded control: "focusbordercolor" while it
// shows the focus (a button only when Tab brought it), else
// "disabledbordercolor" while it is disabled (each only when set), else
// "bordercolor".
uint32_t RoundBorderColor(const CControlUI& control);

// The rounded shape of rc: corner radius half the round width scaled to the
// control's window (only the width counts), outline of penWidth pixels in
// penColor, filled with fillColor; colours as the control adjusts them.
void PaintRoundShape(cairo_t* cr, const CControlUI& control, const CDuiRect& rc, int roundWidth, int penWidth,
                     uint32_t penColor, uint32_t fillColor);

}  // namespace DuiLib

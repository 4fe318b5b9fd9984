/*
 * Drives the one-line edit and the multi-line rich edit through a table of input sequences and
 * checks the text, selection and clipboard each ends with. Standalone tests then cover undo
 * notifications, the rich edit's default limit, scrolling, click positions inside combined
 * characters, selection painting and the edit's cached line layout. For each table row, HostFor
 * builds a fresh host and Prepare sets its flags, text, selection and focus. The row then seeds
 * the clipboard and replays its Inputs through Send, which uses PosFromChar to turn character
 * boundaries into window points for the paint manager's handlers. The painting and layout fixtures
 * render the edit to a PNG in a temporary directory and read pixels back, and the layout test
 * compares CEditUI::LinesLaidOut before and after each change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Utf8.h"
#include "platform/dui/CEditUI.h"
#include "platform/dui/CRichEditUI.h"
#include "platform/dui/Clipboard.h"
#include "tests/platform/dui/DuiTestSupport.h"
#include "tests/support/TempDir.h"

using namespace DuiLib;

namespace {

// The text boxes the table is run on: the one-line edit, and the multi-line
// rich edit (the transcript's editor, and read-only the record viewer).
enum class BoxKind { Edit, RichEdit };

// Limited: editable, with room for kSmallLimit characters.
enum class BoxState { Editable, ReadOnly, Disabled, Password, Limited };
// Sixteen characters, so the limit rows' L"0123456789abcdef" fills a Limited box exactly, and
// L"0123456789" leaves room for six more.
const int kSmallLimit = 16;
// The one-line edit's own maximum length.
const unsigned kEditMaxChar = 255;

// One input, sent as the GTK host sends it. A mouse input points at the
// character boundary `at`, `part` of the way on to the next one, and `dx`
// pixels further (out of the text, or out of the box).
struct Input {
    // Key and Char carry `code`; Down, Move, Up and DoubleClickEvent are each one host event;
    // Click and DoubleClick are expanded by Send into the event sequence a host sends for them.
    enum Type { Key, Char, Down, Move, Up, DoubleClickEvent, Click, DoubleClick };
    Type type;
    // The virtual-key code for Key, the character for Char; mouse inputs leave it 0.
    uint32_t code = 0;
    // MK_ flags. Send passes them to the key, char and button-down handlers only, so Shift on a
    // Move or an Up has no effect.
    uint32_t keyState = 0;
    // at, part and dx are read only by PointOf, so keyboard inputs leave them at zero.
    int at = 0;
    double part = 0;
    int dx = 0;
};

// Aggregate initialisation fills type, code and keyState in declaration order and leaves the mouse
// fields at their defaults.
Input Key(uint32_t vk, uint32_t keyState = 0) { return Input{Input::Key, vk, keyState}; }
// Ctrl and a letter, as the control character the host makes of it.
Input Ctrl(char letter, uint32_t keyState = 0) {
    // 'a' becomes 1, 'c' 3 and 'z' 26. MK_CONTROL is always set, and `keyState` can add MK_SHIFT,
    // as the Ctrl+Shift+Z rows do.
    return Input{Input::Char, static_cast<uint32_t>(letter - 'a' + 1), MK_CONTROL | keyState};
}
// The code stays 0; the point is worked out only when Send delivers the input.
Input Mouse(Input::Type type, int at, double part = 0, int dx = 0, uint32_t keyState = 0) {
    return Input{type, 0, keyState, at, part, dx};
}
// One Char input per wchar_t, with no key state, in the string's order.
std::vector<Input> Typed(const std::wstring& text) {
    std::vector<Input> typed;
    for (const wchar_t ch : text) typed.push_back(Input{Input::Char, static_cast<uint32_t>(ch)});
    return typed;
}
// `first` is taken by value, so the operands are left as they were. One side must already be a
// std::vector<Input>, which is why rows wrap brace lists in std::vector<Input>{...} before adding
// them to Typed results.
std::vector<Input> operator+(std::vector<Input> first, const std::vector<Input>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// The clipboard holds this before each row.
const wchar_t kClip[] = L"clip";

// One row of the table: a box in a starting state, the inputs sent to it, and the text, selection
// and clipboard it must end with.
struct TextBoxCase {
    // Printed by PrintTo, so a failing row is named by this sentence in the test output.
    const char* what;
    BoxKind kind;
    BoxState state;
    const wchar_t* text;
    std::pair<int, int> selection;  // anchor, caret
    std::vector<Input> input;
    // endText, endSelection and endClipboard are compared after every input has been sent;
    // endSelection is anchor then caret, like `selection`.
    const wchar_t* endText;
    std::pair<int, int> endSelection;
    const wchar_t* endClipboard;
    // What the clipboard holds before the input.
    const wchar_t* clipboard = kClip;
};

// Without this overload googletest prints the parameter as raw bytes; with it each row shows as
// its description.
void PrintTo(const TextBoxCase& c, std::ostream* os) { *os << c.what; }

// A text box of one kind in a headless window, seen the way every row
// checks it.
class TextBoxHost {
public:
    // Hosts are owned through std::unique_ptr<TextBoxHost>, so the derived window and control are
    // destroyed through this virtual destructor.
    virtual ~TextBoxHost() = default;
    // Sets the box's flags, its text, the selection as anchor then caret, and the focus. It can be
    // called again on the same host, as the undo test does, so every flag is set each time rather
    // than only the ones the state turns on.
    virtual void Prepare(BoxState state, const std::wstring& text, std::pair<int, int> selection) = 0;
    // A window point at the character boundary `position`, which mouse inputs are aimed at and
    // click sweeps start from.
    virtual CDuiPoint PosFromChar(int position) = 0;
    virtual std::wstring Text() = 0;
    virtual std::pair<int, int> Selection() = 0;
    // The manager every input is delivered to, as the window's host would deliver it.
    virtual CPaintManagerUI& Manager() = 0;
};

class EditHost : public TextBoxHost {
public:
    // The 10-pixel left text padding is what the row clicking 5 pixels left of the text aims into.
    // The second control gives the window something other than the box.
    EditHost()
        : window_(L"<VerticalLayout><Edit name='box' height='40' textpadding='10,0,10,0'/>"
                  L"<Button name='other' height='40'/></VerticalLayout>"),
          edit_(static_cast<CEditUI*>(window_[L"box"])) {}

    void Prepare(BoxState state, const std::wstring& text, std::pair<int, int> selection) override {
        // The flags are cleared as well as set, so a host reused by a second Prepare does not keep
        // a previous state's read-only or password mode.
        edit_->SetReadOnly(state == BoxState::ReadOnly);
        edit_->SetPasswordMode(state == BoxState::Password);
        // Put back to the edit's own maximum when not Limited, so a limit from an earlier Prepare
        // does not carry over.
        edit_->SetMaxChar(state == BoxState::Limited ? kSmallLimit : kEditMaxChar);
        edit_->SetText(text);
        // The selection is set after the text, so its positions index the new text.
        edit_->SetSel(selection.first, selection.second);
        edit_->SetFocus();
        // Disabling comes after the text, selection and focus are set, so the disabled rows start
        // from a focused box with a selection and expect every input to leave that selection as it
        // is.
        if (state == BoxState::Disabled) edit_->SetEnabled(false);
    }
    CDuiPoint PosFromChar(int position) override { return edit_->PosFromChar(position); }
    std::wstring Text() override { return edit_->GetText(); }
    // The anchor comes first, so a backwards selection compares as {7, 4}, not {4, 7}.
    std::pair<int, int> Selection() override {
        return {edit_->GetSelection().GetAnchor(), edit_->GetSelection().GetCaret()};
    }
    CPaintManagerUI& Manager() override { return window_.manager; }

private:
    duitest::Window window_;
    CEditUI* edit_;
};

// A multi-line box narrow enough that a sentence of a dozen words wraps.
class RichEditHost : public TextBoxHost {
public:
    // The 160-by-200 window is what makes kWrapped wrap inside the box; the 120-pixel box with a
    // 4-pixel inset keeps kLines' three lines in view.
    RichEditHost()
        : window_(L"<VerticalLayout><RichEdit name='box' height='120' inset='4,4,4,4'/>"
                  L"<Button name='other' height='40'/></VerticalLayout>",
                  160, 200),
          edit_(static_cast<CRichEditUI*>(window_[L"box"])) {}

    void Prepare(BoxState state, const std::wstring& text, std::pair<int, int> selection) override {
        edit_->SetReadOnly(state == BoxState::ReadOnly);
        // Limited rows get kSmallLimit; every other state gets the control's default limit, which
        // TheRichEditTakesAtMostItsDefaultLimitFromTheUser tests.
        edit_->SetLimitText(state == BoxState::Limited ? kSmallLimit : CRichEditUI::kDefaultLimitText);
        edit_->SetText(text);
        // Lays out the new text before the selection is set, so the selection and any PosFromChar
        // a row asks for are worked out on the text's laid-out lines.
        window_.manager.UpdateLayout();
        edit_->SetSel(selection.first, selection.second);
        edit_->SetFocus();
        if (state == BoxState::Disabled) edit_->SetEnabled(false);
    }
    // A little into the line, below its top.
    CDuiPoint PosFromChar(int position) override {
        // Moved 3 pixels down, so a click aimed here falls inside the line and not on the edge it
        // shares with the line above.
        const CDuiPoint pt = edit_->PosFromChar(position);
        return CDuiPoint{pt.x, pt.y + 3};
    }
    std::wstring Text() override { return edit_->GetText(); }
    // Anchor first, like EditHost::Selection, so both hosts' results compare the same way.
    std::pair<int, int> Selection() override { return {edit_->GetSelAnchor(), edit_->GetSelCaret()}; }
    CPaintManagerUI& Manager() override { return window_.manager; }

private:
    duitest::Window window_;
    CRichEditUI* edit_;
};

// Gives nullptr only for a value outside BoxKind; the tests assert the host is non-null before
// they use it.
std::unique_ptr<TextBoxHost> HostFor(BoxKind kind) {
    switch (kind) {
        case BoxKind::Edit: return std::make_unique<EditHost>();
        case BoxKind::RichEdit: return std::make_unique<RichEditHost>();
    }
    return nullptr;
}

// Starts at boundary `at`, moves `part` of the way to boundary at + 1, then adds `dx`. With
// boundaries 5 and 6 at x 50 and 58 and part 0.7, the offset 8 × 0.7 = 5.6 truncates to 5, giving
// x 55; dx 40 would give 95. The y is boundary `at`'s. When `at` is the text's end, part is 0 in
// every row, so the next boundary's x does not matter.
CDuiPoint PointOf(TextBoxHost& host, const Input& input) {
    CDuiPoint pt = host.PosFromChar(input.at);
    const int next = host.PosFromChar(input.at + 1).x;
    pt.x += static_cast<int>((next - pt.x) * input.part) + input.dx;
    return pt;
}

void Send(TextBoxHost& host, const Input& input) {
    CPaintManagerUI& manager = host.Manager();
    // Keyboard inputs skip PointOf, so they never call PosFromChar.
    const CDuiPoint pt = input.type == Input::Key || input.type == Input::Char ? CDuiPoint{} : PointOf(host, input);
    switch (input.type) {
        case Input::Key: manager.HandleKeyDown(input.code, input.keyState); return;
        case Input::Char: manager.HandleChar(static_cast<wchar_t>(input.code), input.keyState); return;
        case Input::Down: manager.HandleButtonDown(pt, input.keyState); return;
        case Input::Move: manager.HandleMouseMove(pt); return;
        case Input::Up: manager.HandleButtonUp(pt); return;
        case Input::DoubleClickEvent: manager.HandleDoubleClick(pt); return;
        // Down then Up at one point, with key state on the press only, as for a real click.
        case Input::Click:
            manager.HandleButtonDown(pt, input.keyState);
            manager.HandleButtonUp(pt);
            return;
        // Down, Up, DoubleClick, Up: a host that reports the second press only as a double-click.
        // Rows that send Down, Up, Down and DoubleClickEvent cover a host that also sends the
        // second press as a down.
        case Input::DoubleClick:
            manager.HandleButtonDown(pt, input.keyState);
            manager.HandleButtonUp(pt);
            manager.HandleDoubleClick(pt);
            manager.HandleButtonUp(pt);
            return;
    }
}

// Parameterised by TextBoxCase, so each row in kCases runs as its own test with a host of its own.
class TextBoxInput : public ::testing::TestWithParam<TextBoxCase> {};

TEST_P(TextBoxInput, EndsWithTheTextSelectionAndClipboardOfADesktopTextBox) {
    const TextBoxCase& c = GetParam();
    const std::unique_ptr<TextBoxHost> host = HostFor(c.kind);
    // Stops the row before the null host would be dereferenced.
    ASSERT_NE(host, nullptr);
    host->Prepare(c.state, c.text, c.selection);
    // Set after Prepare and before any input, so every row starts from its own clipboard and never
    // from what an earlier row copied.
    SetClipboardText(c.clipboard);
    for (const Input& input : c.input) Send(*host, input);
    EXPECT_EQ(host->Text(), c.endText);
    EXPECT_EQ(host->Selection(), c.endSelection);
    EXPECT_EQ(GetClipboardText(), c.endClipboard);
}

using K = BoxKind;
using S = BoxState;
using I = Input;
const wchar_t kLine[] = L"one two three";  // words at [0, 3), [4, 7), [8, 13)
const wchar_t kLines[] = L"abcd\nabcd\nabcd";  // lines at 0, 5 and 10: the same glyphs in the same columns
// Long enough to wrap over several lines in RichEditHost's 160-pixel window, so Down and Up move
// between wrapped lines rather than between lines a break ends.
const wchar_t kWrapped[] = L"one two three four five six seven eight nine ten eleven twelve thirteen";
// Characters drawn as one: "café" with its accent apart at [3, 5), an
// emoji with its skin tone at [1, 3) and a family joined by two ZWJs at
// [1, 6).
const wchar_t kAccent[] = L"cafe\u0301 au lait";
const wchar_t kSkinTone[] = L"a\U0001F44D\U0001F3FDb";
// kFamily + 1 drops the leading "a", so the family takes [0, 5) and "b" sits at 5, which the
// Ctrl+Right row expects to pass over as one word ending at 6.
const wchar_t kFamily[] = L"a\U0001F468\u200D\U0001F469\u200D\U0001F467b";
const uint32_t kShift = MK_SHIFT;
// For Key and Mouse inputs. Ctrl adds MK_CONTROL itself, so Ctrl+Shift+Z passes MK_SHIFT alone.
const uint32_t kCtrlShift = MK_CONTROL | MK_SHIFT;

// Each row is: description, box kind, state, starting text, starting anchor and caret, inputs,
// then the expected text, anchor and caret, and clipboard, with an optional clipboard to start
// from. In "Ctrl+V replaces the selection", {4, 7} covers "two", the paste of kClip gives "one
// clip three", and the caret lands after the four pasted characters at 4 + 4 = 8. In "a paste is
// cut to the room left", the first paste fills positions 10 to 14 and the second adds only "cl"
// before the limit of 16.
const TextBoxCase kCases[] = {
    // --- the mouse
    {"a click places the caret at the boundary it is on", K::Edit, S::Editable, kLine, {0, 0},
     {Mouse(I::Click, 5)}, kLine, {5, 5}, kClip},
    {"a click past a character's middle places the caret after it", K::Edit, S::Editable, kLine, {0, 0},
     {Mouse(I::Click, 5, 0.7)}, kLine, {6, 6}, kClip},
    {"a click before a character's middle places the caret before it", K::Edit, S::Editable, kLine, {0, 0},
     {Mouse(I::Click, 5, 0.3)}, kLine, {5, 5}, kClip},
    {"a click right of the text places the caret at its end", K::Edit, S::Editable, kLine, {0, 0},
     {Mouse(I::Click, 13, 0, 40)}, kLine, {13, 13}, kClip},
    {"a click in the padding left of the text places the caret at its start", K::Edit, S::Editable, kLine, {9, 9},
     {Mouse(I::Click, 0, 0, -5)}, kLine, {0, 0}, kClip},
    {"a click collapses a selection", K::Edit, S::Editable, kLine, {0, 13}, {Mouse(I::Click, 9)}, kLine, {9, 9},
     kClip},
    {"a drag selects from where the button went down", K::Edit, S::Editable, kLine, {0, 0},
     {Mouse(I::Down, 4), Mouse(I::Move, 6), Mouse(I::Move, 8), Mouse(I::Up, 8)}, kLine, {4, 8}, kClip},
    {"a drag to the left selects backwards", K::Edit, S::Editable, kLine, {0, 0},
     {Mouse(I::Down, 8), Mouse(I::Move, 4), Mouse(I::Up, 4)}, kLine, {8, 4}, kClip},
    {"a drag out of the box to the right selects to the end", K::Edit, S::Editable, kLine, {0, 0},
     {Mouse(I::Down, 4), Mouse(I::Move, 13, 0, 1000), Mouse(I::Up, 13, 0, 1000)}, kLine, {4, 13}, kClip},
    {"moves after the button is let go select nothing", K::Edit, S::Editable, kLine, {0, 0},
     {Mouse(I::Click, 4), Mouse(I::Move, 8)}, kLine, {4, 4}, kClip},
    {"a double-click selects the word", K::Edit, S::Editable, kLine, {0, 0}, {Mouse(I::DoubleClick, 5, 0.5)},
     kLine, {4, 7}, kClip},
    {"a double-click on a space selects the space", K::Edit, S::Editable, kLine, {0, 0},
     {Mouse(I::DoubleClick, 3, 0.3)}, kLine, {3, 4}, kClip},
    {"a move before the double-click's button is let go keeps the word (the desktop sends the second press too)",
     K::Edit, S::Editable, kLine, {0, 0},
     {Mouse(I::Down, 5), Mouse(I::Up, 5), Mouse(I::Down, 5), Mouse(I::DoubleClickEvent, 5), Mouse(I::Move, 12),
      Mouse(I::Up, 12)},
     kLine, {4, 7}, kClip},
    {"Shift+click selects from the caret", K::Edit, S::Editable, kLine, {2, 2},
     {Mouse(I::Click, 8, 0, 0, kShift)}, kLine, {2, 8}, kClip},
    {"Shift+click moves the selection's caret end and keeps its anchor", K::Edit, S::Editable, kLine, {5, 9},
     {Mouse(I::Click, 1, 0, 0, kShift)}, kLine, {5, 1}, kClip},
    {"Shift and a drag extend from the caret", K::Edit, S::Editable, kLine, {2, 2},
     {Mouse(I::Down, 5, 0, 0, kShift), Mouse(I::Move, 11), Mouse(I::Up, 11)}, kLine, {2, 11}, kClip},
    {"read-only text is selected by a drag and copied", K::Edit, S::ReadOnly, kLine, {0, 0},
     {Mouse(I::Down, 4), Mouse(I::Move, 7), Mouse(I::Up, 7), Ctrl('c')}, kLine, {4, 7}, L"two"},
    {"read-only text is selected by a double-click", K::Edit, S::ReadOnly, kLine, {0, 0},
     {Mouse(I::DoubleClick, 9)}, kLine, {8, 13}, kClip},
    {"a disabled box takes no click", K::Edit, S::Disabled, kLine, {0, 0}, {Mouse(I::Click, 5)}, kLine, {0, 0},
     kClip},
    {"a disabled box takes no drag", K::Edit, S::Disabled, kLine, {0, 0},
     {Mouse(I::Down, 4), Mouse(I::Move, 8), Mouse(I::Up, 8)}, kLine, {0, 0}, kClip},
    {"a disabled box takes no double-click", K::Edit, S::Disabled, kLine, {0, 0}, {Mouse(I::DoubleClick, 5)},
     kLine, {0, 0}, kClip},
    {"a password's characters are selected by a drag but never copied", K::Edit, S::Password, L"my secret", {0, 0},
     {Mouse(I::Down, 1), Mouse(I::Move, 4), Mouse(I::Up, 4), Ctrl('c'), Ctrl('x')}, L"my secret", {1, 4}, kClip},
    {"a double-click in a password selects all of it: its words are not shown", K::Edit, S::Password,
     L"my secret", {0, 0}, {Mouse(I::DoubleClick, 1)}, L"my secret", {0, 9}, kClip},

    // --- keys
    {"Shift+Left extends to the left", K::Edit, S::Editable, kLine, {5, 5},
     {Key(VK_LEFT, kShift), Key(VK_LEFT, kShift)}, kLine, {5, 3}, kClip},
    {"Shift+Right extends to the right, Shift+Left takes it back", K::Edit, S::Editable, kLine, {5, 5},
     {Key(VK_RIGHT, kShift), Key(VK_RIGHT, kShift), Key(VK_LEFT, kShift)}, kLine, {5, 6}, kClip},
    {"Shift+Home selects to the start", K::Edit, S::Editable, kLine, {5, 5}, {Key(VK_HOME, kShift)}, kLine,
     {5, 0}, kClip},
    {"Shift+End selects to the end", K::Edit, S::Editable, kLine, {5, 5}, {Key(VK_END, kShift)}, kLine, {5, 13},
     kClip},
    {"Home and End go to the start and the end of the line", K::Edit, S::Editable, kLine, {5, 5},
     {Key(VK_END), Key(VK_LEFT), Key(VK_HOME)}, kLine, {0, 0}, kClip},
    {"End collapses a selection at the end", K::Edit, S::Editable, kLine, {4, 7}, {Key(VK_END)}, kLine, {13, 13},
     kClip},
    {"Left collapses a selection to its start", K::Edit, S::Editable, kLine, {7, 4}, {Key(VK_LEFT)}, kLine, {4, 4},
     kClip},
    {"Right collapses a selection to its end", K::Edit, S::Editable, kLine, {7, 4}, {Key(VK_RIGHT)}, kLine, {7, 7},
     kClip},
    {"Ctrl+Left goes to the start of each word before", K::Edit, S::Editable, kLine, {13, 13},
     {Key(VK_LEFT, MK_CONTROL), Key(VK_LEFT, MK_CONTROL)}, kLine, {4, 4}, kClip},
    {"Ctrl+Right goes to the end of each word after", K::Edit, S::Editable, kLine, {0, 0},
     {Key(VK_RIGHT, MK_CONTROL), Key(VK_RIGHT, MK_CONTROL)}, kLine, {7, 7}, kClip},
    {"Ctrl+Shift+Left selects the word before and typing replaces it", K::Edit, S::Editable, kLine, {7, 7},
     std::vector<Input>{Key(VK_LEFT, kCtrlShift)} + Typed(L"2"), L"one 2 three", {5, 5}, kClip},
    {"Ctrl+Home and Ctrl+End go to the text's ends, with Shift selecting", K::Edit, S::Editable, kLine, {5, 5},
     {Key(VK_END, MK_CONTROL), Key(VK_HOME, kCtrlShift)}, kLine, {13, 0}, kClip},
    {"Ctrl+Left in a password goes to its start: its words are not shown", K::Edit, S::Password, L"my secret",
     {9, 9}, {Key(VK_LEFT, MK_CONTROL)}, L"my secret", {0, 0}, kClip},
    {"Up, Down, Page Up and Page Down leave a one-line box as it is", K::Edit, S::Editable, kLine, {5, 7},
     {Key(VK_UP), Key(VK_DOWN), Key(VK_PRIOR), Key(VK_NEXT, kShift)}, kLine, {5, 7}, kClip},
    {"a read-only box moves and selects with the keys", K::Edit, S::ReadOnly, kLine, {0, 0},
     {Key(VK_RIGHT, MK_CONTROL), Key(VK_END, kShift), Key(VK_BACK), Key(VK_DELETE)}, kLine, {3, 13}, kClip},
    {"Ctrl+Backspace deletes the word before", K::Edit, S::Editable, kLine, {8, 8}, {Key(VK_BACK, MK_CONTROL)},
     L"one three", {4, 4}, kClip},
    {"Ctrl+Delete deletes to the end of the word after", K::Edit, S::Editable, kLine, {3, 3},
     {Key(VK_DELETE, MK_CONTROL)}, L"one three", {3, 3}, kClip},
    {"Backspace deletes a selection", K::Edit, S::Editable, kLine, {8, 3}, {Key(VK_BACK)}, L"onethree", {3, 3},
     kClip},

    // --- the shortcuts
    {"Ctrl+A selects everything", K::Edit, S::Editable, kLine, {5, 5}, {Ctrl('a')}, kLine, {0, 13}, kClip},
    {"Ctrl+C copies the selection", K::Edit, S::Editable, kLine, {7, 4}, {Ctrl('c')}, kLine, {7, 4}, L"two"},
    {"Ctrl+C with nothing selected leaves the clipboard", K::Edit, S::Editable, kLine, {5, 5}, {Ctrl('c')}, kLine,
     {5, 5}, kClip},
    {"Ctrl+X cuts the selection", K::Edit, S::Editable, kLine, {4, 8}, {Ctrl('x')}, L"one three", {4, 4},
     L"two "},
    {"Ctrl+X in a read-only box copies nothing and cuts nothing", K::Edit, S::ReadOnly, kLine, {4, 8},
     {Ctrl('x')}, kLine, {4, 8}, kClip},
    {"Ctrl+A and Ctrl+C in a password copy nothing", K::Edit, S::Password, L"my secret", {0, 0},
     {Ctrl('a'), Ctrl('c')}, L"my secret", {0, 9}, kClip},
    {"Ctrl+V replaces the selection", K::Edit, S::Editable, kLine, {4, 7}, {Ctrl('v')}, L"one clip three", {8, 8},
     kClip},
    {"Ctrl+V in a read-only box changes nothing", K::Edit, S::ReadOnly, kLine, {4, 7}, {Ctrl('v')}, kLine, {4, 7},
     kClip},
    {"Ctrl+Z takes back what was typed, caret and all", K::Edit, S::Editable, kLine, {13, 13},
     Typed(L" four") + std::vector<Input>{Ctrl('z')}, kLine, {13, 13}, kClip},
    {"Ctrl+Y types it again", K::Edit, S::Editable, kLine, {13, 13},
     Typed(L" four") + std::vector<Input>{Ctrl('z'), Ctrl('y')}, L"one two three four", {18, 18}, kClip},
    {"Ctrl+Shift+Z types it again too", K::Edit, S::Editable, kLine, {13, 13},
     Typed(L"!") + std::vector<Input>{Ctrl('z'), Ctrl('z', MK_SHIFT)}, L"one two three!", {14, 14}, kClip},
    {"Ctrl+Z after a cut puts back the text and its selection", K::Edit, S::Editable, kLine, {4, 8},
     {Ctrl('x'), Ctrl('z')}, kLine, {4, 8}, L"two "},
    {"Ctrl+Z takes back a paste", K::Edit, S::Editable, kLine, {4, 7}, {Ctrl('v'), Ctrl('z')}, kLine, {4, 7},
     kClip},
    {"Ctrl+Z takes back Backspaces one after another as one step", K::Edit, S::Editable, kLine, {13, 13},
     {Key(VK_BACK), Key(VK_BACK), Key(VK_BACK), Ctrl('z')}, kLine, {13, 13}, kClip},
    {"Ctrl+Z takes back one step at a time, back to the text the box was given", K::Edit, S::Editable, kLine,
     {13, 13}, Typed(L"ab") + std::vector<Input>{Key(VK_LEFT)} + Typed(L"c") +
         std::vector<Input>{Ctrl('z'), Ctrl('z'), Ctrl('z'), Ctrl('z')},
     kLine, {13, 13}, kClip},
    {"a caret moved away and back ends the typed step", K::Edit, S::Editable, kLine, {13, 13},
     Typed(L"ab") + std::vector<Input>{Key(VK_LEFT), Key(VK_RIGHT)} + Typed(L"c") + std::vector<Input>{Ctrl('z')},
     L"one two threeab", {15, 15}, kClip},
    {"a click ends the typed step", K::Edit, S::Editable, kLine, {13, 13},
     Typed(L"ab") + std::vector<Input>{Mouse(I::Click, 15, 0, 40)} + Typed(L"c") + std::vector<Input>{Ctrl('z')},
     L"one two threeab", {15, 15}, kClip},
    {"a change after an undo forgets what was undone", K::Edit, S::Editable, kLine, {13, 13},
     Typed(L"a") + std::vector<Input>{Ctrl('z')} + Typed(L"b") + std::vector<Input>{Ctrl('y')},
     L"one two threeb", {14, 14}, kClip},
    // --- the multi-line rich edit: the same boxes' moves, and its lines
    {"rich: a click places the caret", K::RichEdit, S::Editable, kLine, {0, 0}, {Mouse(I::Click, 5)}, kLine,
     {5, 5}, kClip},
    {"rich: a drag selects backwards across a line break", K::RichEdit, S::Editable, kLines, {0, 0},
     {Mouse(I::Down, 10), Mouse(I::Move, 5), Mouse(I::Move, 2), Mouse(I::Up, 2)}, kLines, {10, 2}, kClip},
    {"rich: a double-click selects the word and typing replaces it", K::RichEdit, S::Editable, kLine, {0, 0},
     std::vector<Input>{Mouse(I::DoubleClick, 9)} + Typed(L"3"), L"one two 3", {9, 9}, kClip},
    {"rich: the desktop's second press before the double-click keeps the word", K::RichEdit, S::Editable, kLine,
     {0, 0},
     {Mouse(I::Down, 5), Mouse(I::Up, 5), Mouse(I::Down, 5), Mouse(I::DoubleClickEvent, 5), Mouse(I::Move, 12),
      Mouse(I::Up, 12)},
     kLine, {4, 7}, kClip},
    {"rich: Shift+click extends from the caret", K::RichEdit, S::Editable, kLines, {1, 1},
     {Mouse(I::Click, 8, 0, 0, kShift)}, kLines, {1, 8}, kClip},
    {"rich: Shift+Left and Shift+Right extend", K::RichEdit, S::Editable, kLine, {5, 5},
     {Key(VK_LEFT, kShift), Key(VK_LEFT, kShift), Key(VK_RIGHT, kShift)}, kLine, {5, 4}, kClip},
    {"rich: Ctrl+Left and Ctrl+Right move by word", K::RichEdit, S::Editable, kLine, {5, 5},
     {Key(VK_RIGHT, MK_CONTROL), Key(VK_RIGHT, MK_CONTROL), Key(VK_LEFT, kCtrlShift)}, kLine, {13, 8}, kClip},
    {"rich: Home and End go to the ends of the line, Shift selecting", K::RichEdit, S::Editable, kLines, {7, 7},
     {Key(VK_HOME), Key(VK_END, kShift)}, kLines, {5, 9}, kClip},
    {"rich: Ctrl+Home and Ctrl+End go to the ends of the text", K::RichEdit, S::Editable, kLines, {7, 7},
     {Key(VK_END, MK_CONTROL), Key(VK_HOME, kCtrlShift)}, kLines, {14, 0}, kClip},
    {"rich: Down and Up move by line in the same column", K::RichEdit, S::Editable, kLines, {2, 2},
     {Key(VK_DOWN), Key(VK_DOWN)}, kLines, {12, 12}, kClip},
    {"rich: Shift+Up selects up to the same column", K::RichEdit, S::Editable, kLines, {12, 12},
     {Key(VK_UP, kShift)}, kLines, {12, 7}, kClip},
    {"rich: Down on the last line and Up on the first stay on them", K::RichEdit, S::Editable, kLines, {12, 12},
     {Key(VK_DOWN), Key(VK_UP), Key(VK_UP), Key(VK_UP)}, kLines, {2, 2}, kClip},
    {"rich: Down then Up on a wrapped sentence comes back to the column", K::RichEdit, S::Editable, kWrapped,
     {6, 6}, {Key(VK_DOWN), Key(VK_DOWN), Key(VK_UP), Key(VK_UP)}, kWrapped, {6, 6}, kClip},
    {"rich: Ctrl+A and Ctrl+C copy everything with its line breaks", K::RichEdit, S::Editable, kLines, {3, 3},
     {Ctrl('a'), Ctrl('c')}, kLines, {0, 14}, kLines},
    {"rich: Ctrl+V pastes line breaks as typed ones", K::RichEdit, S::Editable, kLines, {0, 9},
     {Ctrl('c'), Key(VK_END, MK_CONTROL), Ctrl('v')}, L"abcd\nabcd\nabcdabcd\nabcd", {23, 23}, L"abcd\nabcd"},
    {"rich: Ctrl+X cuts, Ctrl+Z puts back", K::RichEdit, S::Editable, kLines, {4, 10}, {Ctrl('x'), Ctrl('z')},
     kLines, {4, 10}, L"\nabcd\n"},
    {"rich: a line break ends a step of undo; Ctrl+Y and Ctrl+Shift+Z redo each step", K::RichEdit, S::Editable,
     L"ab", {2, 2},
     std::vector<Input>{Key(VK_RETURN)} + Typed(L"cd") +
         std::vector<Input>{Ctrl('z'), Ctrl('z'), Ctrl('y'), Ctrl('z', MK_SHIFT)},
     L"ab\ncd", {5, 5}, kClip},
    {"rich: Ctrl+Z takes back a line's typing, then its line break", K::RichEdit, S::Editable, L"ab", {2, 2},
     std::vector<Input>{Key(VK_RETURN)} + Typed(L"cd") + std::vector<Input>{Ctrl('z')}, L"ab\n", {3, 3}, kClip},
    {"rich: Ctrl+Backspace deletes the word before", K::RichEdit, S::Editable, kLine, {8, 8},
     {Key(VK_BACK, MK_CONTROL)}, L"one three", {4, 4}, kClip},
    {"rich: read-only text is selected by a drag and copied", K::RichEdit, S::ReadOnly, kLines, {0, 0},
     {Mouse(I::Down, 6), Mouse(I::Move, 12), Mouse(I::Up, 12), Ctrl('c')}, kLines, {6, 12}, L"bcd\nab"},
    {"rich: read-only text is selected by a double-click and Shift+Down", K::RichEdit, S::ReadOnly, kLines,
     {0, 0}, {Mouse(I::DoubleClick, 6), Key(VK_DOWN, kShift), Ctrl('c')}, kLines, {5, 14}, L"abcd\nabcd"},
    {"rich: read-only text selects all and copies", K::RichEdit, S::ReadOnly, kLines, {0, 0},
     {Ctrl('a'), Ctrl('c')}, kLines, {0, 14}, kLines},
    {"rich: read-only text is not typed into, cut, pasted into or undone", K::RichEdit, S::ReadOnly, kLines,
     {0, 4},
     std::vector<Input>{Ctrl('x'), Ctrl('v'), Key(VK_BACK), Key(VK_DELETE, MK_CONTROL), Key(VK_RETURN), Ctrl('z')} +
         Typed(L"x"),
     kLines, {0, 4}, kClip},
    {"rich: a disabled box takes no click, drag or double-click", K::RichEdit, S::Disabled, kLines, {0, 0},
     {Mouse(I::Click, 5), Mouse(I::Down, 1), Mouse(I::Move, 8), Mouse(I::Up, 8), Mouse(I::DoubleClick, 6)},
     kLines, {0, 0}, kClip},
    {"rich: a disabled box takes no keys or shortcuts", K::RichEdit, S::Disabled, kLines, {0, 0},
     std::vector<Input>{Ctrl('a'), Ctrl('c'), Key(VK_END, kShift), Ctrl('v')} + Typed(L"x"), kLines, {0, 0}, kClip},

    // --- whole characters: the caret never stands inside a character as drawn
    {"Right goes over a letter and its accent", K::Edit, S::Editable, kAccent, {3, 3}, {Key(VK_RIGHT)}, kAccent,
     {5, 5}, kClip},
    {"rich: Right goes over an emoji and its skin tone", K::RichEdit, S::Editable, kSkinTone, {1, 1},
     {Key(VK_RIGHT)}, kSkinTone, {3, 3}, kClip},
    {"Right goes over a joined family", K::Edit, S::Editable, kFamily, {0, 0}, {Key(VK_RIGHT), Key(VK_RIGHT)},
     kFamily, {6, 6}, kClip},
    {"rich: Left goes back over a joined family", K::RichEdit, S::Editable, kFamily, {7, 7},
     {Key(VK_LEFT), Key(VK_LEFT)}, kFamily, {1, 1}, kClip},
    {"rich: Left goes back over a letter and its accent", K::RichEdit, S::ReadOnly, kAccent, {5, 5},
     {Key(VK_LEFT)}, kAccent, {3, 3}, kClip},
    {"typing after a Right does not split the character", K::Edit, S::Editable, kAccent, {3, 3},
     std::vector<Input>{Key(VK_RIGHT)} + Typed(L"s"), L"cafe\u0301s au lait", {6, 6}, kClip},
    {"Shift+Right selects a whole joined family", K::Edit, S::Editable, kFamily, {1, 1}, {Key(VK_RIGHT, kShift)},
     kFamily, {1, 6}, kClip},
    {"rich: Shift+Left selects a whole emoji with its skin tone", K::RichEdit, S::Editable, kSkinTone, {3, 3},
     {Key(VK_LEFT, kShift)}, kSkinTone, {3, 1}, kClip},
    {"Delete takes a letter with its accent", K::Edit, S::Editable, kAccent, {3, 3}, {Key(VK_DELETE)},
     L"caf au lait", {3, 3}, kClip},
    {"rich: Delete takes a whole joined family", K::RichEdit, S::Editable, kFamily, {1, 1}, {Key(VK_DELETE)},
     L"ab", {1, 1}, kClip},
    {"Backspace takes the accent alone, as the desktop does", K::Edit, S::Editable, kAccent, {5, 5},
     {Key(VK_BACK)}, L"cafe au lait", {4, 4}, kClip},
    {"rich: Backspace takes the skin tone alone", K::RichEdit, S::Editable, kSkinTone, {3, 3}, {Key(VK_BACK)},
     L"a\U0001F44Db", {2, 2}, kClip},
    {"a double-click selects a word with its accents whole", K::Edit, S::Editable, kAccent, {0, 0},
     {Mouse(I::DoubleClick, 1)}, kAccent, {0, 5}, kClip},
    {"rich: a double-click on a joined family selects the word it is in whole", K::RichEdit, S::Editable, kFamily,
     {0, 0}, {Mouse(I::DoubleClick, 0, 0.5)}, kFamily, {0, 7}, kClip},
    {"Ctrl+Right goes over a joined family as part of the word", K::Edit, S::Editable, kFamily + 1, {0, 0},
     {Key(VK_RIGHT, MK_CONTROL)}, kFamily + 1, {6, 6}, kClip},
    {"a password's characters are each one, as they are shown", K::Edit, S::Password, kAccent, {3, 3},
     {Key(VK_RIGHT), Key(VK_DELETE)}, L"cafe au lait", {4, 4}, kClip},

    // --- the rich edit's text limit (kSmallLimit characters here)
    {"rich: typing or a line break into a full box adds nothing", K::RichEdit, S::Limited, L"0123456789abcdef",
     {16, 16}, Typed(L"x") + std::vector<Input>{Key(VK_RETURN)}, L"0123456789abcdef", {16, 16}, kClip},
    {"rich: typing over a selection in a full box replaces it", K::RichEdit, S::Limited, L"0123456789abcdef",
     {3, 5}, Typed(L"x"), L"012x56789abcdef", {4, 4}, kClip},
    {"rich: a paste is cut to the room left", K::RichEdit, S::Limited, L"0123456789", {10, 10},
     {Ctrl('v'), Ctrl('v')}, L"0123456789clipcl", {16, 16}, kClip},
    {"rich: a paste is cut before a letter it would part from its accent", K::RichEdit, S::Limited,
     L"0123456789e\u0301!", {10, 12}, {Ctrl('c'), Key(VK_END, MK_CONTROL), Ctrl('v'), Ctrl('v')},
     L"0123456789e\u0301!e\u0301", {15, 15}, L"e\u0301"},
    {"rich: the program's longer text is kept whole, then only deleted from", K::RichEdit, S::Limited,
     L"0123456789abcdefghij", {20, 20}, Typed(L"x") + std::vector<Input>{Key(VK_BACK), Ctrl('v')} + Typed(L"y"),
     L"0123456789abcdefghi", {19, 19}, kClip},

    {"a paste into a one-line field is cut before a letter it would part from its accent", K::Edit, S::Limited,
     L"0123456789", {10, 10}, {Ctrl('v')}, L"0123456789abcde", {15, 15}, L"abcdee\u0301", L"abcdee\u0301"},

    // --- pastes of other clipboards
    {"Ctrl+V of two lines into a field with room for both takes the first", K::Edit, S::Editable, kLine, {4, 7},
     {Ctrl('v')}, L"one first three", {9, 9}, L"first\r\nsecond", L"first\r\nsecond"},
    {"Ctrl+V with nothing on the clipboard keeps the selection", K::Edit, S::Editable, kLine, {4, 7}, {Ctrl('v')},
     kLine, {4, 7}, L"", L""},
    {"rich: Ctrl+V with nothing on the clipboard keeps the selection", K::RichEdit, S::Editable, kLines, {2, 7},
     {Ctrl('v')}, kLines, {2, 7}, L"", L""},
};

// Makes one TextBoxInput test from each kCases row, run in the table's order, with PrintTo
// supplying the row's description.
INSTANTIATE_TEST_SUITE_P(TextBox, TextBoxInput, ::testing::ValuesIn(kCases));

// Counts the "textchanged" notifications the manager sends to its notifiers and ignores every
// other kind.
struct TextChanges : INotifyUI {
    void Notify(TNotifyUI& msg) override {
        if (msg.sType == L"textchanged") ++count;
    }
    int count = 0;
};

// One EditHost serves both halves, so the second Prepare runs on a box that already has an undo
// history.
TEST(TextBox, UndoAndRedoReportTheChangeAndTheProgramsTextCannotBeUndone) {
    EditHost host;
    TextChanges changes;
    // Registered before Prepare. Because the count is then expected to be exactly 2 after two
    // typed characters, the text Prepare sets must report no change.
    host.Manager().AddNotifier(&changes);
    host.Prepare(BoxState::Editable, L"draft", {5, 5});
    for (const Input& input : Typed(L"ed")) Send(host, input);
    EXPECT_EQ(changes.count, 2);
    // Both typed characters are one step, so a single Ctrl+Z goes back to "draft".
    Send(host, Ctrl('z'));
    EXPECT_EQ(host.Text(), L"draft");
    EXPECT_EQ(changes.count, 3) << "an undo is a change the listeners follow";
    Send(host, Ctrl('y'));
    EXPECT_EQ(host.Text(), L"drafted");
    EXPECT_EQ(changes.count, 4);

    // Text set by the program replaces the box's undo history, so Ctrl+Z after it has nothing to
    // take back and sends no report.
    host.Prepare(BoxState::Editable, L"from the program", {0, 0});
    Send(host, Ctrl('z'));
    EXPECT_EQ(host.Text(), L"from the program") << "the program's text is where undo stops";
    EXPECT_EQ(changes.count, 4) << "nothing to take back, nothing reported";
}

// Fills the rich edit to two characters short of its default limit, then checks that a paste adds
// only what fits and a typed character adds nothing.
TEST(TextBox, TheRichEditTakesAtMostItsDefaultLimitFromTheUser) {
    RichEditHost host;
    const int limit = CRichEditUI::kDefaultLimitText;
    std::wstring words;
    while (words.size() < static_cast<size_t>(limit) - 2) words += L"word ";
    // Cuts the overshoot, possibly in the middle of a word, so the text is exactly limit − 2 long;
    // with a limit of 100 that is 98 characters.
    words.resize(static_cast<size_t>(limit) - 2);
    host.Prepare(BoxState::Editable, words, {limit - 2, limit - 2});
    SetClipboardText(kClip);
    Send(host, Ctrl('v'));
    // Only the first two characters of kClip fit, which brings the text to the limit exactly.
    EXPECT_EQ(host.Text(), words + L"cl");
    // One Char input for "x", sent into the now full box.
    Send(host, Typed(L"x")[0]);
    EXPECT_EQ(host.Text().size(), static_cast<size_t>(limit)) << "a full box takes no more";
}

// A 120-pixel edit with 10 pixels of padding on each side is too narrow for the text, so its view
// must scroll to follow the caret.
TEST(TextBox, TheCaretMovingPastTheRightEdgeScrollsTheTextToKeepItInView) {
    duitest::Window window(L"<VerticalLayout><Edit name='box' width='120' height='40' textpadding='10,0,10,0'/>"
                           L"</VerticalLayout>");
    auto* edit = static_cast<CEditUI*>(window[L"box"]);
    const std::wstring longText = L"a.very.long.address.that.does.not.fit@example.org";
    const int end = static_cast<int>(longText.size());
    edit->SetText(longText);
    // SetText then SetFocus leaves the caret at the text's end, so the view starts scrolled to the
    // end.
    edit->SetFocus();
    const CDuiRect box = edit->GetPos();
    // textLeft and textRight bound the area the text is drawn in, inside the padding.
    const int textLeft = box.left + 10;
    const int textRight = box.right - 10;

    EXPECT_GE(edit->PosFromChar(end).x, textLeft);
    EXPECT_LT(edit->PosFromChar(end).x, textRight) << "the caret at the end is in view";
    // A start boundary left of textLeft means the text's beginning is scrolled out of view.
    EXPECT_LT(edit->PosFromChar(0).x, textLeft) << "the start is scrolled out";

    window.manager.HandleKeyDown(VK_HOME);
    // Home brings the caret to 0, and the view scrolls back until boundary 0 sits exactly at the
    // text's left edge.
    EXPECT_EQ(edit->PosFromChar(0).x, textLeft);
    // A click where a character is drawn now finds that character.
    window.manager.HandleButtonDown(edit->PosFromChar(3));
    window.manager.HandleButtonUp(edit->PosFromChar(3));
    EXPECT_EQ(edit->GetSelEnd(), 3);
    // A drag out of the right edge scrolls on as the caret follows it.
    window.manager.HandleButtonDown(edit->PosFromChar(0));
    // 400 pixels right of the box and halfway down it, so the drag must scroll to the end and
    // leave the caret there.
    window.manager.HandleMouseMove(CDuiPoint{box.right + 400, (box.top + box.bottom) / 2});
    window.manager.HandleButtonUp(CDuiPoint{box.right + 400, (box.top + box.bottom) / 2});
    EXPECT_EQ(edit->GetSelEnd(), end);
    // After the drag the end boundary is drawn left of textRight, so it is in view again.
    EXPECT_LT(edit->PosFromChar(end).x, textRight);
}

// A click, wherever it falls on a character drawn as one, places the caret
// before it or after it, in both boxes: the caret never stands inside one.
TEST(TextBox, AClickNeverPlacesTheCaretInsideACharacter) {
    // Each text's allowed caret positions are its boundaries minus those inside a combined
    // character: 4 for kAccent, 2 for kSkinTone, and 2 to 5 for kFamily.
    const std::pair<const wchar_t*, std::set<int>> texts[] = {
        {kAccent, {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13}}, {kSkinTone, {0, 1, 3, 4}}, {kFamily, {0, 1, 6, 7}}};
    for (const BoxKind kind : {BoxKind::Edit, BoxKind::RichEdit}) {
        for (const auto& [text, cursorPositions] : texts) {
            SCOPED_TRACE(platform::WideToUtf8(text));
            const std::unique_ptr<TextBoxHost> host = HostFor(kind);
            // A fresh host for each text and kind, so one run's caret or scroll cannot affect the
            // next.
            host->Prepare(BoxState::Editable, text, {0, 0});
            const CDuiPoint start = host->PosFromChar(0);
            const int end = host->PosFromChar(static_cast<int>(std::wstring(text).size())).x;
            // Clicks every pixel column from the first boundary to the last, on the first
            // boundary's row, including the columns over each combined character's middle.
            for (int x = start.x; x <= end; ++x) {
                host->Manager().HandleButtonDown(CDuiPoint{x, start.y});
                host->Manager().HandleButtonUp(CDuiPoint{x, start.y});
                // count is 1 only when the caret's position is in the allowed set.
                EXPECT_EQ(cursorPositions.count(host->Selection().second), 1u) << "clicked at x " << x;
            }
        }
    }
}

// Drawing of the selection: the background at the selection's place in the
// focused or the paler colour, the selected text in the selection's text
// colour, and the caret at the caret's end.
class TextBoxPainting : public ::testing::Test {
protected:
    // A white background and black text, so unselected pixels compare equal to 0xFFFFFFFF and the
    // caret to 0xFF000000.
    TextBoxPainting()
        : window_(L"<VerticalLayout><Edit name='box' height='40' bkcolor='#ffffffff' textcolor='#ff000000'/>"
                  L"<Button name='other' height='40'/></VerticalLayout>"),
          edit_(static_cast<CEditUI*>(window_[L"box"])) {}

    duitest::Pixels Render() {
        // Each render overwrites box.png in the fixture's temporary directory and is read back as
        // pixels.
        const std::string png = dir_.File("box.png");
        EXPECT_TRUE(window_.manager.RenderControlToPng(edit_, png));
        return duitest::Pixels(png);
    }
    // Control coordinates of a character boundary.
    int XOf(int position) { return edit_->PosFromChar(position).x - edit_->GetPos().left; }
    // The first row in the column just right of `position` drawn in
    // `colour`: the top of the selection's band, which is as tall as the
    // line and so above every glyph; -1 when there is none.
    int BandTop(const duitest::Pixels& pixels, int position, uint32_t colour) {
        // Scans down the column one pixel right of the boundary and returns the first row in
        // `colour`.
        for (int y = 0; y < pixels.height(); ++y) {
            if (pixels.At(XOf(position) + 1, y) == colour) return y;
        }
        return -1;
    }
    // Some pixel near white: the glyphs' edges are blended with the blue,
    // but their strokes come close to the white they are drawn in.
    static bool IsWhiteIn(const duitest::Pixels& pixels, int left, int right, int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                const uint32_t pixel = pixels.At(x, y);
                // Tests only the red and green bytes of the ARGB pixel. A pixel at 0xC0 or more in
                // both counts as near white, whatever its blue byte.
                if (((pixel >> 16) & 0xFF) >= 0xC0 && ((pixel >> 8) & 0xFF) >= 0xC0) return true;
            }
        }
        return false;
    }

    test::TempDir dir_;
    duitest::Window window_;
    CEditUI* edit_;
};

TEST_F(TextBoxPainting, TheSelectionIsDrawnInTheSelectionColoursAndPalerWithoutTheFocus) {
    // The same fixture runs in plain and in password mode, so the selection must be drawn the same
    // way when the characters are masked.
    for (const bool password : {false, true}) {
        SCOPED_TRACE(password ? "password" : "plain");
        edit_->SetPasswordMode(password);
        edit_->SetText(L"one two three");
        edit_->SetFocus();
        edit_->SetSel(4, 7);
        const duitest::Pixels focused = Render();
        // The top row of the focused selection colour just right of boundary 4, the selection's
        // start.
        const int top = BandTop(focused, 4, SelectionBackground(true));
        ASSERT_GE(top, 0) << "the selection's background is drawn";
        // Reflects `top` across PosFromChar(0).y, which this formula takes as the band's middle: a
        // top of 10 and a y of 20 give a bottom of 30.
        const int bottom = 2 * (edit_->PosFromChar(0).y - edit_->GetPos().top) - top;
        // One pixel left of boundary 7 is the selection's last column, so the band must reach it.
        EXPECT_EQ(focused.At(XOf(7) - 1, top), SelectionBackground(true));
        // Boundaries 3 and 7 each border a space outside the {4, 7} selection, so the pixel right
        // of each must stay the background white.
        EXPECT_EQ(focused.At(XOf(3) + 1, top), 0xFFFFFFFFu) << "nothing drawn selected before the selection";
        EXPECT_EQ(focused.At(XOf(7) + 1, top), 0xFFFFFFFFu) << "nothing drawn selected after the selection";
        // The inside of the band, one pixel in from each side, must hold some near-white pixel
        // from the selected glyphs.
        EXPECT_TRUE(IsWhiteIn(focused, XOf(4) + 1, XOf(7) - 1, top + 1, bottom - 1))
            << "the selected characters are drawn in the selection's text colour";

        // Moving the focus to the other control keeps the selection, which must then be drawn in
        // the unfocused colour over the same rows.
        window_[L"other"]->SetFocus();
        const duitest::Pixels unfocused = Render();
        EXPECT_EQ(BandTop(unfocused, 4, SelectionBackground(false)), top) << "kept, paler";
        EXPECT_EQ(unfocused.At(XOf(7) - 1, top), SelectionBackground(false));
    }
}

TEST_F(TextBoxPainting, TheCaretIsDrawnAtTheCaretsEndOfTheSelection) {
    edit_->SetText(L"one two three");
    edit_->SetFocus();
    // Anchor 7 and caret 4, so the caret is drawn at the selection's start.
    edit_->SetSel(7, 4);
    const duitest::Pixels pixels = Render();
    const int top = BandTop(pixels, 4, SelectionBackground(true));
    ASSERT_GE(top, 0);
    // The column of boundary 4 on the band's top row holds the caret in the text colour rather
    // than the selection's background.
    EXPECT_EQ(pixels.At(XOf(4), top), 0xFF000000u) << "the caret, in the text colour";
    // The anchor's column stays white, so no caret is drawn at that end and the band does not
    // reach it.
    EXPECT_EQ(pixels.At(XOf(7), top), 0xFFFFFFFFu) << "no caret at the anchor";
}

// The edit's line is laid out once and kept: a repaint, a hover or a new
// selection reuse it, and only what changes the shown glyphs lays it out
// again. The line is as wide as its text, so a new width of the edit only
// scrolls it.
class EditLine : public ::testing::Test {
protected:
    // Two fonts of one face at sizes 14 and 20; the edit uses id 0. It sits in a HorizontalLayout
    // so its fixed width is kept rather than stretched to the row.
    static std::wstring Xml(int width) {
        return L"<Window><Font id='0' name='DejaVu Sans' size='14'/><Font id='1' name='DejaVu Sans' size='20'/>"
               L"<VerticalLayout><HorizontalLayout height='40'><Edit name='box' font='0' width='" +
               std::to_wstring(width) +
               L"' bkcolor='#ffffffff' textcolor='#ff000000'/></HorizontalLayout><Button name='other' height='40'/>"
               L"</VerticalLayout></Window>";
    }
    static CEditUI* Box(duitest::Window& window) { return static_cast<CEditUI*>(window[L"box"]); }
    // The edit with the text and the focus, its caret at the text's end.
    static void Show(duitest::Window& window, const std::wstring& text) {
        Box(window)->SetText(text);
        Box(window)->SetFocus();
    }
    // Each name gives its own PNG in the fixture's directory, so two renders can be compared.
    duitest::Pixels Render(duitest::Window& window, const std::string& name) {
        const std::string png = dir_.File(name + ".png");
        EXPECT_TRUE(window.manager.RenderControlToPng(Box(window), png));
        return duitest::Pixels(png);
    }

    test::TempDir dir_;
};

struct LineChange {
    const char* what;
    std::function<void(duitest::Window&)> change;
    uint64_t layouts;  // the lines laid out by the change and the paint after it
};

// Each change must lay the line out again exactly as many times as its `layouts` says, counted
// over the change and the render after it.
TEST_F(EditLine, IsLaidOutAgainOnlyWhenItsTextPasswordFontOrScaleChanges) {
    const LineChange changes[] = {
        {"a hover and the focus going",
         [](duitest::Window& w) {
             // Moves the pointer to a point inside the box, then moves the focus to the other
             // control.
             const CDuiRect rc = Box(w)->GetPos();
             w.manager.HandleMouseMove(CDuiPoint{rc.left + 5, rc.top + 5});
             w[L"other"]->SetFocus();
         },
         0},
        {"a new selection", [](duitest::Window& w) { Box(w)->SetSel(0, 3); }, 0},
        {"a new width", [](duitest::Window& w) { Box(w)->SetFixedWidth(60); }, 0},
        {"the password character while the text is shown", [](duitest::Window& w) { Box(w)->SetPasswordChar(L'#'); },
         0},
        {"text the program sets", [](duitest::Window& w) { Box(w)->SetText(L"another"); }, 1},
        {"a typed character", [](duitest::Window& w) { w.manager.HandleChar(L'x'); }, 1},
        {"a typed character and Ctrl+Z",
         [](duitest::Window& w) {
             w.manager.HandleChar(L'x');
             // HandleChar with code 26 and MK_CONTROL is Ctrl+Z. The typed "x" and its undo each
             // change the shown glyphs, so two layouts are expected.
             w.manager.HandleChar(static_cast<wchar_t>(Ctrl('z').code), MK_CONTROL);
         },
         2},
        {"password mode", [](duitest::Window& w) { Box(w)->SetPasswordMode(true); }, 1},
        {"password mode, then another password character",
         [](duitest::Window& w) {
             // Masking the text lays it out once, and choosing another mask character while masked
             // lays it out again, so two layouts. Changing the mask while unmasked, a row above,
             // lays out nothing.
             Box(w)->SetPasswordMode(true);
             Box(w)->SetPasswordChar(L'#');
         },
         2},
        {"another font", [](duitest::Window& w) { Box(w)->SetFont(1); }, 1},
        {"its font made larger",
         [](duitest::Window& w) { w.manager.AddFont(0, L"DejaVu Sans", 20, false, false, false); }, 1},
        {"the window's scale", [](duitest::Window& w) { w.manager.SetDPI(150); }, 1},
    };
    for (const LineChange& c : changes) {
        SCOPED_TRACE(c.what);
        // A new window for each change, so no change's layout or cache carries into the next row's
        // count.
        duitest::Window window(Xml(300), 400, 300);
        Show(window, L"one two three");
        // The first render lays the line out. The count is taken after it, so only later layouts
        // are measured.
        Render(window, "first");
        // LinesLaidOut is read through the class, not the box, so the count is compared as a
        // difference between reads.
        const uint64_t before = CEditUI::LinesLaidOut();
        Render(window, "again");
        // Measuring a boundary with nothing changed must reuse the line, just as the second render
        // must.
        Box(window)->PosFromChar(5);
        EXPECT_EQ(CEditUI::LinesLaidOut(), before) << "a repaint and a measure with nothing changed";
        c.change(window);
        Render(window, "changed");
        // Subtracting `before` leaves only the layouts of the change and the render after it.
        EXPECT_EQ(CEditUI::LinesLaidOut() - before, c.layouts);
    }
}

// Renders an edit changed after it was shown and one built with the result from the start. The two
// must match pixel for pixel, so a kept layout never shows the old font, scale or width.
TEST_F(EditLine, IsDrawnAfterAFontScaleOrWidthChangeAsAnEditMadeThatWay) {
    struct Case {
        const char* what;
        std::function<void(duitest::Window&)> change;
        int width;  // the edit's, in the end
        int scale;
    };
    // `width` and `scale` say how the comparison edit is built: the window's Xml width and the
    // SetDPI value.
    const Case cases[] = {
        {"another font", [](duitest::Window& w) { Box(w)->SetFont(1); }, 300, 100},
        {"the window's scale", [](duitest::Window& w) { w.manager.SetDPI(150); }, 300, 150},
        // Too narrow for the text, which scrolls to keep the caret at its end
        // in view.
        {"a narrower edit", [](duitest::Window& w) { Box(w)->SetFixedWidth(60); }, 60, 100},
    };
    const std::wstring text = L"one two three four";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The window is 600 pixels wide, so an edit 300 pixels wide is laid out at its fixed
        // width.
        duitest::Window changed(Xml(300), 600, 300);
        Show(changed, text);
        // Renders before the change, so the changed box has a line laid out that the change must
        // replace.
        Render(changed, "before");
        c.change(changed);
        duitest::Window made(Xml(c.width), 600, 300);
        made.manager.SetDPI(c.scale);
        // Copies the changed box's font, which gives font 1 in the font case and font 0 otherwise.
        Box(made)->SetFont(Box(changed)->GetFont());
        // The text is set after the scale and font, so this box is shown only in its final form
        // with the caret at the end.
        Show(made, text);
        // Differing counts the pixels that differ between the two renders; any difference fails
        // the row.
        EXPECT_EQ(duitest::Differing(Render(changed, "changed"), Render(made, "made")), 0);
    }
}

}  // namespace

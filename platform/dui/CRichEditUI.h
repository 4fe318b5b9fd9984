#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/dui/CEditHistory.h"
#include "platform/dui/CLabelUI.h"
#include "platform/dui/CRtfReader.h"
#include "platform/dui/CTextSelection.h"
#include "platform/win/HasWeakGuard.h"

typedef struct _PangoLayout PangoLayout;

namespace DuiLib {

class CParagraphFlow;
class CScrollBarUI;

// A multi-line text box: plain text, or with rich text on, an RTF document
// (paragraphs, bold, sizes, colours) shown as the document says. Text wraps
// at the width inside the margins and scrolls vertically (wheel, scroll
// bar); with auto-scroll on, a change of text scrolls to the end, and a
// view at the end stays there when the box changes its size. Plain text is
// laid out by paragraph (CParagraphFlow), so that an edit costs the
// paragraphs it touched. Read-only, it may be a whole session's record: it
// is laid out as it comes into view, so that its scroll range is
// approximate until all of it has been seen.
//
// It takes the mouse and the keyboard as the desktop's own text boxes do: a
// click places the caret, a drag selects (scrolling while the pointer is
// held above or below the text), a double-click selects a word, Shift with
// a click or a move extends the selection; Up and Down move by displayed
// line, Page Up and Page Down by a view, Ctrl with Left and Right by word.
// Ctrl+A and Ctrl+C select all and copy (as plain text) unless it is
// disabled; an editable box also cuts, pastes (plain text with its line
// breaks) and takes back its changes with Ctrl+Z (Ctrl+Y or Ctrl+Shift+Z
// does them again). Each change the user makes sends "textchanged", and
// each move of the caret by the user, typing included, "caretmoved" once the
// caret is in the box's view: a box as tall as its text leaves showing it to
// what scrolls the box. Enter breaks the line when several lines are
// allowed, else it sends "return".
class CRichEditUI : public CLabelUI, public win::HasWeakGuard {
public:
    CRichEditUI();
    ~CRichEditUI() override;

    CDuiString GetClass() const override { return L"RichEditUI"; }
    void* GetInterface(const CDuiString& name) override;

    // With rich text on, a text starting "{\rtf" is read as RTF; GetText
    // then gives the plain text.
    void SetText(const CDuiString& text) override;
    void AppendText(const CDuiString& text);
    int GetTextLength() const { return static_cast<int>(text_.size()); }
    bool IsReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    bool IsRich() const { return rich_; }
    void SetRich(bool rich) { rich_ = rich; }
    bool IsMultiLine() const { return multiLine_; }
    void SetMultiLine(bool multiLine) { multiLine_ = multiLine; }
    void SetAutoVScroll(bool autoScroll) { autoVScroll_ = autoScroll; }
    // The most characters the user's edits leave in the box; a paste is cut
    // to what fits. Text the program sets is kept whole, however long.
    static constexpr int kDefaultLimitText = 32767;
    int GetLimitText() const { return limitText_; }
    void SetLimitText(int limit) { limitText_ = std::max(0, limit); }
    // Margins between the border and the text (the layout's "inset").
    CDuiRect GetMargins() const;
    void SetMargins(const CDuiRect& margins);

    // Caret and selection as character positions; -1 is the end. The caret
    // is at `end`, the end a Shift move extends.
    void SetSel(int start, int end);
    int GetSelStart() const { return selection_.GetStart(); }
    int GetSelEnd() const { return selection_.GetEnd(); }
    int GetSelAnchor() const { return selection_.GetAnchor(); }
    int GetSelCaret() const { return selection_.GetCaret(); }
    CDuiString GetSelText() const;
    void ReplaceSel(const CDuiString& text);
    // The top-left corner, in the window, of the line's height where a
    // caret at the position is drawn.
    CDuiPoint PosFromChar(int position);
    // Where the caret is drawn, in the window.
    CDuiRect GetCaretRect();

    // The height of the whole text in a box of this width, without the
    // margins: a box as tall as its text takes it and scrolls no more.
    // Exact for editable or rich text; read-only plain text gives the
    // estimate its paragraphs not yet shown have.
    int GetTextHeight(int width);
    // The lines the text takes at the current width.
    int GetLineCount();
    void EnableScrollBar(bool vertical = true);
    CScrollBarUI* GetVerticalScrollBar() const { return vscroll_.get(); }
    CDuiSize GetScrollPos() const { return CDuiSize{0, scrollY_}; }
    CDuiSize GetScrollRange();
    void SetScrollPos(CDuiSize pos);
    void EndDown();

    void SetPos(CDuiRect rc, bool needInvalidate = true) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void DoEvent(TEventUI& event) override;
    CControlUI* FindControl(const FINDCONTROLPROC& proc, void* data, uint32_t flags) override;
    bool DoPaint(cairo_t* cr, const CDuiRect& rcPaint, CControlUI* stopControl) override;
    void PaintText(cairo_t* cr) override;

protected:
    // Its caret and selection show the focus.
    bool HasFocusedLook() const override { return true; }

private:
    CDuiRect TextRect() const;
    // The Pango layout of the text at the text width, rebuilt when stale;
    // null for plain text, which the flow shows.
    PangoLayout* Layout();
    // The plain text's paragraphs at the text rectangle, made again when
    // stale; null for rich text. With keepEnd, a
    // change of width keeps the end of the text in view.
    CParagraphFlow* Flow(bool keepEnd = false);
    bool UsesFlow() const { return runs_.empty(); }
    void Restyle();
    // The text changed in place: `removed` characters at `begin` gave way to
    // `inserted` ones.
    void Replaced(size_t begin, size_t removed, size_t inserted);
    void TextChanged(bool typed);
    bool ReplaceSelection(const CDuiString& text);
    // The user's replacement of the selection, kept for undo.
    bool Edit(CEditHistory::Kind kind, const CDuiString& text);
    void HandleKey(uint32_t key, uint32_t keyState);
    bool HandleShortcut(wchar_t ch, uint32_t keyState);
    void Paste();
    void TakeBack(bool redo);
    int ByteIndex(int position) const;
    // A point of the window to a position of the text; points beyond the
    // text find its nearest line.
    int PositionAt(CDuiPoint pt);
    // Where the caret at a position is drawn, from the text rectangle's
    // top-left corner (the top of the view).
    CDuiRect CaretRect(int position);
    // The line a caret at the position is on, from the same corner.
    CDuiRect LineRect(int position);
    void MoveCaret(int position, bool extend);
    // The caret's line moved into view, the selection repainted, and the
    // step being typed ended.
    void CaretMoved();
    void RevealCaret();
    CDuiRect CaretLineInView();
    // To the position at a point of the view, keeping x as the column of
    // the moves by line that follow.
    void MoveCaretInView(int x, int y, bool extend);
    void MoveByLines(int direction, bool extend);
    void MoveByPage(int direction, bool extend);
    // The height of the text rectangle's part inside every parent's place.
    int VisibleTextHeight() const;
    void MoveToLineEdge(bool end, bool extend);
    void DragTo(CDuiPoint pt);
    void StopDrag();
    void ClampScroll();
    void PaintLayout(cairo_t* cr, const CDuiRect& rc, uint32_t color);
    void PaintCaret(cairo_t* cr, const CDuiRect& rc, uint32_t color);

    bool readOnly_ = false;
    bool rich_ = false;
    bool multiLine_ = true;
    bool autoVScroll_ = false;
    int limitText_ = kDefaultLimitText;
    CDuiRect margins_;
    CTextSelection selection_;
    CEditHistory history_;
    // The column Up and Down keep, from where a run of them began; -1 when
    // the last move was another.
    int preferredX_ = -1;
    bool dragging_ = false;
    CDuiPoint dragPoint_;
    int scrollY_ = 0;
    std::vector<TRichTextRun> runs_;
    std::unique_ptr<CScrollBarUI> vscroll_;
    std::unique_ptr<PangoLayout, void (*)(PangoLayout*)> layout_;
    int layoutWidth_ = -1;
    bool layoutStale_ = true;
    std::unique_ptr<CParagraphFlow> flow_;
    // The scroll bar is being told the position, which it reports back.
    bool syncingScrollBar_ = false;
};

}  // namespace DuiLib

#pragma once

#include <memory>
#include <vector>

#include "platform/dui/CLabelUI.h"
#include "platform/dui/CRtfReader.h"

typedef struct _PangoLayout PangoLayout;

namespace DuiLib {

class CParagraphFlow;
class CScrollBarUI;

// A multi-line text box: plain text, or with rich text on, an RTF document
// (paragraphs, bold, sizes, colours) shown as the document says. Text wraps
// at the width inside the margins and scrolls vertically (wheel, scroll
// bar); with auto-scroll on, a change of text scrolls to the end, and a
// view at the end stays there when the box changes its size. Read-only
// plain text, which may be a whole session's record, is laid out by
// paragraph as it comes into view (CParagraphFlow), so that its scroll range
// is approximate until all of it has been seen. While it
// has the focus and is not read-only a caret shows where typing goes, and
// each typed change sends "textchanged"; Enter breaks the line when several
// lines are allowed, else it sends "return".
class CRichEditUI : public CLabelUI {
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
    // Margins between the border and the text (the layout's "inset").
    CDuiRect GetMargins() const;
    void SetMargins(const CDuiRect& margins);

    // Caret and selection as character positions; -1 as the end is the end.
    void SetSel(int start, int end);
    int GetSelStart() const { return selStart_; }
    int GetSelEnd() const { return selEnd_; }
    void ReplaceSel(const CDuiString& text);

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

private:
    CDuiRect TextRect() const;
    // The Pango layout of the text at the text width, rebuilt when stale;
    // null for read-only plain text, which the flow shows.
    PangoLayout* Layout();
    // The read-only plain text's paragraphs at the text rectangle, made
    // again when stale; null for editable or rich text. With keepEnd, a
    // change of width keeps the end of the text in view.
    CParagraphFlow* Flow(bool keepEnd = false);
    bool UsesFlow() const { return readOnly_ && runs_.empty(); }
    void Restyle();
    void TextChanged(bool typed);
    bool ReplaceSelection(const CDuiString& text);
    void HandleKey(uint32_t key);
    int ByteIndex(int position) const;
    int PositionAt(CDuiPoint pt);
    void ClampScroll();
    void PaintLayout(cairo_t* cr, const CDuiRect& rc, uint32_t color);

    bool readOnly_ = false;
    bool rich_ = false;
    bool multiLine_ = true;
    bool autoVScroll_ = false;
    CDuiRect margins_;
    int selStart_ = 0;
    int selEnd_ = 0;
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

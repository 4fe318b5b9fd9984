#pragma once

#include <cstdint>
#include <string>

#include "platform/dui/UIDefine.h"

typedef struct _cairo cairo_t;

namespace DuiLib {

class CPaintManagerUI;

// The base of every control: position and size rules, state, colours,
// border, images, the paint steps and the event and notification hooks.
// Sizes are kept as the layout wrote them (100 %) and scaled on the way out.
class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    virtual CDuiString GetClass() const { return L"ControlUI"; }
    // The object as the named interface ("Control", "Button", ...), or null.
    virtual void* GetInterface(const CDuiString& name);
    virtual CControlUI* GetOwner() { return this; }

    CDuiString GetName() const { return name_; }
    void SetName(const CDuiString& name);
    virtual CDuiString GetText() const { return text_; }
    virtual void SetText(const CDuiString& text);
    CDuiString GetToolTip() const { return tooltip_; }
    void SetToolTip(const CDuiString& text) { tooltip_ = text; }
    CDuiString GetUserData() const { return userData_; }
    void SetUserData(const CDuiString& data) { userData_ = data; }
    uintptr_t GetTag() const { return tag_; }
    void SetTag(uintptr_t tag) { tag_ = tag; }
    CDuiString GetVirtualWnd() const;
    void SetVirtualWnd(const CDuiString& name) { virtualWnd_ = name; }

    CPaintManagerUI* GetManager() const { return manager_; }
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);
    CControlUI* GetParent() const { return parent_; }

    // --- position
    const CDuiRect& GetPos() const { return rcItem_; }
    virtual void SetPos(CDuiRect rc, bool needInvalidate = true);
    // The size this control wants inside `available`; 0 on an axis means
    // "whatever the layout gives".
    virtual CDuiSize EstimateSize(CDuiSize available);
    int GetWidth() const { return rcItem_.GetWidth(); }
    int GetHeight() const { return rcItem_.GetHeight(); }
    int GetX() const { return rcItem_.left; }
    int GetY() const { return rcItem_.top; }
    // Layout values, scaled to the window's DPI.
    CDuiRect GetPadding() const;
    void SetPadding(const CDuiRect& padding);
    CDuiPoint GetFixedXY() const;
    void SetFixedXY(CDuiPoint xy);
    int GetFixedWidth() const;
    void SetFixedWidth(int cx);
    int GetFixedHeight() const;
    void SetFixedHeight(int cy);
    int GetMinWidth() const;
    void SetMinWidth(int cx);
    int GetMaxWidth() const;
    void SetMaxWidth(int cx);
    int GetMinHeight() const;
    void SetMinHeight(int cy);
    int GetMaxHeight() const;
    void SetMaxHeight(int cy);
    // Floating controls are placed by their own position, outside the
    // parent's flow. With anchors, each edge is measured from a fraction of
    // the parent's size: anchors 0.5,0,0.5,0 and pos -100,20,100,60 centre
    // a 200-pixel control 20 pixels below the parent's top.
    bool IsFloat() const { return float_; }
    void SetFloat(bool value);
    bool HasFloatAnchors() const { return hasAnchors_; }
    void SetFloatAnchors(double left, double top, double right, double bottom);
    // The float rectangle inside the parent's rectangle.
    CDuiRect ComputeFloatPos(const CDuiRect& parent) const;

    // --- state
    virtual bool IsVisible() const { return visible_ && internVisible_; }
    virtual void SetVisible(bool visible = true);
    virtual void SetInternVisible(bool visible = true);
    virtual bool IsEnabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled = true);
    bool IsMouseEnabled() const { return mouseEnabled_; }
    void SetMouseEnabled(bool enabled) { mouseEnabled_ = enabled; }
    bool IsKeyboardEnabled() const { return keyboardEnabled_; }
    void SetKeyboardEnabled(bool enabled) { keyboardEnabled_ = enabled; }
    // A panel shown over part of its window keeps Tab among its own
    // controls while it is visible, takes the focus when shown and gives it
    // back when hidden.
    bool IsTabScope() const { return tabScope_; }
    bool IsFocused() const { return focused_; }
    // Whether the control shows that it has the focus (its focus border
    // colour, its focused look or the toolkit's focus ring).
    virtual bool ShowsFocus() const { return focused_; }
    virtual void SetFocus();
    void SetFocusedFlag(bool focused) { focused_ = focused; }
    virtual bool Activate();

    // --- look
    uint32_t GetBkColor() const { return bkColor_; }
    void SetBkColor(uint32_t color);
    uint32_t GetBorderColor() const { return borderColor_; }
    void SetBorderColor(uint32_t color);
    uint32_t GetFocusBorderColor() const { return focusBorderColor_; }
    void SetFocusBorderColor(uint32_t color);
    uint32_t GetDisabledBorderColor() const { return disabledBorderColor_; }
    uint32_t GetForeColor() const { return foreColor_; }
    void SetForeColor(uint32_t color);
    int GetBorderSize() const;
    void SetBorderSize(int size);
    CDuiSize GetBorderRound() const;
    void SetBorderRound(CDuiSize round);
    CDuiString GetBkImage() const { return bkImage_; }
    void SetBkImage(const CDuiString& image);
    CDuiString GetForeImage() const { return foreImage_; }
    // The colour as painted; the hook where a window-wide tint would apply.
    uint32_t GetAdjustColor(uint32_t color) const { return color; }

    // --- attributes
    virtual void SetAttribute(const CDuiString& name, const CDuiString& value);
    // `name="value" ...` as in styles and default attribute lists.
    void ApplyAttributeList(const CDuiString& list);

    // --- tree walks
    virtual CControlUI* FindControl(const FINDCONTROLPROC& proc, void* data, uint32_t flags);

    // --- life cycle and events
    virtual void Init();
    virtual void DoInit() {}
    // Entry of every event: the OnEvent handlers may swallow it, else DoEvent.
    void Event(TEventUI& event);
    virtual void DoEvent(TEventUI& event);

    // --- painting
    void Invalidate();
    void NeedUpdate();
    void NeedParentUpdate();
    bool IsUpdateNeeded() const { return updateNeeded_; }
    // Paints the control and what it holds, without its focus ring: see
    // PaintFocusRing.
    virtual bool DoPaint(cairo_t* cr, const CDuiRect& rcPaint, CControlUI* stopControl);
    // The focus ring, when Tab brought the focus here and nothing else of
    // the control shows it. Whatever holds the control draws it once all
    // it paints there is painted, so that nothing laid over the control (an
    // overlay stacked on it, its own children) hides it.
    void PaintFocusRing(cairo_t* cr);
    virtual void PaintBkColor(cairo_t* cr);
    virtual void PaintBkImage(cairo_t* cr);
    virtual void PaintStatusImage(cairo_t* cr);
    virtual void PaintForeColor(cairo_t* cr);
    virtual void PaintForeImage(cairo_t* cr);
    virtual void PaintText(cairo_t* cr);
    virtual void PaintBorder(cairo_t* cr);
    // Draws an image text ("file='a.png' dest='...'" or a plain file name)
    // into this control's rectangle; false when the image is missing.
    bool DrawImage(cairo_t* cr, const CDuiString& image);

    CEventSource OnInit;
    CEventSource OnDestroy;
    CEventSource OnSize;
    CEventSource OnEvent;
    CEventSource OnNotify;

protected:
    int ScaleValue(int value) const;
    // A child changed in a way that may change its size: its own update,
    // one below it, or its text. Lists use it to measure only that row.
    virtual void ChildNeedsUpdate(CControlUI* /*child*/) {}
    // Whether the control shows its focus by itself (a focus border, a
    // focused image, a caret); the others get the toolkit's focus ring.
    virtual bool HasFocusedLook() const;
    // The corner radius of the focus ring, in pixels of this scale.
    virtual int FocusRingRadius() const;
    // The fill painted in the control's present state (0 for none), which
    // the focus ring has to stand out on.
    virtual uint32_t CurrentBkColor() const { return bkColor_; }
    // Tab brought the focus here and nothing else of the control shows it.
    bool ShowsFocusRing() const;
    // The focus ring of the child of this control that has the focus, if
    // one does and it was painted inside rcPaint.
    void PaintFocusedChildRing(cairo_t* cr, const CDuiRect& rcPaint) const;

    CPaintManagerUI* manager_ = nullptr;
    CControlUI* parent_ = nullptr;
    // Where the container holding this control keeps it, so that finding a
    // child's index does not search; written by the container alone.
    int itemIndex_ = -1;
    friend class CContainerUI;
    CDuiString name_;
    CDuiString text_;
    CDuiString tooltip_;
    CDuiString userData_;
    CDuiString virtualWnd_;
    uintptr_t tag_ = 0;
    CDuiRect rcItem_;
    CDuiRect padding_;
    CDuiPoint fixedXY_;
    CDuiSize fixedSize_;
    CDuiSize minSize_;
    CDuiSize maxSize_{9999, 9999};
    CDuiRect pos_;
    double anchors_[4] = {0, 0, 0, 0};
    bool hasAnchors_ = false;
    bool float_ = false;
    bool visible_ = true;
    bool internVisible_ = true;
    bool enabled_ = true;
    bool mouseEnabled_ = true;
    bool keyboardEnabled_ = true;
    bool tabScope_ = false;
    bool focused_ = false;
    bool updateNeeded_ = true;
    bool initialized_ = false;
    uint32_t bkColor_ = 0;
    uint32_t borderColor_ = 0;
    uint32_t focusBorderColor_ = 0;
    uint32_t disabledBorderColor_ = 0;
    uint32_t foreColor_ = 0;
    int borderSize_ = 0;
    CDuiSize borderRound_;
    CDuiString bkImage_;
    CDuiString foreImage_;
};

}  // namespace DuiLib

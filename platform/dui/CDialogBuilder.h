#pragma once

#include <memory>

#include "platform/dui/UIDefine.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

namespace DuiLib {

class CPaintManagerUI;

// Asked for the classes of tags the toolkit does not know.
class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    virtual CControlUI* CreateControl(const CDuiString& className) = 0;
};

// Builds a control tree from layout XML. A "Window" root carries window
// attributes, fonts, per-class default attributes and named styles for the
// paint manager, and one root control; "Include" elements build another
// layout file in place. A tag is one of the toolkit's classes, else a class
// of the control factory ("C" + tag + "UI"), else whatever the callback
// makes; a tag nobody knows is left out with its children.
// The parsed document is kept, so one builder makes many copies of a
// template while parsing it once.
class CDialogBuilder {
public:
    CDialogBuilder();
    ~CDialogBuilder();
    CDialogBuilder(const CDialogBuilder&) = delete;
    CDialogBuilder& operator=(const CDialogBuilder&) = delete;

    // `xml` is a skin file name, or the XML itself when it starts with '<'.
    // Returns the root control (owned by the parent when one is given, else
    // by the caller or the paint manager it is attached to), or null.
    CControlUI* Create(const CDuiString& xml, const CDuiString& type = L"", IDialogBuilderCallback* callback = nullptr,
                       CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
    // Another copy from the document parsed by the first Create.
    CControlUI* Create(IDialogBuilderCallback* callback = nullptr, CPaintManagerUI* manager = nullptr,
                       CControlUI* parent = nullptr);
    bool IsLoaded() const { return loaded_; }
    // A copy of a template that many rows share: xml is parsed on the first
    // call only, and every later call builds from that parse.
    CControlUI* CreateFromTemplate(const CDuiString& xml, IDialogBuilderCallback* callback, CPaintManagerUI* manager);

private:
    bool Load(const CDuiString& xml);
    // Builds the element children of `root` into parent; the first control
    // built is returned.
    CControlUI* Parse(const pugi::xml_node& root, CControlUI* parent);
    void BuildElement(const pugi::xml_node& node, CControlUI* parent, CControlUI*& first);
    void ParseWindowNode(const pugi::xml_node& window);
    CControlUI* CreateByTag(const CDuiString& tag) const;
    void ApplyAttributes(CControlUI* control, const CDuiString& tag, const pugi::xml_node& node) const;

    std::unique_ptr<pugi::xml_document> doc_;
    bool loaded_ = false;
    IDialogBuilderCallback* callback_ = nullptr;
    CPaintManagerUI* manager_ = nullptr;
};

}  // namespace DuiLib

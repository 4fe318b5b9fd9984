/*
 * Builds a control tree from layout XML held in one pugixml document that can be reused for many
 * copies. Load reads the document once, from a string or through the resource manager, and each
 * Create walks it again. A "Window" root first gives its attributes, fonts, defaults and styles to
 * the paint manager, and its children are then built. BuildElement handles each element: it
 * expands includes, creates the control by tag, applies its attributes, builds its children and
 * attaches it. The callback and manager stored by Create are read by every later step of that
 * walk.
 */
#include "platform/dui/CDialogBuilder.h"

#include <pugixml.hpp>

#include "platform/dui/CButtonUI.h"
#include "platform/dui/CCheckBoxUI.h"
#include "platform/dui/CComboUI.h"
#include "platform/dui/CContainerUI.h"
#include "platform/dui/CControlFactory.h"
#include "platform/dui/CEditUI.h"
#include "platform/dui/CGifAnimUI.h"
#include "platform/dui/CHorizontalLayoutUI.h"
#include "platform/dui/CLabelUI.h"
#include "platform/dui/CListContainerElementUI.h"
#include "platform/dui/CListHeaderItemUI.h"
#include "platform/dui/CListHeaderUI.h"
#include "platform/dui/CListLabelElementUI.h"
#include "platform/dui/CListUI.h"
#include "platform/dui/CMenuElementUI.h"
#include "platform/dui/CMenuUI.h"
#include "platform/dui/COptionUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CProgressUI.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/CRichEditUI.h"
#include "platform/dui/CScrollBarUI.h"
#include "platform/dui/CSliderUI.h"
#include "platform/dui/CTabLayoutUI.h"
#include "platform/dui/CVerticalLayoutUI.h"
#include "platform/dui/UIAttribute.h"

namespace DuiLib {

namespace {

CDuiString Wide(const char* text) { return Utf8ToWide(text); }

// Checked before the factory and the callback, so these tags can never be replaced from outside;
// "Text" is another name for Label.
CControlUI* CreateBuiltin(const CDuiString& tag) {
    if (tag == L"Control") return new CControlUI;
    if (tag == L"Container") return new CContainerUI;
    if (tag == L"VerticalLayout") return new CVerticalLayoutUI;
    if (tag == L"HorizontalLayout") return new CHorizontalLayoutUI;
    if (tag == L"TabLayout") return new CTabLayoutUI;
    if (tag == L"Label" || tag == L"Text") return new CLabelUI;
    if (tag == L"Button") return new CButtonUI;
    if (tag == L"Option") return new COptionUI;
    if (tag == L"CheckBox") return new CCheckBoxUI;
    if (tag == L"Edit") return new CEditUI;
    if (tag == L"Progress") return new CProgressUI;
    if (tag == L"Combo") return new CComboUI;
    if (tag == L"ListLabelElement") return new CListLabelElementUI;
    if (tag == L"List") return new CListUI;
    if (tag == L"ListContainerElement") return new CListContainerElementUI;
    if (tag == L"ListHeader") return new CListHeaderUI;
    if (tag == L"ListHeaderItem") return new CListHeaderItemUI;
    if (tag == L"ScrollBar") return new CScrollBarUI;
    if (tag == L"RichEdit") return new CRichEditUI;
    if (tag == L"Slider") return new CSliderUI;
    if (tag == L"GifAnim") return new CGifAnimUI;
    if (tag == L"Menu") return new CMenuUI;
    if (tag == L"MenuElement") return new CMenuElementUI;
    return nullptr;
}

// These are read by ParseWindowNode, and BuildElement skips them so they never become controls;
// "Image" is skipped but never read here.
bool IsResourceElement(const CDuiString& tag) {
    return tag == L"Font" || tag == L"Default" || tag == L"Style" || tag == L"Image";
}

}  // namespace

CDialogBuilder::CDialogBuilder() : doc_(std::make_unique<pugi::xml_document>()) {}
CDialogBuilder::~CDialogBuilder() = default;

// loaded_ is cleared first, so a failed load also blocks any later argument-less Create until some
// other load succeeds.
bool CDialogBuilder::Load(const CDuiString& xml) {
    loaded_ = false;
    if (!xml.empty() && xml[0] == L'<') {
        loaded_ = static_cast<bool>(doc_->load_string(WideToUtf8(xml).c_str()));
        return loaded_;
    }
    std::string bytes;
    if (!CResourceManager::GetInstance()->ReadFile(xml, bytes)) return false;
    loaded_ = static_cast<bool>(doc_->load_buffer(bytes.data(), bytes.size()));
    return loaded_;
}

// The second argument is ignored.
CControlUI* CDialogBuilder::Create(const CDuiString& xml, const CDuiString&, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
    if (!Load(xml)) return nullptr;
    return Create(callback, manager, parent);
}

CControlUI* CDialogBuilder::CreateFromTemplate(const CDuiString& xml, IDialogBuilderCallback* callback,
                                               CPaintManagerUI* manager) {
    // Only the first call parses `xml`; after that the argument is ignored and the stored parse is
    // rebuilt. No parent is passed, so the copy belongs to the caller.
    return loaded_ ? Create(callback, manager) : Create(xml, L"", callback, manager);
}

CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* callback, CPaintManagerUI* manager, CControlUI* parent) {
    if (!loaded_) return nullptr;
    // Kept as members because BuildElement, CreateByTag and ApplyAttributes read them throughout
    // the walk, including inside nested includes.
    callback_ = callback;
    manager_ = manager;
    pugi::xml_node root = doc_->document_element();
    if (root.empty()) return nullptr;
    // A Window root never becomes a control itself: its child elements are built instead, and the
    // first one built is returned.
    if (Wide(root.name()) == L"Window") {
        ParseWindowNode(root);
        return Parse(root, parent);
    }
    // A layout file without a window: its root element is the control.
    CControlUI* first = nullptr;
    BuildElement(root, parent, first);
    return first;
}

void CDialogBuilder::ParseWindowNode(const pugi::xml_node& window) {
    // Without a paint manager the window attributes, fonts, defaults and styles are dropped, not
    // kept for later.
    if (manager_ == nullptr) return;
    for (pugi::xml_attribute attr : window.attributes()) manager_->SetWindowAttribute(Wide(attr.name()), Wide(attr.value()));
    for (pugi::xml_node node : window.children()) {
        const CDuiString tag = Wide(node.name());
        if (tag == L"Font") {
            // Missing attributes fall back to id -1, size 12, and false for each flag.
            manager_->AddFont(node.attribute("id").as_int(-1), Wide(node.attribute("name").value()),
                              node.attribute("size").as_int(12), node.attribute("bold").as_bool(),
                              node.attribute("underline").as_bool(), node.attribute("italic").as_bool(),
                              node.attribute("default").as_bool());
        } else if (tag == L"Default") {
            manager_->AddDefaultAttributeList(Wide(node.attribute("name").value()), Wide(node.attribute("value").value()));
        } else if (tag == L"Style") {
            manager_->AddStyle(Wide(node.attribute("name").value()), Wide(node.attribute("value").value()));
        }
    }
}

CControlUI* CDialogBuilder::CreateByTag(const CDuiString& tag) const {
    if (CControlUI* control = CreateBuiltin(tag)) return control;
    if (CControlUI* control = CControlFactory::GetInstance()->CreateControl(CControlFactory::ClassNameOfTag(tag))) {
        return control;
    }
    // The callback is handed the tag itself, not a class name.
    return callback_ != nullptr ? callback_->CreateControl(tag) : nullptr;
}

void CDialogBuilder::ApplyAttributes(CControlUI* control, const CDuiString& tag, const pugi::xml_node& node) const {
    if (manager_ != nullptr) {
        // Per-tag defaults go first, then the style, then the element's own attributes in document
        // order, so each later setting overrides an earlier one.
        if (const CDuiString* defaults = manager_->GetDefaultAttributeList(tag)) control->ApplyAttributeList(*defaults);
    }
    // A named style is the base the element's own attributes refine,
    // wherever it is written among them.
    pugi::xml_attribute style = node.attribute("style");
    if (style) control->SetAttribute(L"style", Wide(style.value()));
    for (pugi::xml_attribute attr : node.attributes()) {
        const CDuiString name = Wide(attr.name());
        if (name != L"style") control->SetAttribute(name, Wide(attr.value()));
    }
}

CControlUI* CDialogBuilder::Parse(const pugi::xml_node& root, CControlUI* parent) {
    CControlUI* first = nullptr;
    for (pugi::xml_node node : root.children()) BuildElement(node, parent, first);
    return first;
}

void CDialogBuilder::BuildElement(const pugi::xml_node& node, CControlUI* parent, CControlUI*& first) {
    // Text, comment and other non-element nodes are skipped.
    if (node.type() != pugi::node_element) return;
    auto* container = parent != nullptr ? static_cast<CContainerUI*>(parent->GetInterface(L"Container")) : nullptr;
    const CDuiString tag = Wide(node.name());
    if (IsResourceElement(tag)) return;
    if (tag == L"Include") {
        // A count of zero or below still builds the source once.
        const int count = std::max(1, node.attribute("count").as_int(1));
        for (int i = 0; i < count; ++i) {
            CDialogBuilder included;
            // The parent is passed on, so a container parent gets each copy added by the nested
            // builder itself.
            CControlUI* built = included.Create(Wide(node.attribute("source").value()), L"", callback_, manager_, parent);
            if (first == nullptr) {
                first = built;
            } else if (container == nullptr) {
                delete built;
            }
        }
        return;
    }
    CControlUI* control = CreateByTag(tag);
    if (control == nullptr) return;
    // Attaches the manager before attributes are applied, with no parent and without running Init.
    if (manager_ != nullptr) control->SetManager(manager_, nullptr, false);
    ApplyAttributes(control, tag, node);
    // Children are built only for containers, and before the control joins its own parent; the
    // children of a non-container are ignored.
    if (node.first_child() && control->GetInterface(L"Container") != nullptr) Parse(node, control);
    if (container != nullptr) {
        container->Add(control);
    } else if (first != nullptr) {
        // Without a parent only the first root can be handed back.
        delete control;
        return;
    }
    // Under a container, first is the first child added; the rest are owned by the container.
    if (first == nullptr) first = control;
}

}  // namespace DuiLib

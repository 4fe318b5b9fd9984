/*
 * Checks that the embedded skin's layouts are well-formed XML and that every text id, include and
 * image they name exists. LayoutReferences parses each top-level layout once with pugixml.
 * CollectFromElement walks each parsed layout, and Note sorts each attribute into texts or images,
 * while Include elements give includes. Attribute lists inside Style and Default values are
 * unpacked the same way. TableImages adds the inline images of the string tables. The collector is
 * first checked on a small inline document before the archive tests rely on it.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/dui/UIAttribute.h"
#include "tests/skin/SkinTestSupport.h"

using skintest::EmbeddedTable;
using skintest::Languages;
using skintest::SkinArchive;

namespace {

// How a layout names what lives elsewhere in the skin. Text attributes carry
// string-table ids (the toolkit looks every one up); image attributes carry a
// file name, or an image text "file='name' source=..." whose file is the name.
bool IsTextAttribute(const std::string& name) {
    return name == "text" || name == "tooltip" || name == "prompttext" || name == "tipvalue";
}

bool IsImageAttribute(const std::string& name) {
    static const std::string suffix = "image";
    // Any name ending in "image" counts, such as normalimage, bkimage or shadowimage. The size
    // check keeps compare from starting before the name's first character.
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) return true;
    return name == "psdimg" || name == "arrow_up" || name == "arrow_down";
}

std::string ImageFile(const std::string& imageText) {
    // A value without '=' is a bare file name, so "shadow.png" comes back as it is. Otherwise the
    // first "file" or "res" key wins, so "file='n.png' source='0,0,4,4'" gives "n.png". With
    // neither key the result is empty, which EveryImageExistsAtFiveScales reports.
    if (imageText.find('=') == std::string::npos) return imageText;
    for (const auto& [name, value] : DuiLib::ParseAttributeList(DuiLib::Utf8ToWide(imageText))) {
        if (name == L"file" || name == L"res") return DuiLib::WideToUtf8(value);
    }
    return std::string();
}

struct Reference {
    std::string layout;
    std::string value;
};

struct References {
    std::vector<Reference> texts;
    std::vector<Reference> images;
    std::vector<Reference> includes;
    std::vector<std::string> malformed;
};

void Note(References& refs, const std::string& layout, const std::string& name, const std::string& value) {
    // Empty values are dropped, so the Edit's text='' in the collector test adds no id.
    if (value.empty()) return;
    if (IsTextAttribute(name)) refs.texts.push_back({layout, value});
    if (IsImageAttribute(name)) refs.images.push_back({layout, ImageFile(value)});
}

void CollectFromElement(References& refs, const std::string& layout, const pugi::xml_node& node) {
    const std::string tag = node.name();
    // An Include is noted and still walked below, so its own attributes are collected too.
    if (tag == "Include") refs.includes.push_back({layout, node.attribute("source").value()});
    // Styles and class defaults hold attribute lists that controls take on.
    if (tag == "Style" || tag == "Default") {
        for (const auto& [name, value] : DuiLib::ParseAttributeList(DuiLib::Utf8ToWide(node.attribute("value").value()))) {
            Note(refs, layout, DuiLib::WideToUtf8(name), DuiLib::WideToUtf8(value));
        }
        // Only the value list counts for a Style or Default: the element's own attributes and
        // children are not walked.
        return;
    }
    for (pugi::xml_attribute attr : node.attributes()) Note(refs, layout, attr.name(), attr.value());
    for (pugi::xml_node child : node.children()) {
        // Only element children are walked, since text and comment nodes carry no attributes.
        if (child.type() == pugi::node_element) CollectFromElement(refs, layout, child);
    }
}

bool IsLayout(const std::string& entry) {
    // Only entries at the archive's top level count. "main.xml" passes, while "lang/en.xml" is
    // skipped for its slash, and a bare ".xml" fails the size check.
    return entry.find('/') == std::string::npos && entry.size() > 4 && entry.compare(entry.size() - 4, 4, ".xml") == 0;
}

const References& LayoutReferences() {
    // Built on the first call and shared by the archive tests. A layout that fails to parse only
    // lands in malformed and adds no references.
    static const References refs = [] {
        References all;
        for (const auto& [entry, bytes] : SkinArchive::Embedded().entries) {
            if (!IsLayout(entry)) continue;
            pugi::xml_document doc;
            if (!doc.load_buffer(bytes.data(), bytes.size())) {
                all.malformed.push_back(entry);
                continue;
            }
            CollectFromElement(all, entry, doc.document_element());
        }
        return all;
    }();
    return refs;
}

// Inline images of label markup, "<i name>", in the string tables' texts.
std::vector<Reference> TableImages() {
    // Captures the first run of characters after "<i" and whitespace that holds no space or '>',
    // so "<i eye.png>" gives "eye.png".
    static const std::regex inlineImage(R"(<i\s+([^ >]+))");
    std::vector<Reference> images;
    for (const std::string& language : Languages()) {
        for (const auto& [id, text] : EmbeddedTable(language).texts) {
            for (auto it = std::sregex_iterator(text.begin(), text.end(), inlineImage); it != std::sregex_iterator(); ++it) {
                // The table's path stands in for the layout so that failure messages name where
                // the image came from.
                images.push_back({"lang/" + language + ".xml", (*it)[1].str()});
            }
        }
    }
    return images;
}

TEST(Layouts, CollectorFindsTextsAndImagesWhereverALayoutNamesThem) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(
        "<Window shadowimage='shadow.png'>"
        "<Style name='S' value='text=&quot;styled&quot; bkimage=&quot;file=&apos;bk.png&apos; corner=&apos;2,2,2,2&apos;&quot;'/>"
        "<VerticalLayout><Button text='plain' tooltip='tip' normalimage=\"file='n.png' source='0,0,4,4'\"/>"
        "<Edit prompttext='hint' text=''/><MyRoundEdit psdimg='eye.png'/><Include source='row.xml'/></VerticalLayout>"
        "</Window>"));
    References refs;
    CollectFromElement(refs, "t.xml", doc.document_element());
    std::set<std::string> texts;
    std::set<std::string> images;
    for (const Reference& r : refs.texts) texts.insert(r.value);
    for (const Reference& r : refs.images) images.insert(r.value);
    // "styled" comes from the Style's value list, and the empty text on the Edit adds nothing.
    EXPECT_EQ(texts, (std::set<std::string>{"styled", "plain", "tip", "hint"}));
    // "bk.png" is an image text nested inside the Style value, and "eye.png" comes from psdimg on
    // a control of the skin's own.
    EXPECT_EQ(images, (std::set<std::string>{"shadow.png", "bk.png", "n.png", "eye.png"}));
    ASSERT_EQ(refs.includes.size(), 1u);
    EXPECT_EQ(refs.includes[0].value, "row.xml");
}

TEST(Layouts, EveryLayoutParsesAndItsIncludesExist) {
    ASSERT_TRUE(SkinArchive::Embedded().ok) << SkinArchive::Embedded().error;
    const References& refs = LayoutReferences();
    for (const std::string& layout : refs.malformed) ADD_FAILURE() << layout << " is not well-formed XML";
    for (const Reference& include : refs.includes) {
        EXPECT_TRUE(SkinArchive::Embedded().Has(include.value)) << include.layout << " includes missing " << include.value;
    }
}

TEST(Layouts, EveryTextIdExistsInEveryTable) {
    const References& refs = LayoutReferences();
    ASSERT_FALSE(refs.texts.empty());
    for (const Reference& text : refs.texts) {
        for (const std::string& language : Languages()) {
            // Each id is checked against each language separately, so every missing pair is
            // reported rather than only the first.
            EXPECT_TRUE(EmbeddedTable(language).texts.count(text.value))
                << text.layout << " uses text id \"" << text.value << "\" that lang/" << language << ".xml lacks";
        }
    }
}

TEST(Layouts, EveryImageExistsAtFiveScales) {
    std::vector<Reference> images = LayoutReferences().images;
    ASSERT_FALSE(images.empty());
    const std::vector<Reference> inlineImages = TableImages();
    images.insert(images.end(), inlineImages.begin(), inlineImages.end());
    for (const Reference& image : images) {
        ASSERT_FALSE(image.value.empty()) << image.layout << " has an image text without a file";
        if (image.value[0] == '/') continue;  // an absolute path, set at run time
        const size_t dot = image.value.rfind('.');
        ASSERT_NE(dot, std::string::npos) << image.value;
        // Compares from the last dot to the end, so only an extension of exactly ".gif" matches:
        // "a.gif" does, "a.gif2" does not.
        if (image.value.compare(dot, std::string::npos, ".gif") == 0) {
            // Animations come in one size only.
            EXPECT_TRUE(SkinArchive::Embedded().Has(image.value)) << image.layout << " names missing " << image.value;
            continue;
        }
        for (const std::string& suffix : skintest::ScaleSuffixes()) {
            // The suffix goes between the stem and the extension, so "n.png" becomes "n" + suffix
            // + ".png".
            const std::string scaled = image.value.substr(0, dot) + suffix + image.value.substr(dot);
            EXPECT_TRUE(SkinArchive::Embedded().Has(scaled)) << image.layout << " names " << image.value << ", missing " << scaled;
        }
    }
}

}  // namespace

#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

#include "platform/dui/UIDefine.h"

namespace DuiLib {

class CPaintManagerUI;
class CTextLayout;

// The laid-out texts of one window, kept while they are in use: a label
// drawn again with the same text, font and placement reuses the lines Pango
// broke the last time. The least recently used ones go once the cache is
// full, so a list of thousands of lines keeps only those it shows.
class CTextLayoutCache {
public:
    explicit CTextLayoutCache(size_t capacity = 256) : capacity_(capacity) {}

    // The layout for the text, with the colour it is drawn in now.
    std::shared_ptr<CTextLayout> Get(CPaintManagerUI* manager, const CDuiString& text, int font, uint32_t style,
                                     bool html, uint32_t color);
    // Fonts, images or the scale changed: every layout is built again.
    void Clear();
    size_t GetCount() const { return order_.size(); }

private:
    struct Key {
        CDuiString text;
        int font;
        uint32_t style;
        bool html;
        bool operator==(const Key& other) const {
            return font == other.font && style == other.style && html == other.html && text == other.text;
        }
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    using Entry = std::pair<Key, std::shared_ptr<CTextLayout>>;

    size_t capacity_;
    std::list<Entry> order_;  // most recently used first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
};

}  // namespace DuiLib

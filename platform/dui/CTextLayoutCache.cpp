/*
 * Keeps built CTextLayouts keyed by text, font, style and HTML flag, in a list ordered by recent
 * use, with a hash map from key to list node so lookup and promotion cost constant time. Colour is
 * left out of the key and set on each hit.
 */
#include "platform/dui/CTextLayoutCache.h"

#include <functional>

#include "platform/dui/CTextLayout.h"

namespace DuiLib {

size_t CTextLayoutCache::KeyHash::operator()(const Key& key) const {
    size_t hash = std::hash<CDuiString>()(key.text);
    // Folds font, style and the HTML flag into the text's hash one after another.
    for (const size_t part : {static_cast<size_t>(key.font), static_cast<size_t>(key.style), static_cast<size_t>(key.html)}) {
        hash ^= part + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    }
    return hash;
}

std::shared_ptr<CTextLayout> CTextLayoutCache::Get(CPaintManagerUI* manager, const CDuiString& text, int font,
                                                   uint32_t style, bool html, uint32_t color) {
    Key key{text, font, style, html};
    const auto found = index_.find(key);
    if (found != index_.end()) {
        // Moves the hit node to the front without copying it; the map's iterator stays valid.
        order_.splice(order_.begin(), order_, found->second);
        found->second->second->SetColor(color);
        return found->second->second;
    }
    auto layout = std::make_shared<CTextLayout>(manager, text, font, style, html, color);
    order_.emplace_front(key, layout);
    index_.emplace(std::move(key), order_.begin());
    if (order_.size() > capacity_) {
        // The back is the least recently used entry; its key goes from the map before the node
        // that holds it is destroyed.
        index_.erase(order_.back().first);
        order_.pop_back();
    }
    return layout;
}

void CTextLayoutCache::Clear() {
    index_.clear();
    order_.clear();
}

}  // namespace DuiLib

/*
 * When closed, the combo shows the string-table name of the language at codeIndex_ in the
 * configuration's code list instead of the selected entry's text; SetCodeIndex picks that language
 * and repaints.
 */
#include "ui/CMyLanguageComboUI.h"

#include "core/AllConfig.h"
#include "platform/base/Utf8.h"
#include "platform/dui/CResourceManager.h"

namespace DuiLib {

void* CMyLanguageComboUI::GetInterface(const CDuiString& name) {
    if (name == L"MyLanguageCombo") return this;
    return CMyRoundComboUI::GetInterface(name);
}

void CMyLanguageComboUI::SetCodeIndex(int index) {
    if (index == codeIndex_) return;
    codeIndex_ = index;
    Invalidate();
}

CDuiString CMyLanguageComboUI::GetText() const {
    if (g_allConfig == nullptr || codeIndex_ < 0) return CDuiString();
    const std::vector<std::string>& codes = g_allConfig->language_codes;
    // An index past the list gives empty text, e.g. index 3 with three codes. Index 2 gives the
    // text looked up with the third code, converted from UTF-8, as its key.
    if (codeIndex_ >= static_cast<int>(codes.size())) return CDuiString();
    return CResourceManager::GetInstance()->GetText(platform::Utf8ToWide(codes[codeIndex_]));
}

}  // namespace DuiLib

#pragma once

#include "ui/CMyRoundComboUI.h"

namespace DuiLib {

// A rounded combo listing the languages of the configuration's code list
// that, closed, shows the plain name of one language ("Chinese" for
// "zh-CN") whatever its entries say. Layout tag "MyLanguageCombo".
class CMyLanguageComboUI : public CMyRoundComboUI {
public:
    ~CMyLanguageComboUI() override = default;

    CDuiString GetClass() const override { return L"MyLanguageComboUI"; }
    void* GetInterface(const CDuiString& name) override;

    int GetCodeIndex() const { return codeIndex_; }
    // The index into the configuration's code list of the language shown;
    // repaints when it changed.
    void SetCodeIndex(int index);
    // The string-table text of the code at the code index; empty for an
    // index outside the code list.
    CDuiString GetText() const override;

private:
    int codeIndex_ = -1;
};

}  // namespace DuiLib

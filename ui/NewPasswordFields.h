#pragma once

#include <string>

namespace DuiLib {
class CCheckBoxUI;
class CControlUI;
class CEditUI;
class CPaintManagerUI;
struct TNotifyUI;
}  // namespace DuiLib

// A new password typed twice, each field with its eye and the red tip under
// it: the part the sign-up, reset and password-change forms share. It checks
// the password rule and that both match, showing the tip of what is wrong,
// and hides a tip as soon as its field changes.
class NewPasswordFields {
public:
    // The control names within one form.
    struct Names {
        const wchar_t* password1;
        const wchar_t* seePassword1;
        const wchar_t* tip1;
        const wchar_t* password2;
        const wchar_t* seePassword2;
        const wchar_t* tip2;
    };

    void Bind(DuiLib::CPaintManagerUI* manager, DuiLib::CControlUI* form, const Names& names);

    // A text change of either field or a click on either eye; true when the
    // notification was one of them, so the form may update its button.
    bool OnNotify(const DuiLib::TNotifyUI& msg);
    // True when the first password keeps the rule and the second matches it;
    // otherwise the tip of the first thing wrong shows.
    bool Check();

    bool IsFilled() const;
    std::wstring Password() const;
    void SetEnabled(bool enabled);
    // Empties both fields and hides both tips.
    void Clear();

private:
    DuiLib::CEditUI* password1_ = nullptr;
    DuiLib::CCheckBoxUI* seePassword1_ = nullptr;
    DuiLib::CControlUI* tip1_ = nullptr;
    DuiLib::CEditUI* password2_ = nullptr;
    DuiLib::CCheckBoxUI* seePassword2_ = nullptr;
    DuiLib::CControlUI* tip2_ = nullptr;
};

/*
 * Registers each program-specific control class with the toolkit factory under its own class name,
 * through one template that wraps a plain new in a creation callback.
 */
#include "ui/ProgramControls.h"

#include "platform/dui/CControlFactory.h"
#include "ui/CMyLanguageComboUI.h"
#include "ui/CMyRoundButtonUI.h"
#include "ui/CMyRoundComboUI.h"
#include "ui/CMyRoundEditUI.h"
#include "ui/CMyRoundProgressUI.h"

namespace DuiLib {

namespace {

// The captureless lambda gives one creator per control type and returns the base pointer the
// factory expects.
template <class Control>
void Register(const wchar_t* className) {
    // The toolkit owns and deletes what the factory makes.
    CControlFactory::GetInstance()->RegistControl(className, [] { return static_cast<CControlUI*>(new Control); });
}

}  // namespace

void RegisterProgramControls() {
    Register<CMyRoundButtonUI>(L"CMyRoundButtonUI");
    Register<CMyRoundEditUI>(L"CMyRoundEditUI");
    Register<CMyRoundComboUI>(L"CMyRoundComboUI");
    Register<CMyRoundProgressUI>(L"CMyRoundProgressUI");
    Register<CMyLanguageComboUI>(L"CMyLanguageComboUI");
}

}  // namespace DuiLib

#pragma once

namespace DuiLib {

// Registers the program's own controls with the toolkit's control factory
// under "CMyRoundButtonUI", "CMyRoundEditUI", "CMyRoundComboUI",
// "CMyRoundProgressUI" and "CMyLanguageComboUI", so layouts can use the tags
// "MyRoundButton" and so on. Called once while the skin is set up.
void RegisterProgramControls();

}  // namespace DuiLib

#pragma once

// For the tests of the client's own windows (ui and above): the program's
// controls and its linked skin with a string table, as the start-up sets
// them up.

#include "platform/dui/CResourceManager.h"
#include "skin/SkinResource.h"
#include "ui/ProgramControls.h"

namespace test {

// False when the linked skin or the string table cannot be read.
inline bool LoadProgramSkin(const wchar_t* stringTable = L"lang/en-US.xml") {
    DuiLib::RegisterProgramControls();
    const skin::SkinResource skin = skin::LoadSkinResource();
    DuiLib::CResourceManager* resources = DuiLib::CResourceManager::GetInstance();
    return resources->SetResourceZip(skin.data, skin.size) && resources->LoadLanguage(stringTable);
}

}  // namespace test

#include "app/InitSkin.h"

#include "core/StringUtil.h"
#include "platform/dui/CResourceManager.h"
#include "skin/SkinResource.h"
#include "ui/ProgramControls.h"

namespace {

std::wstring StringTablePath(const std::string& code) { return L"lang/" + Utf8ToWide(code) + L".xml"; }

// The skin is handed to the toolkit once; the language check at start-up
// needs it before the rest of the set-up.
bool EnsureSkinZip() {
    static const bool loaded = [] {
        const skin::SkinResource resource = skin::LoadSkinResource();
        if (resource.size == 0) return false;
        return DuiLib::CResourceManager::GetInstance()->SetResourceZip(resource.data, resource.size);
    }();
    return loaded;
}

}  // namespace

void InitSkin(const std::string& language) {
    DuiLib::RegisterProgramControls();
    if (!EnsureSkinZip()) return;
    DuiLib::CResourceManager::GetInstance()->LoadLanguage(StringTablePath(language));
    // Durations and the real-time records' titles are made below the window
    // toolkit, also on the links' threads; the table is loaded once, here,
    // and only read afterwards.
    SetStringTableLookup([](const std::wstring& id) {
        const DuiLib::CResourceManager* resources = DuiLib::CResourceManager::GetInstance();
        return resources->HasText(id) ? resources->GetText(id) : std::wstring();
    });
}

bool SkinHasStringTable(const std::string& code) {
    std::string bytes;
    return EnsureSkinZip() && DuiLib::CResourceManager::GetInstance()->ReadFile(StringTablePath(code), bytes);
}

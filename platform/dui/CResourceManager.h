#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dui/UIDefine.h"

typedef struct zip zip_t;

namespace DuiLib {

// Where the skin comes from (a folder, or a zip held in memory) and the
// string table of the interface language.
class CResourceManager {
public:
    enum class ResourceType { kFile, kZipMemory };

    static CResourceManager* GetInstance();

    CResourceManager();
    ~CResourceManager();
    CResourceManager(const CResourceManager&) = delete;
    CResourceManager& operator=(const CResourceManager&) = delete;

    // Reads the skin from a folder (UTF-8 path).
    void SetResourcePath(const std::string& folder);
    // Reads the skin from a zip archive held in memory (the bytes are
    // copied); false when the bytes are not a readable zip.
    bool SetResourceZip(const void* data, size_t size);
    ResourceType GetResourceType() const { return type_; }
    // The whole file at a skin-relative path ("lang/en-US.xml"); false when
    // it is missing or cannot be read in full.
    bool ReadFile(const CDuiString& path, std::string& bytes) const;
    // The whole of an image a control or icon names: an absolute path is a
    // file on the disk (an avatar the client downloaded), any other name a
    // file of the skin.
    bool ReadImage(const CDuiString& name, std::string& bytes) const;
    static bool IsDiskPath(const CDuiString& name) { return !name.empty() && name[0] == L'/'; }

    // Loads a string table: root "Res" holding "Text" elements with "id" and
    // "value". False (and the previous table cleared) when it cannot be read.
    bool LoadLanguage(const CDuiString& path);
    // The text of an id; the id itself when the table has no text for it.
    CDuiString GetText(const CDuiString& id) const;
    bool HasText(const CDuiString& id) const { return texts_.count(id) != 0; }
    void ResetLanguage() { texts_.clear(); }

private:
    struct ZipClose {
        void operator()(zip_t* archive) const;
    };
    bool ReadFromZip(const std::string& name, std::string& bytes) const;

    ResourceType type_ = ResourceType::kFile;
    std::string folder_;
    std::string zipBytes_;
    std::unique_ptr<zip_t, ZipClose> zip_;
    mutable std::mutex zipMutex_;
    std::map<CDuiString, CDuiString> texts_;
};

}  // namespace DuiLib

/*
 * Reads skin files from a folder on disk or from a zip archive held in memory, and loads a table
 * of translated texts from one of those files. The single instance remembers which source is
 * active, and SetResourcePath or SetResourceZip switches between them. ReadFile strips leading
 * slashes and then reads from the folder or the archive, while ReadImage also accepts disk paths.
 * Archive access and switching sources take the same mutex.
 */
#include "platform/dui/CResourceManager.h"

#include <zip.h>

#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "platform/dui/UIAttribute.h"

namespace DuiLib {

// zip_discard closes the archive without writing anything back.
void CResourceManager::ZipClose::operator()(zip_t* archive) const { zip_discard(archive); }

namespace {

bool ReadLocalFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return false;
    bytes = content.str();
    return true;
}

}  // namespace

CResourceManager* CResourceManager::GetInstance() {
    static CResourceManager instance;
    return &instance;
}

CResourceManager::CResourceManager() = default;
CResourceManager::~CResourceManager() = default;

void CResourceManager::SetResourcePath(const std::string& folder) {
    std::lock_guard<std::mutex> lock(zipMutex_);
    zip_.reset();
    // Switching to a folder drops any archive and its bytes.
    zipBytes_.clear();
    folder_ = folder;
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
    type_ = ResourceType::kFile;
}

bool CResourceManager::SetResourceZip(const void* data, size_t size) {
    std::lock_guard<std::mutex> lock(zipMutex_);
    zip_.reset();
    // The archive reads zipBytes_ in place (the buffer source is made with freep 0), so zip_ is
    // reset before the bytes are replaced and the copy must outlive it.
    zipBytes_.assign(static_cast<const char*>(data), size);
    // The type is set even if opening fails, and every read then fails because zip_ is empty.
    type_ = ResourceType::kZipMemory;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(zipBytes_.data(), zipBytes_.size(), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        return false;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (archive == nullptr) {
        // The archive has not taken over the source, so it is freed here.
        zip_source_free(source);
        return false;
    }
    zip_.reset(archive);
    return true;
}

bool CResourceManager::ReadFromZip(const std::string& name, std::string& bytes) const {
    std::lock_guard<std::mutex> lock(zipMutex_);
    if (!zip_) return false;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(zip_.get(), name.c_str(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) return false;
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen(zip_.get(), name.c_str(), 0), zip_fclose);
    if (!file) return false;
    bytes.resize(stat.size);
    // An empty entry skips the read. Any short read clears the bytes and fails.
    zip_int64_t read = bytes.empty() ? 0 : zip_fread(file.get(), bytes.data(), bytes.size());
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
        bytes.clear();
        return false;
    }
    return true;
}

bool CResourceManager::ReadFile(const CDuiString& path, std::string& bytes) const {
    std::string name = WideToUtf8(path);
    while (!name.empty() && (name[0] == '/' || name[0] == '\\')) name.erase(0, 1);
    if (type_ == ResourceType::kZipMemory) return ReadFromZip(name, bytes);
    return ReadLocalFile(folder_ + name, bytes);
}

bool CResourceManager::ReadImage(const CDuiString& name, std::string& bytes) const {
    // A disk path is read from disk even while a zip is active.
    if (IsDiskPath(name)) return ReadLocalFile(WideToUtf8(name), bytes);
    return ReadFile(name, bytes);
}

bool CResourceManager::LoadLanguage(const CDuiString& path) {
    // Cleared first, so a failed load leaves no texts and GetText returns every id as it stands.
    texts_.clear();
    std::string bytes;
    if (!ReadFile(path, bytes)) return false;
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.data(), bytes.size())) return false;
    for (pugi::xml_node node : doc.child("Res").children("Text")) {
        // An id given twice keeps its last value.
        texts_[Utf8ToWide(node.attribute("id").value())] = Utf8ToWide(node.attribute("value").value());
    }
    return true;
}

CDuiString CResourceManager::GetText(const CDuiString& id) const {
    auto it = texts_.find(id);
    // An unknown id comes back unchanged.
    return it == texts_.end() ? id : it->second;
}

}  // namespace DuiLib

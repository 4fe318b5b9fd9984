/*
 * Test helpers that read the skin zip linked into the executable once per process and expose it
 * three ways: as a map from entry name to bytes, as parsed string tables per language, and as
 * lists of source files on disk. SkinArchive::Embedded keeps ReadEmbeddedArchive's result in a
 * function-local static. EmbeddedTable parses every language's table from that cached archive on
 * its first call. Both are built at most once, and later calls return references into the same
 * objects. SourceFiles reads a folder of the skin's sources on disk instead of the zip, so tests
 * can compare what was built against what was written.
 */
#pragma once

#include <zip.h>

#include <dirent.h>

#include <map>
#include <memory>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

#include "skin/SkinResource.h"

namespace skintest {

// Every entry of the skin zip linked into the executable, read once with
// libzip: name -> bytes. `error` says why the archive could not be read.
struct SkinArchive {
    bool ok = false;
    std::string error;
    std::map<std::string, std::string> entries;
    // Entries that are encrypted or neither stored nor deflated: the program
    // could not read them.
    std::vector<std::string> unreadable;

    bool Has(const std::string& name) const { return entries.count(name) != 0; }
    // For a missing name this returns a reference to a static empty string, so callers can compare
    // without checking Has first. An empty entry and a missing one therefore look the same here.
    const std::string& At(const std::string& name) const {
        static const std::string none;
        auto it = entries.find(name);
        return it == entries.end() ? none : it->second;
    }
    static const SkinArchive& Embedded();
};

struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// The buffer is sized from the stat before reading, and zip_fclose closes the handle on every
// return. A zero-size entry succeeds without calling zip_fread, and a short read counts as a
// failure.
inline bool ReadEntry(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat, std::string& bytes) {
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(archive, index, 0), zip_fclose);
    if (!file) return false;
    bytes.assign(stat.size, '\0');
    return stat.size == 0 || zip_fread(file.get(), bytes.data(), stat.size) == static_cast<zip_int64_t>(stat.size);
}

// If no resource is linked or the zip cannot be opened, ok stays false and error gives the reason.
// Otherwise ok is true even when some entries end up in unreadable.
inline SkinArchive ReadEmbeddedArchive() {
    SkinArchive archive;
    const skin::SkinResource resource = skin::LoadSkinResource();
    if (resource.size == 0) {
        archive.error = "no skin is linked in";
        return archive;
    }
    zip_error_t error;
    zip_error_init(&error);
    // The last flag is 0, so libzip does not free the linked bytes when the source is released.
    zip_source_t* source = zip_source_buffer_create(resource.data, resource.size, 0, &error);
    std::unique_ptr<zip_t, ZipDiscard> zip(source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr);
    if (!zip) {
        archive.error = zip_error_strerror(&error);
        // When opening fails, this code still owns the source and must free it. Once opened, the
        // zip owns the source and ZipDiscard releases both.
        if (source != nullptr) zip_source_free(source);
        zip_error_fini(&error);
        return archive;
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        // An entry whose stat fails is skipped without being listed in unreadable.
        if (zip_stat_index(zip.get(), i, 0, &stat) != 0) continue;
        const std::string name = stat.name;
        if (!name.empty() && name.back() == '/') continue;  // a folder
        const bool readable = stat.encryption_method == ZIP_EM_NONE &&
                              (stat.comp_method == ZIP_CM_STORE || stat.comp_method == ZIP_CM_DEFLATE);
        std::string bytes;
        if (!readable || !ReadEntry(zip.get(), i, stat, bytes)) {
            archive.unreadable.push_back(name);
            continue;
        }
        archive.entries[name] = std::move(bytes);
    }
    archive.ok = true;
    return archive;
}

inline const SkinArchive& SkinArchive::Embedded() {
    static const SkinArchive archive = ReadEmbeddedArchive();
    return archive;
}

// One string table: id -> text, and what is wrong with it.
struct StringTable {
    std::string error;
    std::map<std::string, std::string> texts;
    std::vector<std::string> duplicates;
    std::vector<std::string> empty;
};

// An entry with an empty id, a missing value or an empty value is added to empty but still
// inserted into texts. A repeated id keeps its first value and is added to duplicates. For
// example, a with value '', an empty id with value B, and c with no value give three empty entries
// and no duplicates. A parse failure or any root other than Res sets error and leaves texts empty.
inline StringTable ParseStringTable(const std::string& xml) {
    StringTable table;
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed) {
        table.error = parsed.description();
        return table;
    }
    pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "Res") {
        table.error = std::string("root element is <") + root.name() + ">";
        return table;
    }
    for (pugi::xml_node text : root.children("Text")) {
        const std::string id = text.attribute("id").value();
        const pugi::xml_attribute value = text.attribute("value");
        if (id.empty() || !value || *value.value() == '\0') table.empty.push_back(id);
        if (!table.texts.emplace(id, value.value()).second) table.duplicates.push_back(id);
    }
    return table;
}

// The interface languages, each with its table "lang/<code>.xml".
inline const std::vector<std::string>& Languages() {
    static const std::vector<std::string> languages{"en-US", "zh-CN", "ko-KR"};
    return languages;
}

inline const StringTable& EmbeddedTable(const std::string& language) {
    static const std::map<std::string, StringTable> tables = [] {
        std::map<std::string, StringTable> all;
        for (const std::string& code : Languages()) {
            all[code] = ParseStringTable(SkinArchive::Embedded().At("lang/" + code + ".xml"));
        }
        return all;
    }();
    return tables.at(language);
}

// Names of the files in a folder of the skin's sources that end in `extension`.
inline std::set<std::string> SourceFiles(const std::string& folder, const std::string& extension) {
    std::set<std::string> names;
    // A folder that cannot be opened yields an empty set, which the callers assert against.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir((std::string(PARLANDO_SKIN_SOURCE_DIR) + "/" + folder).c_str()), closedir);
    if (!dir) return names;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        // The name must be longer than the extension, so a file named only ".svg" is left out.
        if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0) {
            names.insert(name);
        }
    }
    return names;
}

// The five image scales, as the suffixes put before ".png".
inline const std::vector<std::string>& ScaleSuffixes() {
    // The empty suffix is the base 100 % image.
    static const std::vector<std::string> suffixes{"", "@125", "@150", "@175", "@200"};
    return suffixes;
}

}  // namespace skintest

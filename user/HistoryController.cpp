/*
 * Keeps the two in-memory history lists, fills them from each kind's history.json, and queues a
 * rewrite of the file after each change. Adds and renames may be asked for on any thread, so
 * RunOnUiThread runs them at once on the UI thread (or where no message queue exists) and
 * otherwise posts them under the controller's weak guard. Each change updates its list, queues a
 * save from a copy, then tells the registered observers. Loading first waits for pending writes,
 * and a file that cannot be read whole is moved aside so no later save overwrites it.
 */
#include "user/HistoryController.h"

#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "core/FileUtil.h"
#include "core/Logger.h"
#include "core/StringUtil.h"
#include "core/UntrustedJson.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Window.h"
#include "user/UserController.h"

namespace {

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// The store belongs to the UI thread. A change asked for elsewhere (a link's
// stop thread) is carried over and made there; without a message loop (tools)
// there is only one thread to speak of.
void RunOnUiThread(const win::HasWeakGuard& owner, std::function<void()> change) {
    auto queue = win::MessageQueue::Current();
    if (!queue || queue->IsUiThread()) {
        change();
        return;
    }
    // A failed post loses the change, which is only logged; the Add methods have already returned
    // true.
    if (!win::PostTask(owner, std::move(change))) LOG_ERROR(L"history change lost: no UI thread");
}

// Missing keys read as empty text or 0. An element that is not an object, a member of the wrong
// kind, or a number out of range makes jsoncpp throw, which AppendRecords catches.
TongchuanRecord ReadTongchuan(const Json::Value& element) {
    TongchuanRecord record;
    record.title = Utf8ToWide(element["title"].asString());
    record.content = Utf8ToWide(element["content"].asString());
    record.begin_time = element["begin_time"].asInt64();
    record.end_time = element["end_time"].asInt64();
    record.path = Utf8ToWide(element["path"].asString());
    return record;
}

// duration is read with asInt, so a stored value beyond the int range throws and ends the list at
// this element.
ZhuanxieRecord ReadZhuanxie(const Json::Value& element) {
    ZhuanxieRecord record;
    record.unique_name = Utf8ToWide(element["unique_name"].asString());
    record.title = Utf8ToWide(element["title"].asString());
    record.update_time = element["update_time"].asInt64();
    record.duration = element["duration"].asInt();
    return record;
}

Json::Value ToJson(const TongchuanRecord& record) {
    Json::Value element(Json::objectValue);
    element["title"] = WideToUtf8(record.title);
    element["content"] = WideToUtf8(record.content);
    element["begin_time"] = Json::Int64(record.begin_time);
    element["end_time"] = Json::Int64(record.end_time);
    element["path"] = WideToUtf8(record.path);
    return element;
}

Json::Value ToJson(const ZhuanxieRecord& record) {
    Json::Value element(Json::objectValue);
    element["unique_name"] = WideToUtf8(record.unique_name);
    element["title"] = WideToUtf8(record.title);
    element["update_time"] = Json::Int64(record.update_time);
    element["duration"] = record.duration;
    return element;
}

template <class Record>
std::string ListToText(const std::vector<Record>& records) {
    // With no records, root stays null and StyledWriter writes "null" and a line feed. LoadList
    // accepts a null root, so an empty list round-trips.
    Json::Value root;  // null for an empty list
    for (const Record& record : records) root.append(ToJson(record));
    Json::StyledWriter writer;
    return writer.write(root);
}

// Appends the array's records to the list. A element that cannot be read
// ends the list there; false then, the records before it kept.
template <class Record>
bool AppendRecords(const Json::Value& root, Record (*read)(const Json::Value&), std::vector<Record>& list) {
    try {
        // A null root iterates as no elements. An array keeps its order, so the newest-first order
        // on disk is kept. Records pushed before a throw stay in the list.
        for (const Json::Value& element : root) list.push_back(read(element));
        return true;
    } catch (const std::exception& error) {
        LOG_ERROR(L"LoadHistory from json err :%hs", error.what());
        return false;
    }
}

bool IsBlank(const std::string& bytes) {
    // An empty file, or one of only spaces and line ends, counts as an empty history (kLoaded),
    // not as unreadable.
    return bytes.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Moves a history file that could not be read whole out of the way, so that
// the next save cannot destroy what it holds.
bool KeepAside(const std::wstring& path) {
    // For example, ".../history.json" goes to ".../history.json.bad". If that name is taken,
    // MakeUniqueFileName picks a fresh one in the same folder, and an empty result counts as
    // failure.
    std::wstring aside = path + L".bad";
    if (FileExists(aside)) {
        const size_t slash = path.rfind(L'/');
        aside = MakeUniqueFileName(path.substr(0, slash + 1), L"history.json.bad");
    }
    if (aside.empty() || !MoveTo(path, aside)) {
        LOG_ERROR(L"history file %s could not be kept aside", path.c_str());
        return false;
    }
    LOG_ERROR(L"history file %s unreadable, kept as %s", path.c_str(), aside.c_str());
    return true;
}

// kMissing means no path or no readable file. kUnreadable means not JSON, or a root that is
// neither array nor null. kCutShort means an element failed after the earlier ones were appended.
enum class LoadResult { kLoaded, kMissing, kUnreadable, kCutShort };

template <class Record>
LoadResult LoadList(const std::wstring& path, Record (*read)(const Json::Value&), std::vector<Record>& list) {
    std::string bytes;
    // A missing file is normal for a new user, so it is not moved aside.
    if (path.empty() || !ReadFileBytes(path, bytes)) return LoadResult::kMissing;
    if (IsBlank(bytes)) return LoadResult::kLoaded;
    Json::Value root;
    if (!ParseUntrustedJson(bytes, root) || !(root.isArray() || root.isNull())) return LoadResult::kUnreadable;
    return AppendRecords(root, read, list) ? LoadResult::kLoaded : LoadResult::kCutShort;
}

}  // namespace

HistoryController& HistoryController::Instance() {
    static HistoryController instance;
    return instance;
}

std::wstring HistoryController::GetHistoryDir(int kind) {
    std::wstring folder = UserController::Instance().GetUserDataPath();
    // Kind 0 uses the user folder itself. An empty folder (no sign-in) is returned as it is, so no
    // relative "转写记录/" folder is made.
    if (kind == kTongchuan || folder.empty()) return folder;
    folder += L"转写记录/";
    // Owner-only from the start, whatever the umask, like the folder above.
    if (!IsDirectory(folder) && !CreatePrivateFolder(folder)) {
        LOG_ERROR(L"create zhuanxie history path error");
    }
    return folder;
}

std::wstring HistoryController::GetHistoryFile(int kind) {
    const std::wstring folder = GetHistoryDir(kind);
    // For a user folder ".../u/", this gives ".../u/history.json" for kind 0 and
    // ".../u/转写记录/history.json" for kind 1.
    return folder.empty() ? folder : folder + L"history.json";
}

void HistoryController::LoadHistory() {
    // A write still on its way would otherwise land over what is read.
    FlushWrites();
    // An unreadable file is moved aside with the list untouched. A cut-short file keeps the
    // records read and is rewritten from the list only if moving it aside worked. Otherwise the
    // next save would overwrite the records it still holds.
    for (int kind : {kTongchuan, kZhuanxie}) {
        const std::wstring path = GetHistoryFile(kind);
        const LoadResult result = kind == kTongchuan ? LoadList(path, &ReadTongchuan, tongchuanRecords)
                                                     : LoadList(path, &ReadZhuanxie, zhuanxieRecords);
        if (result == LoadResult::kUnreadable) {
            KeepAside(path);
        } else if (result == LoadResult::kCutShort && KeepAside(path)) {
            // What was read stays, in a file of its own again.
            SaveHistory(kind);
        }
    }
}

void HistoryController::SaveHistory(int kind) {
    const std::wstring path = GetHistoryFile(kind);
    // Before sign-in there is no file, so the change stays in memory only.
    if (path.empty()) return;
    // Copying the list is all the UI thread does; the text is made and
    // written on the writer's thread.
    if (kind == kTongchuan) {
        // The lambda holds its own copy of the vector, so UI-thread changes made afterwards do not
        // touch the rendering thread. A write for the same path that is still queued takes this
        // render instead.
        writer_.Write(path, [records = tongchuanRecords] { return ListToText(records); });
    } else {
        writer_.Write(path, [records = zhuanxieRecords] { return ListToText(records); });
    }
}

void HistoryController::FlushWrites() { writer_.Flush(); }

bool HistoryController::AddTongchuanRecord(const std::wstring& title, const std::wstring& content,
                                           int64_t begin_time, int64_t end_time, const std::wstring& path) {
    TongchuanRecord record{title, content, begin_time, end_time, path};
    RunOnUiThread(*this, [this, record] {
        // Inserting at the front keeps index 0 the newest, which is the index the observers are
        // told.
        tongchuanRecords.insert(tongchuanRecords.begin(), record);
        SaveHistory(kTongchuan);
        Notify([](HistoryObserver* observer) { observer->OnHistoryAdded(kTongchuan, 0); });
    });
    return true;
}

bool HistoryController::DeleteTongchuanRecord(const std::wstring& path) {
    // Unlike the adds, this runs directly on the calling thread, so it belongs on the UI thread.
    // Only the first record with that path is removed.
    auto found = std::find_if(tongchuanRecords.begin(), tongchuanRecords.end(),
                              [&path](const TongchuanRecord& record) { return record.path == path; });
    if (found == tongchuanRecords.end()) return false;
    tongchuanRecords.erase(found);
    SaveHistory(kTongchuan);
    return true;
}

bool HistoryController::AddZhuanxieRecord(const std::wstring& uniqueName, const std::wstring& title,
                                          int duration) {
    // update_time is taken when the call is made, before any posting to the UI thread.
    ZhuanxieRecord record{uniqueName, title, Now(), duration};
    RunOnUiThread(*this, [this, record] {
        zhuanxieRecords.insert(zhuanxieRecords.begin(), record);
        SaveHistory(kZhuanxie);
        Notify([](HistoryObserver* observer) { observer->OnHistoryAdded(kZhuanxie, 0); });
    });
    return true;
}

void HistoryController::RenameZhuanxieRecord(const std::wstring& uniqueName, const std::wstring& newTitle) {
    RunOnUiThread(*this, [this, uniqueName, newTitle] {
        auto found = std::find_if(zhuanxieRecords.begin(), zhuanxieRecords.end(),
                                  [&uniqueName](const ZhuanxieRecord& record) { return record.unique_name == uniqueName; });
        // A record that is gone when the task runs leaves everything unchanged and tells nobody.
        if (found == zhuanxieRecords.end()) return;
        found->title = newTitle;
        found->update_time = Now();
        // The index is taken before rotate moves the element. For example, renaming C in [A,B,C,D]
        // gives [C,A,B,D], and observers get oldIndex 2.
        const int oldIndex = static_cast<int>(found - zhuanxieRecords.begin());
        std::rotate(zhuanxieRecords.begin(), found, found + 1);
        SaveHistory(kZhuanxie);
        Notify([oldIndex](HistoryObserver* observer) { observer->OnZhuanxieTitleChanged(oldIndex); });
    });
}

// An observer may unregister (its window closing) while the others are told;
// one that has gone is skipped.
void HistoryController::Notify(const std::function<void(HistoryObserver*)>& tell) {
    // Iterating observers_ itself would break if tell removes an observer. The copy is walked
    // instead, and each entry is checked to be still registered.
    const std::vector<HistoryObserver*> snapshot = observers_;
    for (HistoryObserver* observer : snapshot) {
        if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) tell(observer);
    }
}

// Flushing first leaves the files complete on disk when this returns. Queued renders hold their
// own copies, so clearing afterwards does not change them.
void HistoryController::ClearHistory() {
    FlushWrites();
    tongchuanRecords.clear();
    zhuanxieRecords.clear();
}

void HistoryController::AddObserver(HistoryObserver* observer) {
    // Adding the same observer again is ignored, so it is told once per change.
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void HistoryController::RemoveObserver(HistoryObserver* observer) {
    // Removes every match; an observer that was never registered changes nothing.
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

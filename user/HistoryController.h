#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/HasWeakGuard.h"
#include "user/HistoryFileWriter.h"
#include "user/HistoryObserver.h"
#include "user/TongchuanRecord.h"
#include "user/ZhuanxieRecord.h"

// The signed-in user's saved work: live-translation records (kind 0) and
// transcription records (kind 1), newest first, each list mirrored by a
// "history.json" in the user's folder. The lists and the observers belong to
// the UI thread; a change asked for on another thread is carried over to the
// UI thread by the message queue and happens there. The files are written on
// a thread of their own from a copy of the list taken at the change.
class HistoryController : public win::HasWeakGuard {
public:
    static constexpr int kTongchuan = 0;
    static constexpr int kZhuanxie = 1;

    static HistoryController& Instance();

    HistoryController(const HistoryController&) = delete;
    HistoryController& operator=(const HistoryController&) = delete;

    // Kind 0: the user's folder. Any other kind: its "转写记录/" subfolder,
    // made when missing (the path is returned even when that fails).
    static std::wstring GetHistoryDir(int kind);
    static std::wstring GetHistoryFile(int kind);

    // Appends both files' records to the lists (sign-out empties them first).
    void LoadHistory();
    // Queues the rewrite of that kind's file from the list as it is now.
    void SaveHistory(int kind);
    // Returns once every file write asked for so far is done: before the
    // files are read again and before the program ends.
    void FlushWrites();

    bool AddTongchuanRecord(const std::wstring& title, const std::wstring& content, int64_t begin_time,
                            int64_t end_time, const std::wstring& path);
    // False, with nothing changed, when no live record has exactly that path.
    // Observers are not told: the caller updates its own rows.
    bool DeleteTongchuanRecord(const std::wstring& path);
    bool AddZhuanxieRecord(const std::wstring& uniqueName, const std::wstring& title, int duration);
    // Gives the record a new title and time and moves it to the front.
    void RenameZhuanxieRecord(const std::wstring& uniqueName, const std::wstring& newTitle);

    // Empties both lists in memory at sign-out; the files stay, written
    // whole before it returns.
    void ClearHistory();

    void AddObserver(HistoryObserver* observer);
    void RemoveObserver(HistoryObserver* observer);

    // Read directly by the windows that show them; index 0 is the newest.
    std::vector<TongchuanRecord> tongchuanRecords;
    std::vector<ZhuanxieRecord> zhuanxieRecords;

private:
    HistoryController() = default;
    ~HistoryController() = default;

    void Notify(const std::function<void(HistoryObserver*)>& tell);

    std::vector<HistoryObserver*> observers_;
    HistoryFileWriter writer_;
};

#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The record of one file-transcription job. The transcription dialog and its
// upload and transcription tasks share it by shared pointer; the tasks only
// read it, and the dialog changes nothing while a task runs, so it needs no
// lock. Make it with MakeZhuanxieItem so that the last release cleans up.
struct ZhuanxieItem {
    std::string taskId;         // "win_task_" + Unix milliseconds; names the folder and the service data
    std::wstring title;         // empty until the user commits the job
    int32_t duration = 0;       // whole seconds; 0 when unknown
    std::wstring folder;        // the job folder, ending in "/"
    std::wstring pcmPath;       // folder + "out.pcm"
    std::wstring srtPath;       // folder + "0.srt", set on commit
    std::wstring txtPath;       // folder + "0.txt", set on commit
    std::wstring durationText;  // duration as "%02d:%02d:%02d"
    bool kept = false;          // the job's history record exists; its folder belongs to the history

    // folder := historyFolder + taskId + "/", and pcmPath inside it.
    void SetFolder(const std::wstring& historyFolder);
    // duration and durationText.
    void SetDuration(int32_t seconds);
    // srtPath and txtPath inside the folder.
    void SetResultPaths();
};

// "%02d:%02d:%02d" of hours, minutes and seconds.
std::wstring FormatJobDuration(int32_t seconds);

// The deleter of a shared job record: unless the job was kept, its folder goes
// with everything in it, so a job that never reached the history leaves no
// folder behind.
void ReleaseZhuanxieItem(ZhuanxieItem* item);

// A new, empty job record that runs ReleaseZhuanxieItem when the last
// reference goes.
std::shared_ptr<ZhuanxieItem> MakeZhuanxieItem();

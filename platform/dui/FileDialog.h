#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/WindowTypes.h"

// The system's open-file dialog with a filter list. The list is in the
// shape the dialog has always taken: pairs of texts (a description, then
// patterns separated by ";"), each ended by a NUL, the list ended by a
// second NUL; it is kept in a buffer of 260 characters. On a display the
// dialog is GTK's native file chooser; headless, an answer a test sets.
// Either way it is modal to its owner and waits for the user in the UI
// thread's own message loop.
class FileDialog {
public:
    static constexpr size_t kBufferSize = 260;

    FileDialog();

    // Copies the list, at most its first 259 characters.
    void SetFilter(const wchar_t* filter);
    void SetOwner(win::HWND owner) { owner_ = owner; }
    win::HWND GetOwner() const { return owner_; }
    // The chosen path, whole: a path cut to a buffer's size would name
    // another file or none.
    std::wstring GetFileName() const { return file_; }
    // The (description, patterns) pairs of the list as it is kept.
    std::vector<std::pair<std::wstring, std::wstring>> GetFilters() const;

    // Shows the dialog and waits in a nested loop of the UI thread; true when
    // the user chose a file. A close request to the owner dismisses the
    // dialog first (the owner closes once this has returned) and the quit
    // message ends it: both give false, and so does an owner that is gone.
    bool GetOpenFileName();

    // What a headless dialog does once it is up: kChosen with the path set,
    // kCancelled, or kLeftOpen: it stays up as one the user has not answered
    // yet, until its owner is asked to close or the program quits. Without
    // an answer a headless dialog is cancelled.
    enum class HeadlessReply { kCancelled, kChosen, kLeftOpen };
    using HeadlessAnswer = std::function<HeadlessReply(const FileDialog& dialog, std::wstring& path)>;
    static void SetHeadlessAnswer(HeadlessAnswer answer);

private:
    bool RunOnDisplay(std::wstring& path) const;
    bool RunHeadless(std::wstring& path) const;

    wchar_t filter_[kBufferSize];
    std::wstring file_;
    wchar_t defaultExtension_[64];
    win::HWND owner_ = nullptr;
};

#pragma once

#include <string>

#include "core/IRegistryWindow.h"
#include "platform/dui/WindowImplBase.h"
#include "user/TongchuanRecord.h"

namespace DuiLib {
class CRichEditUI;
}

// The saved-record viewer: one live-translation session's title, time span
// and the whole text of its record file, read once when the window opens.
// It keeps its own copy of the record, so deleting the record or its file
// does not touch an open viewer. Several viewers, also of one record, may be
// open at once; each deletes itself when its window is destroyed.
class SubtitleDetailWnd : public DuiLib::WindowImplBase, public IRegistryWindow {
public:
    explicit SubtitleDetailWnd(const TongchuanRecord& record) : record_(record) {}

    const wchar_t* GetWindowClassName() const override { return L"SubtitleDetailWndClass"; }
    DuiLib::CDuiString GetSkinFile() override { return L"subtitle_detail_dlg.xml"; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    // IRegistryWindow.
    bool IsLive() const override;
    bool IsMinimized() const override { return CWindowWnd::IsMinimized(); }
    void Restore() override { CWindowWnd::Restore(); }
    void BringToFront() override { ShowWindow(true, true); }
    void PostClose() override;

    const TongchuanRecord& GetRecord() const { return record_; }
    // The full path of the record's file in the user's folder; empty when
    // nobody is signed in or the record's name is not a single name.
    std::wstring RecordFilePath() const;

    // The text of a live record file as the viewer shows it: the byte-order
    // mark dropped and every stored line break (0D 0D 0A, or a lone CR LF)
    // read as one line feed. False with errno set when the file cannot be
    // opened, is a symbolic link (ELOOP) or is not a regular file (EINVAL);
    // a file read only in part gives what was read, and at most the first
    // 16 MiB are read.
    static bool ReadRecordText(const std::wstring& path, std::wstring& text);

protected:
    void OnFinalMessage(win::HWND hwnd) override;

private:
    ~SubtitleDetailWnd() override = default;

    void LoadRecordText();

    DuiLib::CRichEditUI* etSubtitle_ = nullptr;
    DuiLib::CControlUI* lblTitle_ = nullptr;
    DuiLib::CControlUI* lblTime_ = nullptr;
    TongchuanRecord record_;
};

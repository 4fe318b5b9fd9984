#pragma once

#include <functional>
#include <string>

#include "platform/dui/WindowImplBase.h"

// The answer of the question box.
enum MsgBoxRet {
    MsgBoxConfirm = 0,
    // The cancel button or the close button.
    MsgBoxCancel = 1,
};

// The program's modal question box: a tip, a cancel and a confirm button and
// a close button, over an owner window. The answer goes to a callback that
// runs inside the click; the modal result is 1 whichever button closed it.
class MyMsgBoxDlg : public DuiLib::WindowImplBase {
public:
    // Shows the box modally over owner and returns its modal result once its
    // window is gone. Empty button texts keep the skin's "Confirm" and
    // "Cancel"; with centreTip each line of the tip is centred.
    static int Show(win::HWND owner, const std::wstring& tip, std::function<void(MsgBoxRet)> callback,
                    const std::wstring& confirmText, const std::wstring& cancelText, bool showCancel,
                    bool showConfirm, bool centreTip);

    static constexpr const wchar_t* kClassName = L"MyMsgBoxDlgClass";
    const wchar_t* GetWindowClassName() const override { return kClassName; }
    DuiLib::CDuiString GetSkinFile() override { return L"msgbox_dlg.xml"; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

protected:
    void OnFinalMessage(win::HWND hwnd) override;

private:
    MyMsgBoxDlg() = default;
    void Answer(MsgBoxRet answer);

    DuiLib::CControlUI* btnCancel_ = nullptr;
    DuiLib::CControlUI* btnConfirm_ = nullptr;
    DuiLib::CControlUI* btnClose_ = nullptr;
    DuiLib::CControlUI* lblTip_ = nullptr;
    std::function<void(MsgBoxRet)> callback_;
};

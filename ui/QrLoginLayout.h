#pragma once

#include <string>

#include "platform/dui/CVerticalLayoutUI.h"

namespace DuiLib {
class CButtonUI;
}  // namespace DuiLib

class CheckQrCodeRes;
class SigninWnd;

// The QR-code panel of the sign-in window. Shown, it asks the web API for a
// code, shows the image the reply carries and asks every two seconds whether
// the phone app has confirmed it; a confirmation signs the user in and
// closes the window. One check is in flight at a time: the timer stops when
// a check goes out and starts again when its reply comes, until the panel is
// hidden.
class QrLoginLayout : public DuiLib::CVerticalLayoutUI, public DuiLib::INotifyUI {
public:
    static constexpr unsigned kPollTimerId = 1;
    static constexpr unsigned kPollMs = 2000;

    explicit QrLoginLayout(SigninWnd* owner) : owner_(owner) {}
    ~QrLoginLayout() override;

    void DoInit() override;
    void SetVisible(bool visible = true) override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    void OnGetQrCodeReply(int code, const std::string& body);
    void OnCheckQrCodeReply(int code, const std::string& body);

    bool IsPolling() const { return pollArmed_; }
    // The file that holds the QR image on show; empty before the first one.
    const std::wstring& ImageFile() const { return imageFile_; }

private:
    void RequestQrCode();
    void StopPoll();
    void ArmPoll();
    void OnPollTimer();
    bool ShowQrImage(const std::string& imageBase64);
    void OnSignedIn(const CheckQrCodeRes& reply);

    DuiLib::CControlUI* conQr_ = nullptr;
    DuiLib::CButtonUI* btnRefreshQr_ = nullptr;
    DuiLib::CControlUI* lblQrTip_ = nullptr;
    SigninWnd* owner_;
    std::string qrToken_;
    bool pollArmed_ = false;
    std::wstring imageFile_;
};

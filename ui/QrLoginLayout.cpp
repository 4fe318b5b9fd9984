#include "ui/QrLoginLayout.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/FileUtil.h"
#include "core/Logger.h"
#include "core/StringUtil.h"
#include "net/GlobalDefine.h"
#include "net/LogicController.h"
#include "platform/dui/CButtonUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "ui/SigninWnd.h"
#include "user/User.h"

using namespace DuiLib;

namespace {

// Writes the bytes to a file that must not exist yet, readable by the user
// only: the name was picked in a shared temporary folder, and a file or link
// that someone else put there in the meantime must not be written through.
// Sets errno and returns false when the file cannot be made.
bool WriteNewFile(const std::wstring& path, const std::string& bytes) {
    const std::string name = WideToUtf8(path);
    UniqueFile file(std::fopen(name.c_str(), "wbx"));
    if (!file) return false;
    std::error_code ignored;
    std::filesystem::permissions(name, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 ignored);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    const bool closed = std::fclose(file.release()) == 0;
    if (written && closed) return true;
    const int error = errno;
    std::remove(name.c_str());
    errno = error;
    return false;
}

void RemoveFile(const std::wstring& path) {
    if (!path.empty()) std::remove(WideToUtf8(path).c_str());
}

}  // namespace

QrLoginLayout::~QrLoginLayout() {
    if (GetManager() != nullptr) GetManager()->RemoveNotifier(this);
    // The image goes with the panel that showed it.
    RemoveFile(imageFile_);
}

void QrLoginLayout::DoInit() {
    CPaintManagerUI* manager = GetManager();
    manager->AddNotifier(this);
    conQr_ = manager->FindSubControlByName(this, L"conQr");
    btnRefreshQr_ = static_cast<CButtonUI*>(manager->FindSubControlByName(this, L"btnRefreshQr"));
    lblQrTip_ = manager->FindSubControlByName(this, L"lblQrTip");
}

void QrLoginLayout::SetVisible(bool visible) {
    const bool wasVisible = visible_;
    if (visible && !wasVisible && GetManager() != nullptr) RequestQrCode();
    if (!visible) StopPoll();
    CVerticalLayoutUI::SetVisible(visible);
}

void QrLoginLayout::Notify(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    if (msg.sType == L"click" && msg.pSender == btnRefreshQr_) {
        RequestQrCode();
        btnRefreshQr_->SetEnabled(false);
    } else if (msg.sType == L"timer" && msg.pSender == conQr_ && msg.wParam == kPollTimerId) {
        OnPollTimer();
    }
}

void QrLoginLayout::RequestQrCode() { LogicController::Instance().GetQrCode(owner_->GetHWND()); }

void QrLoginLayout::StopPoll() {
    if (qrToken_.empty() || !pollArmed_) return;
    if (GetManager() != nullptr) GetManager()->KillTimer(conQr_, kPollTimerId);
    pollArmed_ = false;
}

void QrLoginLayout::ArmPoll() {
    // A reply that comes after the panel was left starts nothing.
    if (!IsVisible() || qrToken_.empty() || pollArmed_ || conQr_ == nullptr) return;
    GetManager()->SetTimer(conQr_, kPollTimerId, kPollMs);
    pollArmed_ = true;
}

void QrLoginLayout::OnPollTimer() {
    StopPoll();
    LogicController::Instance().CheckQrCode(qrToken_, owner_->GetHWND());
}

void QrLoginLayout::OnGetQrCodeReply(int code, const std::string& body) {
    if (btnRefreshQr_ != nullptr) btnRefreshQr_->SetEnabled(true);
    GetQrCodeRes reply;
    if (!owner_->ReadReply(code, body, reply) || !ShowQrImage(reply.qrCodeStr)) return;
    qrToken_ = reply.code;
    ArmPoll();
}

bool QrLoginLayout::ShowQrImage(const std::string& imageBase64) {
    // The server sends the finished image; the client draws no QR code of
    // its own.
    const std::string bytes = Base64Decode(imageBase64);
    const std::wstring path = MakeUniqueTempFileName(L"qrcode");
    if (path.empty() || !WriteNewFile(path, bytes)) {
        LOG_ERROR(L"Unable to create qrcode file.: %d.", errno);
        return false;
    }
    if (conQr_ != nullptr) conQr_->SetBkImage(path);
    // Only the image on show is kept, so the temporary folder does not fill
    // up with old codes.
    RemoveFile(imageFile_);
    imageFile_ = path;
    return true;
}

void QrLoginLayout::OnCheckQrCodeReply(int code, const std::string& body) {
    if (code == 200) {
        CheckQrCodeRes reply;
        reply.Parse(body);
        if (reply.success) {
            OnSignedIn(reply);
            return;
        }
        // 409: nobody has confirmed the code yet, which is no error.
        if (reply.code != 409) owner_->ShowToast(true, reply.GetErrorText(), false);
    }
    ArmPoll();
}

void QrLoginLayout::OnSignedIn(const CheckQrCodeRes& reply) {
    // A QR sign-in knows no password, so none is remembered either.
    if (!owner_->CompleteSignin(SigninWnd::MakeUser(reply), reply.GetErrorText())) ArmPoll();
}

/*
 * Drives a verification-code button through a countdown. Start disables the button, shows the
 * seconds left and starts a one-second timer on it. OnTimer counts down on each of its own ticks,
 * and Finish restores the "get_code" text and the idle colours, enables the button and kills the
 * timer. Bind must come first, since Start and OnTimer do nothing without a button. The file also
 * holds the length and character rule for new passwords.
 */
#include "ui/CodeCountdown.h"

#include "core/StringUtil.h"
#include "platform/dui/CButtonUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CResourceManager.h"

using namespace DuiLib;

namespace {

// The disabled look while counting, and the "FirstButton" style's own
// disabled look it goes back to afterwards.
constexpr const wchar_t* kCountingBkColor = L"#ffbfbfbf";
constexpr uint32_t kCountingTextColor = 0xffffffff;
constexpr const wchar_t* kIdleBkColor = L"#ffb0d9ff";
constexpr uint32_t kIdleTextColor = 0xff0a85ff;

constexpr size_t kMinPasswordLength = 6;
constexpr size_t kMaxPasswordLength = 12;

// 60 gives "60S".
std::wstring SecondsText(int seconds) { return FormatWide(L"%dS", seconds); }

}  // namespace

void CodeCountdown::Start() {
    if (button_ == nullptr) return;
    seconds_ = kSeconds;
    running_ = true;
    button_->SetEnabled(false);
    button_->SetText(SecondsText(seconds_));
    button_->SetAttribute(L"disabledbkcolor", kCountingBkColor);
    button_->SetDisabledTextColor(kCountingTextColor);
    if (button_->GetManager() != nullptr) button_->GetManager()->SetTimer(button_, kTimerId, kTickMs);
}

bool CodeCountdown::OnTimer(const TNotifyUI& msg) {
    // Anything that is not this button's tick returns false, so the caller can pass it on.
    if (button_ == nullptr || msg.sType != L"timer" || msg.pSender != button_ || msg.wParam != kTimerId) return false;
    // A tick arriving after Finish is still claimed but changes nothing.
    if (!running_) return true;
    --seconds_;
    // Counting from 60, the button shows 59S down to 1S, and the sixtieth tick reaches 0 and ends
    // the count.
    if (seconds_ <= 0) {
        Finish();
        return true;
    }
    button_->SetText(SecondsText(seconds_));
    return true;
}

void CodeCountdown::Finish() {
    running_ = false;
    button_->SetText(CResourceManager::GetInstance()->GetText(L"get_code"));
    button_->SetAttribute(L"disabledbkcolor", kIdleBkColor);
    button_->SetDisabledTextColor(kIdleTextColor);
    button_->SetEnabled(true);
    if (button_->GetManager() != nullptr) button_->GetManager()->KillTimer(button_, kTimerId);
}

bool IsValidNewPassword(const std::wstring& password) {
    // Both ends are allowed: "abc123" passes, "abc12" fails, and so does any text
    // IsAllAlphanumeric rejects.
    return password.size() >= kMinPasswordLength && password.size() <= kMaxPasswordLength &&
           IsAllAlphanumeric(password);
}

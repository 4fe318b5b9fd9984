#pragma once

#include <string>

namespace DuiLib {
class CButtonUI;
struct TNotifyUI;
}  // namespace DuiLib

// The "Send" button of a verification-code form. Once a code has gone out
// the button stays disabled and grey for a minute, counting the seconds, so
// that the user cannot flood the mailbox; then it reads "Send" again in its
// normal look. The count runs on a timer of the button itself, so every
// form can keep its own.
class CodeCountdown {
public:
    static constexpr int kSeconds = 60;
    static constexpr unsigned kTimerId = 0;
    static constexpr unsigned kTickMs = 1000;

    void Bind(DuiLib::CButtonUI* button) { button_ = button; }

    // A code was sent: disable the button and count down from a minute.
    void Start();
    // True when the notification was this countdown's tick, which it then
    // handles; the button is enabled again after the last second.
    bool OnTimer(const DuiLib::TNotifyUI& msg);
    bool IsRunning() const { return running_; }
    int SecondsLeft() const { return seconds_; }

private:
    void Finish();

    DuiLib::CButtonUI* button_ = nullptr;
    int seconds_ = kSeconds;
    bool running_ = false;
};

// The rule for a new password: 6 to 12 ASCII letters and digits.
bool IsValidNewPassword(const std::wstring& password);

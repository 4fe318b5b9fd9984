#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/dui/CHeadlessDriver.h"
#include "tests/ui/WindowFlowFixture.h"

namespace uiflow {

// The sign-in window opened the start-up way, driven by control name, with
// what its panels need to read back: control states, the toast, the requests
// the fake web API received.
class SigninPanelsFixture : public WindowFlowFixture {
protected:
    // Starts up and clicks through to a panel; null when that failed.
    SigninWnd* OpenPanel(const wchar_t* gotoButton) {
        window_ = StartUp();
        if (window_ == nullptr) return nullptr;
        if (gotoButton != nullptr && !Driver().Click(gotoButton)) return nullptr;
        return window_;
    }

    DuiLib::CHeadlessDriver Driver() { return DuiLib::CHeadlessDriver(window_->GetPaintManager()); }
    DuiLib::CControlUI* Control(const wchar_t* name) { return window_->FindControl(name); }
    bool Enabled(const wchar_t* name) { return Control(name)->IsEnabled(); }
    bool Visible(const wchar_t* name) { return Driver().IsVisible(name); }
    std::wstring TextOf(const wchar_t* name) { return Driver().GetText(name); }

    // Replaces the whole text of an edit the way a user would: select all,
    // then type (or delete, for an empty text).
    bool Retype(const wchar_t* name, const std::wstring& text) {
        if (!Driver().Type(name, std::wstring(1, L'\x01') + text)) return false;
        if (text.empty()) window_->GetPaintManager().HandleKeyDown(DuiLib::VK_BACK);
        return true;
    }

    bool ToastShown() { return Control(L"lblErr")->IsVisible(); }
    std::wstring ToastText() { return Control(L"lblErr")->GetText(); }
    // The toast on show says text, in the success or the error look.
    ::testing::AssertionResult ToastSays(const std::wstring& text, bool success) {
        if (!ToastShown()) return ::testing::AssertionFailure() << "no toast";
        const std::wstring shown = ToastText();
        const bool found = shown.find(text) != std::wstring::npos;
        const bool look = shown.find(success ? L"ic_ok.png" : L"ic_err.png") != std::wstring::npos;
        if (found && look) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << WideToUtf8(shown);
    }
    void HideToast() { window_->ShowToast(false, L"", false); }

    // The requests on a path (query excluded), oldest first.
    std::vector<fakes::RecordedRequest> RequestsOn(const std::string& path) const {
        std::vector<fakes::RecordedRequest> found;
        for (const auto& request : api_.Requests()) {
            if (request.target.substr(0, request.target.find('?')) == fakes::FakeWebApi::kApiPrefix + path) {
                found.push_back(request);
            }
        }
        return found;
    }

    // Waits until every request sent so far has been answered and its reply
    // handled.
    void SettleReplies() {
        EXPECT_TRUE(FetchThreadRegistry::Instance().WaitForAll(std::chrono::seconds(15)));
        loop_.Pump();
    }

    // Moves the clock a second at a time, as the countdown sees it.
    void AdvanceSeconds(int seconds) {
        for (int i = 0; i < seconds; ++i) Advance(std::chrono::milliseconds(1000));
    }

    SigninWnd* window_ = nullptr;
};

}  // namespace uiflow

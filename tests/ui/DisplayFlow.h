#pragma once

// What the display tests that walk the program's window flow share, in the
// child on the Xvfb screen: the world the client signs in to (a private data
// folder, the fake web API trusted through a throw-away authority, the
// configuration and the linked skin) and a window whose timer takes the
// flow's steps. Header only, for test programs that link the windows.

#include <functional>
#include <string>
#include <utility>

#include "core/AllConfig.h"
#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "platform/dui/CHeadlessDriver.h"
#include "platform/win/Window.h"
#include "tests/fakes/FakeWebApi.h"
#include "tests/support/ProgramSkin.h"
#include "tests/support/TempDir.h"
#include "ui/SigninWnd.h"

namespace uiflow {

// The configuration is the program's while this lives.
class DisplayFlowWorld {
public:
    DisplayFlowWorld() : config_(MakeDataFolder() + "config") {
        certificates_.WriteCaFile(caFile_);
        api_.ServeWebApi();
        config_.api_host = api_.ApiHost();
        g_allConfig = &config_;
        skinLoaded_ = test::LoadProgramSkin();
    }
    ~DisplayFlowWorld() { g_allConfig = nullptr; }
    DisplayFlowWorld(const DisplayFlowWorld&) = delete;
    DisplayFlowWorld& operator=(const DisplayFlowWorld&) = delete;

    bool skinLoaded() const { return skinLoaded_; }
    fakes::FakeWebApi& api() { return api_; }

private:
    std::string MakeDataFolder() {
        const std::string folder = dir_.path() + "/Orvanta Subtivox/";
        CreateDirectories(Utf8ToWide(folder).c_str());
        return folder;
    }

    test::TempDir dir_;
    test::ScopedEnv dataHome_{"XDG_DATA_HOME", dir_.path()};
    std::string caFile_ = dir_.File("ca.pem");
    test::ScopedEnv trust_{"SSL_CERT_FILE", caFile_};
    fakes::TestCertificates certificates_;
    fakes::FakeWebApi api_{certificates_};
    AllConfig config_;
    bool skinLoaded_ = false;
};

// A window of its own whose timer calls step every periodMs, also from the
// nested loops a step may start.
class StepTimer {
public:
    StepTimer(unsigned periodMs, std::function<void()> step) : step_(std::move(step)) {
        window_ = win::CreateWindow(L"FlowStepTimer", nullptr,
                                    [this](win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
                                        if (message == win::WM_TIMER && wParam == kTimer) {
                                            step_();
                                            return win::LRESULT{0};
                                        }
                                        return win::DefWindowProc(hwnd, message, wParam, lParam);
                                    });
        win::SetTimer(window_, kTimer, periodMs);
    }
    ~StepTimer() { win::DestroyWindow(window_); }
    StepTimer(const StepTimer&) = delete;
    StepTimer& operator=(const StepTimer&) = delete;

private:
    static constexpr win::UINT_PTR kTimer = 1;
    std::function<void()> step_;
    win::HWND window_ = nullptr;
};

// Fills the sign-in form with the fake web API's account and clicks "Login";
// true when the click landed.
inline bool SubmitSignin(SigninWnd& signin) {
    DuiLib::CHeadlessDriver driver(signin.GetPaintManager());
    return driver.Type(L"etSigninEmail", L"user@example.com") && driver.Type(L"etSigninPassword", L"secret12") &&
           driver.Click(L"btnSignin");
}

}  // namespace uiflow

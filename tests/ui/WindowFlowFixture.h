/*
 * Builds the shared world of the UI flow tests: a temporary data folder and configuration, a fake
 * web API behind a throw-away certificate authority, the program skin, a message loop on a manual
 * clock, and a window factory that makes the real sign-in and main windows and only records the
 * others. SetUp installs the config, loop and factory into process-wide singletons and clears
 * state a previous test may have left. TearDown first stops new windows from opening, waits for
 * fetch threads, destroys the remaining windows, then resets the singletons. Helpers walk from
 * start-up through the sign-in form to the main window and count the requests made to each path.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/AllConfig.h"
#include "core/FileUtil.h"
#include "core/ISubtitleWnd.h"
#include "core/IWindowFactory.h"
#include "core/StringUtil.h"
#include "core/WindowRegistry.h"
#include "net/FetchThreadRegistry.h"
#include "net/GlobalDefine.h"
#include "net/LogicController.h"
#include "platform/dui/CHeadlessDriver.h"
#include "platform/dui/CResourceManager.h"
#include "platform/win/ManualClock.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"
#include "tests/fakes/FakeWebApi.h"
#include "tests/support/ProgramSkin.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/TempDir.h"
#include "ui/SigninLayout.h"
#include "ui/SigninWnd.h"
#include "ui/maindlg.h"
#include "user/HistoryController.h"
#include "user/UserController.h"

namespace uiflow {

// The subtitle window as the registry sees it, with what it was asked to do.
struct FakeSubtitleWnd : ISubtitleWnd {
    // live is only what IsLive reports; PostClose clears it without closing any real window.
    bool IsLive() const override { return live; }
    bool IsMinimized() const override { return false; }
    void Restore() override {}
    // The counters record each call, so tests can check how often the registry raised, stopped or
    // relinked the window.
    void BringToFront() override { ++raised; }
    void PostClose() override { live = false; }
    bool IsRealtimeMode() const override { return realtimeMode; }
    void SetRealtimeMode(bool mode) override { realtimeMode = mode; }
    bool IsRunning() const override { return running; }
    void SetPendingSwitch(bool pending) override { pendingSwitch = pending; }
    void StopTranslate(bool) override { ++stops; }
    void ResetView(bool, bool) override {}
    void ReplaceLink(bool) override { ++linkReplacements; }

    bool live = true;
    bool realtimeMode = false;
    bool running = false;
    bool pendingSwitch = false;
    int raised = 0;
    int stops = 0;
    int linkReplacements = 0;
};

// Makes the real sign-in and main windows and stands in for the rest.
struct TestWindowFactory : IWindowFactory {
    void ShowVersionUpdateDlg(const VersionUpdateRes&, const WindowCreateOptions&) override { ++updateDialogs; }
    // The window is made without an owner and shown. The factory keeps no pointer to it; tests
    // find it again by class name.
    void ShowSigninWnd(const WindowCreateOptions& options) override {
        auto* window = new SigninWnd();
        window->Create(nullptr, L"", options.style, options.exStyle);
        window->ShowWindow(true);
        ++signinWindows;
    }
    ISubtitleWnd* CreateSubtitleWnd(bool realtimeMode, const WindowCreateOptions&) override {
        // Each call replaces the previous fake, so subtitle only holds the latest window.
        subtitle = std::make_unique<FakeSubtitleWnd>();
        subtitle->realtimeMode = realtimeMode;
        ++subtitleWindows;
        return subtitle.get();
    }
    IRegistryWindow* CreateSubtitleDetailWnd(const TongchuanRecord& record, const WindowCreateOptions&) override {
        // Only the asked-for records are kept; no window is made, and the caller gets null.
        openedRecords.push_back(record);
        return nullptr;
    }
    IZhuanxieDetailWnd* CreateZhuanxieDetailWnd(const ZhuanxieRecord&, const WindowCreateOptions&) override {
        return nullptr;
    }
    IMainDlg* CreateMainDlg(int page, const WindowCreateOptions& options) override {
        // The main window opens on the page number that the registry passes in.
        auto* window = new CMainDlg(page);
        window->Create(nullptr, L"", options.style, options.exStyle);
        window->ShowWindow(true);
        return window;
    }
    IRegistryWindow* CreateZhuanxieDlg(const WindowCreateOptions&) override {
        ++transcriptionDialogs;
        return nullptr;
    }

    std::unique_ptr<FakeSubtitleWnd> subtitle;
    std::vector<TongchuanRecord> openedRecords;
    int updateDialogs = 0;
    int signinWindows = 0;
    int subtitleWindows = 0;
    int transcriptionDialogs = 0;
};

// A private data folder and configuration, the fake web API trusted through
// a throw-away authority, the linked skin in English, the UI thread's loop on
// a clock that moves only when told, and the window registry making real
// windows headless.
class WindowFlowFixture : public ::testing::Test {
protected:
    // The CA file is written before anything can connect, and the data folder exists before
    // AllConfig is given a path inside it.
    void SetUp() override {
        certificates_.WriteCaFile(caFile_);
        dataFolder_ = dir_.path() + "/Orvanta Subtivox/";
        CreateDirectories(Utf8ToWide(dataFolder_).c_str());
        config_ = std::make_unique<AllConfig>(dataFolder_ + "config");
        // The configuration points the client at the fake host and English. g_allConfig is the
        // global that the program reads, and config_ keeps it alive until TearDown clears it.
        config_->api_host = api_.ApiHost();
        config_->language = "en-US";
        g_allConfig = config_.get();
        g_macAddress = "0A1B2C3D4E5F";
        // Serving starts only after the configuration names the fake's host.
        api_.ServeWebApi();

        ASSERT_TRUE(test::LoadProgramSkin());
        // DuiLib windows post and pump through the test's loop.
        DuiLib::CWindowWnd::SetMessageLoop(&loop_);

        // These singletons outlive single tests, so their state is reset here and again in
        // TearDown.
        UserController::Instance().accountInfo = AccountInfo();
        // A user of an earlier test is no longer signed in.
        if (auto user = UserController::Instance().GetUser()) user->signedOut = true;
        HistoryController::Instance().ClearHistory();
        LogicController::Instance().pendingSignoutNotice.clear();
        WindowRegistry::Instance().ClearQuitting();
        // From here on, the registry opens windows through factory_.
        WindowRegistry::Instance().SetWindowFactory(&factory_);
    }

    void TearDown() override {
        // Windows closed now must not open others.
        WindowRegistry::Instance().SetWindowFactory(nullptr);
        // Fetch threads may still post to windows, so all are waited for, up to 15 seconds, before
        // any window goes. The pump then delivers what they posted.
        EXPECT_TRUE(FetchThreadRegistry::Instance().WaitForAll(std::chrono::seconds(15)));
        loop_.Pump();
        // Every sign-in and main window left is destroyed by class, and the next pump handles the
        // destruction messages.
        for (const wchar_t* className : {L"SigninWndClass", L"MainDlgClassName"}) {
            while (win::HWND hwnd = win::FindWindow(className)) win::DestroyWindow(hwnd);
        }
        loop_.Pump();
        // The fake subtitle window is never really destroyed, so the registry is told directly,
        // while factory_ still holds it.
        if (factory_.subtitle) WindowRegistry::Instance().OnWindowDestroyed(factory_.subtitle.get());
        WindowRegistry::Instance().ClearQuitting();
        DuiLib::CWindowWnd::SetMessageLoop(nullptr);
        // The language is reset so the next test does not inherit English from this one.
        DuiLib::CResourceManager::GetInstance()->ResetLanguage();
        UserController::Instance().accountInfo = AccountInfo();
        HistoryController::Instance().ClearHistory();
        LogicController::Instance().pendingSignoutNotice.clear();
        // Removes any caps-lock query that a test installed on the sign-in layout.
        SigninLayout::SetCapsLockQuery(nullptr);
        g_allConfig = nullptr;
        g_macAddress.clear();
    }

    template <class Done>
    bool PumpUntil(Done done) {
        return test::PumpUntil(loop_, done);
    }

    // Moves the clock and runs the timers that fell due.
    void Advance(std::chrono::milliseconds step) {
        // Timers follow only this manual clock, so one fires only after Advance has carried the
        // clock past its due time and the pump has run.
        clock_.Advance(step);
        loop_.Pump();
    }

    static SigninWnd* FindSigninWnd() {
        // The window is found by its class name, and FromHandle gives the DuiLib object behind the
        // handle.
        return static_cast<SigninWnd*>(DuiLib::CWindowWnd::FromHandle(win::FindWindow(L"SigninWndClass")));
    }
    static CMainDlg* FindMainDlg() {
        return static_cast<CMainDlg*>(DuiLib::CWindowWnd::FromHandle(win::FindWindow(L"MainDlgClassName")));
    }

    // The start-up path: the controller's version check (no newer version)
    // opens the sign-in window.
    SigninWnd* StartUp() {
        // Init runs the version check against the fake. The sign-in window may only appear after
        // several pumps.
        LogicController::Instance().Init();
        EXPECT_TRUE(PumpUntil([] { return FindSigninWnd() != nullptr; }));
        return FindSigninWnd();
    }

    // Types the form and clicks "Login"; true when the click landed.
    bool SubmitForm(SigninWnd* window, const std::wstring& email, const std::wstring& password) {
        DuiLib::CHeadlessDriver driver(window->GetPaintManager());
        // && stops at the first failed step, so a failed Type skips the click.
        return driver.Type(L"etSigninEmail", email) && driver.Type(L"etSigninPassword", password) &&
               driver.Click(L"btnSignin");
    }

    // The requests the fake received on a path (query excluded).
    size_t RequestsTo(const std::string& path) const {
        size_t count = 0;
        for (const auto& request : api_.Requests()) {
            // target keeps any query. find returns npos when there is no '?', and substr then
            // keeps the whole target. For example, the prefix followed by /user/x?a=1 counts for
            // path /user/x.
            if (request.target.substr(0, request.target.find('?')) == fakes::FakeWebApi::kApiPrefix + path) ++count;
        }
        return count;
    }

    // Signs in through the form and waits for the main window.
    CMainDlg* SignInThroughTheForm() {
        SigninWnd* signin = StartUp();
        // The same address and password as the account fixture's kPassword. The login route is set
        // by the caller.
        if (signin == nullptr || !SubmitForm(signin, L"user@example.com", L"secret12")) return nullptr;
        // Done when the main window exists and the sign-in window has gone.
        EXPECT_TRUE(PumpUntil([] { return FindMainDlg() != nullptr && FindSigninWnd() == nullptr; }));
        return FindMainDlg();
    }

    std::string ConfigFileText() const { return test::ReadWholeFile(dataFolder_ + "config"); }
    std::string AccountFile() const { return dataFolder_ + "account.txt"; }

    // Members are built in order: the temporary folder, the variables pointing into it, the
    // certificates, then the API that uses them, and the clock before the loop that reads it.
    // Destruction runs the other way, so the environment is restored only after the API has gone.
    test::TempDir dir_;
    // XDG_DATA_HOME points into the temporary folder, where SetUp makes the data folder.
    test::ScopedEnv dataHome_{"XDG_DATA_HOME", dir_.path()};
    std::string caFile_ = dir_.File("ca.pem");
    // SSL_CERT_FILE names the CA file that SetUp writes, so TLS clients trust the fake's
    // certificate.
    test::ScopedEnv trust_{"SSL_CERT_FILE", caFile_};
    fakes::TestCertificates certificates_;
    fakes::FakeWebApi api_{certificates_};
    std::string dataFolder_;
    std::unique_ptr<AllConfig> config_;
    win::ManualClock clock_;
    win::MessageLoop loop_{clock_};
    TestWindowFactory factory_;
};

}  // namespace uiflow

#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/AllConfig.h"
#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "core/WindowRegistry.h"
#include "net/CurlHttp.h"
#include "net/FetchThreadRegistry.h"
#include "net/GlobalDefine.h"
#include "net/LogicController.h"
#include "platform/dui/CResourceManager.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"
#include "tests/fakes/FakeWebApi.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/TempDir.h"
#include "user/UserController.h"

namespace webapitest {

// The main window as the registry sees it: remembers being told to sign out.
struct FakeMainDlg : IMainDlg {
    bool IsLive() const override { return true; }
    bool IsMinimized() const override { return false; }
    void Restore() override {}
    void BringToFront() override {}
    void PostClose() override { ++closeRequests; }
    void ShowPage(int) override {}
    void SetSignOutFlag() override { ++signOutFlags; }
    void SetQuitFlag() override {}
    void ShowHideTrayTip() override {}

    int closeRequests = 0;
    int signOutFlags = 0;
};

// Stands in for the program's windows behind the window registry: remembers
// what the controller had the registry open.
struct FakeWindowFactory : IWindowFactory {
    void ShowVersionUpdateDlg(const VersionUpdateRes& reply, const WindowCreateOptions&) override {
        updates.push_back(reply);
    }
    void ShowSigninWnd(const WindowCreateOptions&) override { ++signinCount; }
    ISubtitleWnd* CreateSubtitleWnd(bool, const WindowCreateOptions&) override { return nullptr; }
    IRegistryWindow* CreateSubtitleDetailWnd(const TongchuanRecord&, const WindowCreateOptions&) override {
        return nullptr;
    }
    IZhuanxieDetailWnd* CreateZhuanxieDetailWnd(const ZhuanxieRecord&, const WindowCreateOptions&) override {
        return nullptr;
    }
    IMainDlg* CreateMainDlg(int, const WindowCreateOptions&) override { return &mainDlg; }
    IRegistryWindow* CreateZhuanxieDlg(const WindowCreateOptions&) override { return nullptr; }

    FakeMainDlg mainDlg;
    int signinCount = 0;
    std::vector<VersionUpdateRes> updates;
};

// A message as a window that asked received it.
struct ForwardedReply {
    win::UINT message = 0;
    int code = 0;
    std::string body;  // a std::wstring payload (the avatar's path) in UTF-8
    bool hadBody = false;
    win::LPARAM lParam = 0;
};

// A private data folder and configuration, the fake web API trusted through
// a throw-away authority, the UI thread's loop on the test's thread, the
// controller's window made (its start-up version check answered) and a
// window that collects forwarded replies.
class WebApiFixture : public ::testing::Test {
protected:
    WebApiFixture() {
        certificates_.WriteCaFile(caFile_);
        dataFolder_ = dir_.path() + "/Orvanta Subtivox/";
        CreateDirectories(Utf8ToWide(dataFolder_).c_str());
        config_ = std::make_unique<AllConfig>(dataFolder_ + "config");
        config_->api_host = api_.ApiHost();
        config_->language = "en-US";
        g_allConfig = config_.get();
        g_proxyMode = 0;
        g_macAddress = "0A1B2C3D4E5F";
        api_.ServeWebApi();
        UserController::Instance().accountInfo = AccountInfo();
        WindowRegistry::Instance().SetWindowFactory(&windows_);
        replyWindow_ = win::CreateWindow(L"TestReplyWnd", nullptr,
                                         [this](win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
                                             return OnMessage(hwnd, message, wParam, lParam);
                                         });
    }

    ~WebApiFixture() override {
        EXPECT_TRUE(FetchThreadRegistry::Instance().WaitForAll(std::chrono::seconds(15)));
        loop_.Pump();
        if (stringTableLoaded_) DuiLib::CResourceManager::GetInstance()->ResetLanguage();
        CloseMainWindow();
        WindowRegistry::Instance().SetWindowFactory(nullptr);
        LogicController::Instance().pendingSignoutNotice.clear();
        UserController::Instance().accountInfo = AccountInfo();
        g_allConfig = nullptr;
        g_macAddress.clear();
    }

    void OpenMainWindow() { WindowRegistry::Instance().ShowMainDlg(0); }
    // The main window is destroyed, whatever cascade was running.
    void CloseMainWindow() {
        WindowRegistry::Instance().OnWindowDestroyed(&windows_.mainDlg);
        WindowRegistry::Instance().ClearClosingAll();
    }
    // Back to a fresh factory with no window open.
    void ResetWindows() {
        CloseMainWindow();
        windows_.mainDlg = FakeMainDlg();
        windows_.signinCount = 0;
        windows_.updates.clear();
    }

    // Makes the controller's window; the version check it sends is answered
    // (no newer version) before this returns.
    void InitController() {
        LogicController::Instance().Init();
        ASSERT_TRUE(PumpUntil([this] { return windows_.signinCount + windows_.updates.size() > 0; }));
    }

    // A skin folder whose English string table holds the given Text
    // elements; unloaded again when the test ends.
    void LoadStringTable(const std::string& texts) {
        ASSERT_EQ(0, mkdir(dir_.File("lang").c_str(), 0700));
        test::WriteWholeFile(dir_.File("lang/en-US.xml"), "<Res>" + texts + "</Res>");
        DuiLib::CResourceManager::GetInstance()->SetResourcePath(dir_.path());
        ASSERT_TRUE(DuiLib::CResourceManager::GetInstance()->LoadLanguage(L"lang/en-US.xml"));
        stringTableLoaded_ = true;
    }

    void SignIn(const std::string& id) {
        auto user = std::make_shared<User>();
        user->id = id;
        ASSERT_TRUE(UserController::Instance().SetUser(user));
    }

    template <class Done>
    bool PumpUntil(Done done) {
        return test::PumpUntil(loop_, done);
    }

    bool WaitForReplies(size_t count) {
        return PumpUntil([this, count] { return replies_.size() >= count; });
    }

    // The last request the fake received on the path (query excluded).
    fakes::RecordedRequest LastRequestTo(const std::string& path) const {
        fakes::RecordedRequest found;
        for (const auto& request : api_.Requests()) {
            if (request.target.substr(0, request.target.find('?')) == fakes::FakeWebApi::kApiPrefix + path) {
                found = request;
            }
        }
        return found;
    }

    win::LRESULT OnMessage(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
        if (message < 2124 || message > 2158) return win::DefWindowProc(hwnd, message, wParam, lParam);
        ForwardedReply reply;
        reply.message = message;
        reply.code = static_cast<int>(wParam);
        reply.lParam = lParam;
        auto body = win::TakePayload<std::string>();
        auto path = win::TakePayload<std::wstring>();
        reply.hadBody = body != nullptr || path != nullptr;
        if (body) reply.body = *body;
        if (path) reply.body = WideToUtf8(*path);
        replies_.push_back(reply);
        return 0;
    }

    test::TempDir dir_;
    test::ScopedEnv dataHome_{"XDG_DATA_HOME", dir_.path()};
    std::string caFile_ = dir_.File("ca.pem");
    test::ScopedEnv trust_{"SSL_CERT_FILE", caFile_};
    fakes::TestCertificates certificates_;
    fakes::FakeWebApi api_{certificates_};
    std::string dataFolder_;
    std::unique_ptr<AllConfig> config_;
    win::MessageLoop loop_;
    FakeWindowFactory windows_;
    win::HWND replyWindow_;
    std::vector<ForwardedReply> replies_;
    bool stringTableLoaded_ = false;
};

}  // namespace webapitest

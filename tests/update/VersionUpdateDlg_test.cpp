/*
 * Tests the version-update dialog from its opening through the window registry to the end of a
 * package download. The fixture prepares a temporary data home, the fake web API with a trusted
 * test authority, the skin and the loop, and a factory that builds the real dialog and only counts
 * sign-in windows. It also puts a gdbus script first in PATH that writes its arguments to a file.
 * Tests click buttons, post progress and close messages, and pump until the dialog is gone or a
 * quit arrives, then check the package file, the file manager call and the requests. Bad version
 * strings, untrusted and plain HTTP servers, and replies that arrive late are covered too.
 */
#include "update/VersionUpdateDlg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/FileUtil.h"
#include "core/IWindowFactory.h"
#include "core/StringUtil.h"
#include "core/WindowMessages.h"
#include "core/WindowRegistry.h"
#include "net/FetchThreadRegistry.h"
#include "net/GlobalDefine.h"
#include "platform/dui/CHeadlessDriver.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CResourceManager.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/ShowInFolder.h"
#include "platform/win/Window.h"
#include "tests/fakes/FakeHttpProxy.h"
#include "tests/fakes/FakeWebApi.h"
#include "tests/support/Patience.h"
#include "tests/support/ProgramSkin.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolkitTestEnvironment.h"
#include "ui/CMyRoundProgressUI.h"

namespace {

using DuiLib::CHeadlessDriver;
using DuiLib::CWindowWnd;
using fakes::FakeRoute;

// The package route lies outside the API prefix, and PackageRequests matches targets against it
// exactly.
const char kPackagePath[] = "/download/package.exe";

// Bytes no text conversion would keep intact, and more than one read's worth.
std::string PackageBytes() {
    // The explicit length of 8 keeps the embedded NUL byte. The loop then adds 20000 bytes of i*7
    // mod 256, 20008 in all; because 7 and 256 share no factor, the first 256 of them hold every
    // byte value, with i=37 giving 259 mod 256 = 3.
    std::string bytes = std::string("MZ\0\x90\xff\n\r\n", 8);
    for (int i = 0; i < 20000; ++i) bytes += static_cast<char>(i * 7 % 256);
    return bytes;
}

// Makes the real update dialog and stands in for the sign-in window.
struct UpdateFactory : IWindowFactory {
    // The dialog is shown without an owner; tests find it again by class name.
    void ShowVersionUpdateDlg(const VersionUpdateRes& reply, const WindowCreateOptions& options) override {
        auto* dialog = new VersionUpdateDlg(reply);
        dialog->Create(nullptr, L"", options.style, options.exStyle);
        dialog->ShowWindow(true);
    }
    // Counts openings instead of showing a window, so tests see when leaving the dialog hands over
    // to sign-in.
    void ShowSigninWnd(const WindowCreateOptions&) override { ++signinWindows; }
    ISubtitleWnd* CreateSubtitleWnd(bool, const WindowCreateOptions&) override { return nullptr; }
    IRegistryWindow* CreateSubtitleDetailWnd(const TongchuanRecord&, const WindowCreateOptions&) override {
        return nullptr;
    }
    IZhuanxieDetailWnd* CreateZhuanxieDetailWnd(const ZhuanxieRecord&, const WindowCreateOptions&) override {
        return nullptr;
    }
    IMainDlg* CreateMainDlg(int, const WindowCreateOptions&) override { return nullptr; }
    IRegistryWindow* CreateZhuanxieDlg(const WindowCreateOptions&) override { return nullptr; }

    int signinWindows = 0;
};

// A private data folder, the fake web API trusted through a throw-away
// authority and serving the package, the linked skin in English, the UI
// thread's loop, and a stand-in "gdbus" first in PATH that records what the
// file manager was asked to show.
class VersionUpdateDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        certificates_.WriteCaFile(caFile_);
        // The program makes its data folder first thing at start.
        ASSERT_EQ(CreateDirectories(Utf8ToWide(dir_.File("Orvanta Subtivox/")).c_str()), 1);
        // The script writes each argument on its own line into gdbus.args and exits 0, so
        // FileManagerArgs can search for the method name and the file URI.
        test::WriteWholeFile(dir_.File("bin/gdbus"),
                             "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + dir_.File("gdbus.args") + "\"\nexit 0\n");
        ::chmod(dir_.File("bin/gdbus").c_str(), 0755);
        ASSERT_TRUE(test::LoadProgramSkin());
        // DuiLib windows use the test's loop for posted messages.
        CWindowWnd::SetMessageLoop(&loop_);
        WindowRegistry::Instance().SetWindowFactory(&factory_);
    }

    void TearDown() override {
        // Download threads are waited for, up to 30 seconds, before any dialog is destroyed.
        EXPECT_TRUE(FetchThreadRegistry::Instance().WaitForAll(std::chrono::seconds(30)));
        // Windows closed now must not open others.
        WindowRegistry::Instance().SetWindowFactory(nullptr);
        while (win::HWND hwnd = win::FindWindow(L"VersionUpdateDlgClass")) win::DestroyWindow(hwnd);
        loop_.Pump();
        CWindowWnd::SetMessageLoop(nullptr);
        DuiLib::CResourceManager::GetInstance()->ResetLanguage();
    }

    // Mirrors what the version check hands over; compulsory decides what Cancel and Close do.
    static VersionUpdateRes Reply(const std::string& version, const std::string& url, bool compulsory = false) {
        VersionUpdateRes reply;
        reply.winVer = version;
        reply.downloadUrl = url;
        reply.winDesc = L"Faster subtitles.\nFewer crashes.";
        reply.isCompulsory = compulsory;
        return reply;
    }
    VersionUpdateRes ServedReply(bool compulsory = false) const {
        // Version 2.1.0 at the fake's package route, matching the version that PackageFile uses.
        return Reply("2.1.0", api_.BaseUrl() + kPackagePath, compulsory);
    }

    // Opened as the controller opens it, through the registry.
    VersionUpdateDlg* Open(const VersionUpdateRes& reply) {
        // The registry calls the factory, which creates and shows the dialog before returning, so
        // it can be found at once.
        WindowRegistry::Instance().ShowVersionUpdateDlg(reply);
        auto* dialog = Dialog();
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    static VersionUpdateDlg* Dialog() {
        return static_cast<VersionUpdateDlg*>(CWindowWnd::FromHandle(win::FindWindow(L"VersionUpdateDlgClass")));
    }

    template <class Done>
    bool PumpUntil(Done done) {
        // A longer limit, since downloads run on real threads.
        return test::PumpUntil(loop_, done, std::chrono::seconds(20));
    }

    // Clicks along the error line until its "Retry" link answers; false
    // when no point of the line is a link.
    static bool ClickRetry(VersionUpdateDlg* dialog) {
        // The link's position within the text "Error~   <a>Retry</a>" is not known, so every
        // second x along the middle of the line is clicked until the line hides. The line hiding
        // is taken as the sign that the retry has started.
        DuiLib::CPaintManagerUI& manager = dialog->GetPaintManager();
        manager.UpdateLayout();
        DuiLib::CControlUI* line = manager.FindControl(L"lblError");
        const DuiLib::CDuiRect rc = line->GetPos();
        const int y = (rc.top + rc.bottom) / 2;
        for (int x = rc.left; x < rc.right && line->IsVisible(); x += 2) {
            manager.HandleButtonDown(DuiLib::CDuiPoint{x, y});
            manager.HandleButtonUp(DuiLib::CDuiPoint{x, y});
        }
        return !line->IsVisible();
    }

    static double Progress(VersionUpdateDlg* dialog) {
        // GetProgress is a fraction: 0.33 reads as 33%.
        return static_cast<DuiLib::CMyRoundProgressUI*>(dialog->FindControl(L"pgsDownPackage"))->GetProgress();
    }

    size_t PackageRequests() const {
        size_t count = 0;
        for (const auto& request : api_.Requests()) count += request.target == kPackagePath ? 1 : 0;
        return count;
    }

    // The path of the package for version 2.1.0, the version that ServedReply offers.
    std::string PackageFile() const { return WideToUtf8(VersionUpdateDlg::PackagePath("2.1.0")); }
    std::string FileManagerArgs() const {
        const std::string args = dir_.File("gdbus.args");
        // Empty when the script never ran, which tests read as no file manager call.
        return FileExists(Utf8ToWide(args)) ? test::ReadWholeFile(args) : std::string();
    }

    test::TempDir dir_;
    test::ScopedEnv dataHome_{"XDG_DATA_HOME", dir_.path()};
    std::string caFile_ = dir_.File("ca.pem");
    test::ScopedEnv trust_{"SSL_CERT_FILE", caFile_};
    test::ScopedEnv path_{"PATH", dir_.File("bin") + ":/usr/bin:/bin"};
    // Members are initialised in order, so bin exists before SetUp writes the script into it; the
    // value is held only so the call runs here.
    int madeBin_ = CreateDirectories(Utf8ToWide(dir_.File("bin/")).c_str());
    fakes::TestCertificates certificates_;
    fakes::FakeWebApi api_{certificates_};
    // Built without a clock argument, unlike the UI flow fixture's loop.
    win::MessageLoop loop_;
    UpdateFactory factory_;
};

// In both modes the dialog shows the version, the description and Install, with progress and error
// hidden. The left button reads Skip for an optional update and Cancel for a compulsory one.
TEST_F(VersionUpdateDlgTest, ShowsTheVersionItsDescriptionAndALeftButtonThatFollowsCompulsion) {
    for (const bool compulsory : {false, true}) {
        VersionUpdateDlg* dialog = Open(ServedReply(compulsory));
        ASSERT_NE(dialog, nullptr);
        CHeadlessDriver driver(dialog->GetPaintManager());
        EXPECT_EQ(driver.GetText(L"lblNewVersion"), L"v2.1.0");
        EXPECT_EQ(driver.GetText(L"etDesc"), L"Faster subtitles.\nFewer crashes.");
        EXPECT_EQ(driver.GetText(L"btnCancel"), compulsory ? L"Cancel" : L"Skip");
        EXPECT_EQ(driver.GetText(L"btnInstall"), L"Install");
        EXPECT_TRUE(driver.IsVisible(L"horBtns"));
        EXPECT_FALSE(driver.IsVisible(L"pgsDownPackage"));
        EXPECT_FALSE(driver.IsVisible(L"lblError"));
        win::DestroyWindow(dialog->GetHWND());
        // Any quit that the dialog's end posted is cleared before the next round.
        loop_.queue().ClearQuit();
    }
}

TEST_F(VersionUpdateDlgTest, SkippingOpensTheSigninWindowAndTheProgramRunsOn) {
    VersionUpdateDlg* dialog = Open(ServedReply());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(CHeadlessDriver(dialog->GetPaintManager()).Click(L"btnCancel"));
    ASSERT_TRUE(PumpUntil([] { return Dialog() == nullptr; }));
    EXPECT_EQ(factory_.signinWindows, 1);
    EXPECT_FALSE(loop_.quitReceived());
    // Skipping downloads nothing.
    EXPECT_EQ(PackageRequests(), 0u);
}

TEST_F(VersionUpdateDlgTest, LeavingACompulsoryUpdateByCancelOrBySystemCloseEndsTheProgram) {
    // The two ways out are the Cancel button and WM_CLOSE, the message the system sends for
    // Alt+F4.
    const std::vector<std::pair<const char*, std::function<bool(VersionUpdateDlg*)>>> ways = {
        {"Cancel", [](VersionUpdateDlg* d) { return CHeadlessDriver(d->GetPaintManager()).Click(L"btnCancel"); }},
        {"Alt+F4", [](VersionUpdateDlg* d) { return win::PostMessage(d->GetHWND(), win::WM_CLOSE, 0, 0); }},
    };
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        VersionUpdateDlg* dialog = Open(ServedReply(true));
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(leave(dialog));
        EXPECT_TRUE(PumpUntil([this] { return Dialog() == nullptr && loop_.quitReceived(); }));
        EXPECT_EQ(factory_.signinWindows, 0);
        // The quit is cleared so that the second way is checked on its own.
        loop_.queue().ClearQuit();
    }
}

TEST_F(VersionUpdateDlgTest, ProgressMessagesSetTheBarAndItsTextInWholePercents) {
    VersionUpdateDlg* dialog = Open(ServedReply());
    ASSERT_NE(dialog, nullptr);
    CHeadlessDriver driver(dialog->GetPaintManager());
    struct Case {
        win::WPARAM total;
        win::LPARAM received;
        const wchar_t* text;  // what the bar reads afterwards
        double progress;
    };
    // The percent is received*100/total, truncated: 999 of 1000 gives 99, and 1 of 3 gives 33 with
    // the bar at 0.33, not 0.333. A zero received or a zero total leaves the previous value, so
    // the zero-total case still reads 99%.
    const Case cases[] = {
        {1000, 0, L"0%", 0.0},     // nothing received yet changes nothing
        {1000, 1, L"0%", 0.0},     // 0.1 % truncates to 0
        {1000, 999, L"99%", 0.99}, // truncated, not rounded
        {0, 500, L"99%", 0.99},    // an unknown total changes nothing
        {3, 1, L"33%", 0.33},
        {1000, 1000, L"100%", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.received) + " of " + std::to_string(c.total));
        // The total travels in WPARAM and the received count in LPARAM.
        ASSERT_TRUE(win::PostMessage(dialog->GetHWND(), WM_DOWNLOAD_PROGRESS, c.total, c.received));
        loop_.Pump();
        EXPECT_EQ(driver.GetText(L"pgsDownPackage"), c.text);
        EXPECT_DOUBLE_EQ(Progress(dialog), c.progress);
    }

    // The fetch thread's progress function posts the same message to the
    // window its data names, and ends a transfer nobody waits for.
    void* data = WindowToProgressData(dialog->GetHWND());
    EXPECT_EQ(ProgressDataToWindow(data), dialog->GetHWND());
    // 100 of 400 reads 25%. The zero return lets the transfer go on; after the window is
    // destroyed, the nonzero return ends it.
    EXPECT_EQ(PostDownloadProgress(data, 400, 100, 0, 0), 0);
    loop_.Pump();
    EXPECT_EQ(driver.GetText(L"pgsDownPackage"), L"25%");
    win::DestroyWindow(dialog->GetHWND());
    EXPECT_NE(PostDownloadProgress(data, 400, 200, 0, 0), 0);
}

TEST_F(VersionUpdateDlgTest, InstallDownloadsThePackageOverAnOldOneShowsItInTheFileManagerAndEnds) {
    const std::string package = PackageBytes();
    api_.SetRoute(kPackagePath, FakeRoute::Reply(200, package));
    // An older, longer file sits at the package path. Had the download written over it without
    // removing it, 40000 - 20008 bytes of it would remain at the end, which the exact comparison
    // below would catch.
    test::WriteWholeFile(PackageFile(), std::string(40000, 'x'));  // a longer package of an earlier attempt

    VersionUpdateDlg* dialog = Open(ServedReply());
    ASSERT_NE(dialog, nullptr);
    CHeadlessDriver driver(dialog->GetPaintManager());
    ASSERT_TRUE(driver.Click(L"btnInstall"));
    EXPECT_FALSE(driver.IsVisible(L"horBtns"));
    EXPECT_TRUE(driver.IsVisible(L"pgsDownPackage"));
    // The old file goes as soon as Install is clicked, before any byte arrives.
    EXPECT_FALSE(FileExists(Utf8ToWide(PackageFile()))) << "the old package goes before the download";

    // An optional update ends the program too, once its package is there.
    ASSERT_TRUE(PumpUntil([this] { return Dialog() == nullptr && loop_.quitReceived(); }));
    EXPECT_EQ(factory_.signinWindows, 0);
    EXPECT_EQ(PackageRequests(), 1u);
    EXPECT_TRUE(test::ReadWholeFile(PackageFile()) == package) << "exactly the served bytes, nothing appended";
    struct stat info {};
    ASSERT_EQ(::stat(PackageFile().c_str(), &info), 0);
    // 0111 masks the three execute bits, and none may be set.
    EXPECT_EQ(info.st_mode & 0111, 0u) << "the package is handed over, never made runnable";
    const std::string args = FileManagerArgs();
    EXPECT_NE(args.find("org.freedesktop.FileManager1.ShowItems"), std::string::npos) << args;
    EXPECT_NE(args.find(MakeFileUri(PackageFile())), std::string::npos) << args;
}

TEST_F(VersionUpdateDlgTest, AFailedDownloadOffersRetryWhichStartsOverFromNothing) {
    // A second fake with its own authority, which the trusted CA file does not cover.
    fakes::TestCertificates strangers;
    fakes::FakeWebApi untrusted(strangers);
    untrusted.SetRoute(kPackagePath, FakeRoute::Reply(200, PackageBytes()));
    fakes::FakeHttpProxy plain;  // records any request in clear text
    const std::vector<std::pair<const char*, std::string>> failures = {
        {"404", api_.BaseUrl() + kPackagePath},
        {"certificate of an unknown authority", untrusted.BaseUrl() + kPackagePath},
        {"plain HTTP", "http://" + plain.Address() + kPackagePath},
    };
    // The trusted server answers 404 for the first case.
    api_.SetRoute(kPackagePath, FakeRoute::Reply(404, "<html>not here</html>"));
    for (const auto& [name, url] : failures) {
        SCOPED_TRACE(name);
        VersionUpdateDlg* dialog = Open(Reply("2.1.0", url));
        ASSERT_NE(dialog, nullptr);
        CHeadlessDriver driver(dialog->GetPaintManager());
        ASSERT_TRUE(driver.Click(L"btnInstall"));
        // Each failure ends in the error line, with the progress ring still shown and the buttons
        // hidden.
        ASSERT_TRUE(PumpUntil([&] { return driver.IsVisible(L"lblError"); }));
        EXPECT_EQ(driver.GetText(L"lblError"), L"Error~   <a>Retry</a>");
        EXPECT_TRUE(driver.IsVisible(L"pgsDownPackage"));
        EXPECT_FALSE(driver.IsVisible(L"horBtns"));
        EXPECT_FALSE(FileExists(Utf8ToWide(PackageFile())));
        // Destroying an optional dialog opens sign-in, which is why the count below is 3.
        win::DestroyWindow(dialog->GetHWND());
    }
    EXPECT_EQ(untrusted.Requests().size(), 0u) << "nothing is fetched over an unchecked connection";
    EXPECT_TRUE(plain.RequestHeads().empty()) << "nor in clear text";
    EXPECT_EQ(factory_.signinWindows, 3);

    // Retry after the server has the package again.
    VersionUpdateDlg* dialog = Open(ServedReply());
    ASSERT_NE(dialog, nullptr);
    CHeadlessDriver driver(dialog->GetPaintManager());
    ASSERT_TRUE(driver.Click(L"btnInstall"));
    ASSERT_TRUE(PumpUntil([&] { return driver.IsVisible(L"lblError"); }));
    // Progress of 4 out of 10 reads 40%, so the reset to 0% on retry can be seen.
    ASSERT_TRUE(win::PostMessage(dialog->GetHWND(), WM_DOWNLOAD_PROGRESS, 10, 4));
    loop_.Pump();
    ASSERT_EQ(driver.GetText(L"pgsDownPackage"), L"40%");
    const std::string package = PackageBytes();
    // From now on the route serves the package, so the retried download succeeds.
    api_.SetRoute(kPackagePath, FakeRoute::Reply(200, package));
    ASSERT_TRUE(ClickRetry(dialog));
    EXPECT_EQ(driver.GetText(L"pgsDownPackage"), L"0%");
    EXPECT_DOUBLE_EQ(Progress(dialog), 0.0);
    ASSERT_TRUE(PumpUntil([this] { return Dialog() == nullptr && loop_.quitReceived(); }));
    // Three requests: the 404 case, the failed Install here, and the retry.
    EXPECT_EQ(PackageRequests(), 3u);
    EXPECT_TRUE(test::ReadWholeFile(PackageFile()) == package);
}

TEST_F(VersionUpdateDlgTest, APackageThatCannotBeWrittenOffersRetryAndTheProgramGoesOn) {
    api_.SetRoute(kPackagePath, FakeRoute::Reply(200, PackageBytes()));
    // A folder that is not empty stands where the package belongs.
    ASSERT_EQ(CreateDirectories(Utf8ToWide(PackageFile() + "/").c_str()), 1);
    // The file inside keeps the folder from being removed as an old package, and it must survive.
    test::WriteWholeFile(PackageFile() + "/keep", "mine");
    VersionUpdateDlg* dialog = Open(ServedReply());
    ASSERT_NE(dialog, nullptr);
    CHeadlessDriver driver(dialog->GetPaintManager());
    ASSERT_TRUE(driver.Click(L"btnInstall"));
    ASSERT_TRUE(PumpUntil([&] { return driver.IsVisible(L"lblError"); }));
    // All fetch work has ended before the checks, so a late write or a file manager call would
    // show up.
    EXPECT_TRUE(FetchThreadRegistry::Instance().WaitForAll(std::chrono::seconds(20)));
    loop_.Pump();
    // The dialog stays open and no quit is posted, so the user can still retry or skip.
    EXPECT_EQ(Dialog(), dialog);
    EXPECT_FALSE(loop_.quitReceived());
    EXPECT_EQ(test::ReadWholeFile(PackageFile() + "/keep"), "mine");
    EXPECT_EQ(FileManagerArgs(), "");
}

TEST_F(VersionUpdateDlgTest, AVersionThatIsNoFileNameIsRefusedBeforeAnythingIsFetched) {
    struct Case {
        std::string version;
        bool accepted;
    };
    // The cases accept dots, digits, letters, '-' and '_' up to 32 characters. They refuse 33
    // characters, the empty string, either kind of path separator, a space, a newline and
    // non-ASCII bytes.
    const Case cases[] = {
        {"2.1.0", true},
        {"2.1.0-beta_3", true},
        {std::string(32, '9'), true},
        {std::string(33, '9'), false},
        {"", false},
        {"../x", false},
        {"1.0/..", false},
        {"1.0\\..\\x", false},
        {"2.1 0", false},
        {"2.1.0\n", false},
        {"2.\xc3\xa9", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VersionUpdateDlg::IsAcceptableVersion(c.version), c.accepted) << c.version;
    }

    // Two refused versions also go through the dialog. Install shows the error at once and keeps
    // the buttons.
    for (const char* version : {"../x", "1.0/.."}) {
        SCOPED_TRACE(version);
        VersionUpdateDlg* dialog = Open(Reply(version, api_.BaseUrl() + kPackagePath));
        ASSERT_NE(dialog, nullptr);
        CHeadlessDriver driver(dialog->GetPaintManager());
        ASSERT_TRUE(driver.Click(L"btnInstall"));
        EXPECT_TRUE(driver.IsVisible(L"lblError"));
        EXPECT_TRUE(driver.IsVisible(L"horBtns")) << "the update can still be skipped";
        win::DestroyWindow(dialog->GetHWND());
    }
    EXPECT_TRUE(FetchThreadRegistry::Instance().WaitForAll(test::kPatience));
    // No connection at all reached the fake server.
    EXPECT_EQ(api_.ConnectionCount(), 0);
}

TEST_F(VersionUpdateDlgTest, APackageThatArrivesAfterTheDialogClosedIsDropped) {
    // The gate holds the reply until the test opens it, so the dialog can close while the download
    // is under way.
    FakeRoute held = FakeRoute::Reply(200, PackageBytes());
    held.gate = std::make_shared<fakes::ReplyGate>();
    api_.SetRoute(kPackagePath, held);
    VersionUpdateDlg* dialog = Open(ServedReply());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(CHeadlessDriver(dialog->GetPaintManager()).Click(L"btnInstall"));
    ASSERT_TRUE(win::PostMessage(dialog->GetHWND(), win::WM_CLOSE, 0, 0));
    ASSERT_TRUE(PumpUntil([] { return Dialog() == nullptr; }));
    // Closing an optional download hands over to sign-in.
    EXPECT_EQ(factory_.signinWindows, 1);
    held.gate->Open();

    // The released reply finishes on its fetch thread. Afterwards there is no package file, no
    // quit and no file manager call.
    ASSERT_TRUE(FetchThreadRegistry::Instance().WaitForAll(std::chrono::seconds(20)));
    loop_.Pump();
    EXPECT_FALSE(loop_.quitReceived());
    EXPECT_FALSE(FileExists(Utf8ToWide(PackageFile())));
    EXPECT_EQ(FileManagerArgs(), "");
}

}  // namespace

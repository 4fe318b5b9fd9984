/*
 * Drives the transcription dialog end to end on a headless UI. Each fixture test opens the dialog
 * through the window registry, works its controls with a headless driver, and pumps the UI
 * thread's loop until the job reaches a given state. A local transcription service, scripted per
 * test, answers the connections, so upload, commit, retry and failure paths can be forced. Modal
 * close boxes are answered by tasks posted to the dialog's window, which run inside the box's own
 * loop. SetUp installs configuration, skin, loop, a signed-in user and the factory, and TearDown
 * undoes them so the registry and history singletons carry nothing into the next test.
 */
#include "transcription/ZhuanxieDlg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/AllConfig.h"
#include "core/FileUtil.h"
#include "core/IMainDlg.h"
#include "core/IWindowFactory.h"
#include "core/StringUtil.h"
#include "core/WindowMessages.h"
#include "core/WindowRegistry.h"
#include "platform/dui/CComboUI.h"
#include "platform/dui/CHeadlessDriver.h"
#include "platform/dui/CProgressUI.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/FileDialog.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"
#include "tests/fakes/FakeTranscriptionService.h"
#include "tests/support/FocusWalk.h"
#include "tests/support/ProgramSkin.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/TempDir.h"
#include "tests/transcription/MediaFixtures.h"
#include "transcription/MediaDecoder.h"
#include "ui/SubtitleWnd.h"
#include "user/HistoryController.h"
#include "user/UserController.h"

namespace {

using DuiLib::CHeadlessDriver;
using DuiLib::CWindowWnd;
using fakes::FakeTranscriptionService;
using Handshake = FakeTranscriptionService::Handshake;
using Rule = FakeTranscriptionService::Rule;
namespace fs = std::filesystem;

// Both replies are of MsgType 1 with a text and its start and end times; only the second sets
// IsLast, and the first test expects the job to finish after it with both texts written.
const char kHello[] = "{\"MsgType\":1,\"IsLast\":0,\"Body\":{\"DataCtx\":\"hello\",\"StartTime\":0,\"EndTime\":100}}";
const char kWorld[] = "{\"MsgType\":1,\"IsLast\":1,\"Body\":{\"DataCtx\":\"world\",\"StartTime\":100,\"EndTime\":200}}";

// A service that takes every upload and transcribes every job as two lines.
FakeTranscriptionService::Script Working() {
    // Each Rule pairs an action number with the replies sent for it; only action 1 answers with
    // the two text lines, so a transcript made through this script reads hello, then world.
    return {Handshake::kAccept,
            {Rule{0, {"{\"Action\":0}"}}, Rule{3, {"{\"Action\":3}"}}, Rule{2, {"{\"Action\":2}"}},
             Rule{1, {kHello, kWorld}}}};
}

// A service that accepts connections and never answers: a task stays running.
FakeTranscriptionService::Script Silent() { return {Handshake::kStall, {}}; }

// The main window as the registry sees it, with what it was asked to do.
struct FakeMainDlg : IMainDlg {
    // What the registry reads as the main window's liveness; a test can clear it to make the
    // window look gone.
    bool IsLive() const override { return live; }
    bool IsMinimized() const override { return false; }
    void Restore() override {}
    void BringToFront() override {}
    // Counted rather than acted on, so tests can check that an exit or sign-out reaches the main
    // window exactly once.
    void PostClose() override { ++closes; }
    // Records the last page asked for; the first test expects 2 after the dialog's "look" button.
    void ShowPage(int shown) override { page = shown; }
    void SetSignOutFlag() override { signOut = true; }
    void SetQuitFlag() override { quit = true; }
    void ShowHideTrayTip() override {}

    bool live = true;
    // -1 until a page is shown; CreateMainDlg also writes it.
    int page = -1;
    int closes = 0;
    bool signOut = false;
    bool quit = false;
};

// Makes the real transcription dialog and stands in for the main window.
struct DialogFactory : IWindowFactory {
    void ShowVersionUpdateDlg(const VersionUpdateRes&, const WindowCreateOptions&) override {}
    void ShowSigninWnd(const WindowCreateOptions&) override {}
    // Only the main window and the transcription dialog are made here; every other window request
    // returns nothing.
    ISubtitleWnd* CreateSubtitleWnd(bool, const WindowCreateOptions&) override { return nullptr; }
    IRegistryWindow* CreateSubtitleDetailWnd(const TongchuanRecord&, const WindowCreateOptions&) override {
        return nullptr;
    }
    IZhuanxieDetailWnd* CreateZhuanxieDetailWnd(const ZhuanxieRecord&, const WindowCreateOptions&) override {
        return nullptr;
    }
    // Always hands back the same member, so the registry's main window is factory_.main for the
    // whole test and its recorded calls can be read afterwards.
    IMainDlg* CreateMainDlg(int page, const WindowCreateOptions&) override {
        main.page = page;
        return &main;
    }
    // The dialog is created with the registry's style and shown at once; Open then finds it by its
    // window class.
    IRegistryWindow* CreateZhuanxieDlg(const WindowCreateOptions& options) override {
        auto* dialog = new ZhuanxieDlg();
        if (dialog->Create(nullptr, L"", options.style, options.exStyle) == nullptr) return nullptr;
        dialog->ShowWindow(true);
        return dialog;
    }

    // Declared by value inside the factory so it lives as long as the fixture, outliving every
    // dialog that hands an exit on to it.
    FakeMainDlg main;
};

// A signed-in user's data folder, the configuration pointing the tasks at
// the fake service, the linked skin in English and the UI thread's loop.
class ZhuanxieDlgTest : public ::testing::Test {
protected:
    // g_allConfig is set before anything else runs, and ShowMainDlg comes last, after the factory
    // is installed, so the registry makes its main window through CreateMainDlg with page 0.
    void SetUp() override {
        config_ = std::make_unique<AllConfig>(dir_.File("config"));
        // The tasks are given a service key from this configuration; its value plays no part in
        // what the tests check.
        config_->service_key = "k3y9test0";
        g_allConfig = config_.get();
        ASSERT_TRUE(test::LoadProgramSkin());
        CWindowWnd::SetMessageLoop(&loop_);
        auto user = std::make_shared<User>();
        user->id = "77";
        ASSERT_TRUE(UserController::Instance().SetUser(user));
        // History and the quitting flag are process-wide, so they are cleared here in case an
        // earlier test left them set.
        HistoryController::Instance().ClearHistory();
        WindowRegistry::Instance().ClearQuitting();
        WindowRegistry::Instance().SetWindowFactory(&factory_);
        WindowRegistry::Instance().ShowMainDlg(0);
    }

    // The headless answer is cleared first and the factory detached next, so nothing torn down
    // below can open a file dialog or make a new window.
    void TearDown() override {
        FileDialog::SetHeadlessAnswer(nullptr);
        WindowRegistry::Instance().SetWindowFactory(nullptr);
        while (win::HWND hwnd = win::FindWindow(L"ZhuanxieDlgClass")) win::DestroyWindow(hwnd);
        // Pumped so the destroyed windows' messages run, including their folder clean-up and their
        // report to the registry.
        loop_.Pump();
        // The main window is not a real window, so its end is reported to the registry by hand.
        WindowRegistry::Instance().OnWindowDestroyed(&factory_.main);
        WindowRegistry::Instance().ClearQuitting();
        WindowRegistry::Instance().ClearClosingAll();
        HistoryController::Instance().ClearHistory();
        CWindowWnd::SetMessageLoop(nullptr);
        DuiLib::CResourceManager::GetInstance()->ResetLanguage();
        g_allConfig = nullptr;
    }

    // The CA file is written where SSL_CERT_FILE points (caFile_), so connections to this service
    // verify; the host is the service's own URL, which is why every replacement service must be
    // passed here again.
    void UseService(const FakeTranscriptionService& service) {
        service.WriteCaFile(dir_.File("ca.pem"));
        config_->nrt_host = service.Url("/nrt");
    }

    // Opened as the home page's card opens it, through the registry.
    ZhuanxieDlg* Open() {
        // The dialog is found by class name rather than by the registry's pointer, and the two are
        // checked to agree; the driver is rebuilt on every Open, so it always works the newest
        // dialog.
        WindowRegistry::Instance().ShowZhuanxieDlg();
        auto* dialog = static_cast<ZhuanxieDlg*>(CWindowWnd::FromHandle(win::FindWindow(L"ZhuanxieDlgClass")));
        EXPECT_NE(dialog, nullptr);
        EXPECT_EQ(WindowRegistry::Instance().GetZhuanxieDlg(), static_cast<IRegistryWindow*>(dialog));
        driver_ = std::make_unique<CHeadlessDriver>(dialog->GetPaintManager());
        return dialog;
    }

    // True while any transcription dialog window exists.
    static bool IsOpen() { return win::FindWindow(L"ZhuanxieDlgClass") != nullptr; }

    // A tone of the given length made by ffmpeg.
    std::string Media(const std::string& name, double seconds) {
        const std::string path = dir_.File(name);
        // A 440 Hz tone at a 16000 Hz sample rate, the rate the PCM size checks below divide by.
        EXPECT_TRUE(test::MakeMedia(test::SineInput(440, 16000, seconds), path));
        return path;
    }

    // The file the headless file dialog answers with.
    static void ChooseInDialog(const std::string& path) {
        // The path is captured by value, so the answer stays valid after the caller's string goes.
        FileDialog::SetHeadlessAnswer([path](const FileDialog&, std::wstring& chosen) {
            chosen = Utf8ToWide(path);
            return FileDialog::HeadlessReply::kChosen;
        });
    }

    bool WaitForState(ZhuanxieDlg* dialog, ZhuanxieDlg::JobState state) {
        // Gives up after 20 seconds and returns false, so an ASSERT on it fails instead of hanging
        // the run.
        return test::PumpUntil(loop_, [&] { return dialog->GetState() == state; }, std::chrono::seconds(20));
    }

    // Runs answer from inside the next modal box's loop, on the box's
    // driver; records whether a box was seen and its tip.
    void AnswerNextBox(const std::wstring& button) {
        // Posted before the pump that opens the box, so it runs from the box's modal loop; with no
        // box open it returns without touching the recorded fields, which is why tests clear
        // boxTip_ beforehand.
        win::PostTask(win::FindWindow(L"ZhuanxieDlgClass"), [this, button] {
            auto* box = CWindowWnd::FromHandle(win::FindWindow(L"MyMsgBoxDlgClass"));
            if (box == nullptr) return;
            CHeadlessDriver driver(static_cast<DuiLib::WindowImplBase*>(box)->GetPaintManager());
            boxTip_ = driver.GetText(L"lblTipInMsgbox");
            boxConfirm_ = driver.GetText(L"btnConfirmMsgbox");
            boxCancel_ = driver.GetText(L"btnCancelMsgbox");
            boxCancelShown_ = driver.IsVisible(L"btnCancelMsgbox");
            driver.Click(button);
        });
    }

    // Texts are looked up in the loaded language, so expectations follow the skin rather than
    // fixed wording.
    std::wstring Text(const wchar_t* id) const { return DuiLib::CResourceManager::GetInstance()->GetText(id); }
    bool Visible(const wchar_t* name) const { return driver_->IsVisible(name); }
    // Empty while lblErr is hidden, so a stale text in a hidden label does not count as a tip.
    std::wstring TipShown() const { return Visible(L"lblErr") ? driver_->GetText(L"lblErr") : std::wstring(); }
    std::wstring HistoryFolder() const { return HistoryController::GetHistoryDir(1); }

    DialogFactory factory_;
    test::TempDir dir_;
    // Declared after dir_ so the folder exists when the variables point into it; members are
    // destroyed in reverse, so the environment is restored before the folder is removed.
    test::ScopedEnv dataHome_{"XDG_DATA_HOME", dir_.path()};
    test::ScopedEnv caFile_{"SSL_CERT_FILE", dir_.File("ca.pem")};
    std::unique_ptr<AllConfig> config_;
    win::MessageLoop loop_;
    // Built by Open; tests that use Visible or driver_ must have opened a dialog first.
    std::unique_ptr<CHeadlessDriver> driver_;
    // Filled by AnswerNextBox from the last box seen.
    std::wstring boxTip_;
    std::wstring boxConfirm_;
    std::wstring boxCancel_;
    bool boxCancelShown_ = false;
};

// Static helpers, checked without a window or a loop.
TEST(ZhuanxieDlgHelpers, FileNamesExtensionsAndEstimates) {
    EXPECT_EQ(ZhuanxieDlg::FileNameOf(L"/home/a/talk.mp3"), L"talk.mp3");
    // Both slash and backslash end the folder part, and a bare name comes back unchanged.
    EXPECT_EQ(ZhuanxieDlg::FileNameOf(L"C:\\media\\talk.mp3"), L"talk.mp3");
    EXPECT_EQ(ZhuanxieDlg::FileNameOf(L"talk.mp3"), L"talk.mp3");

    struct Case {
        const wchar_t* path;
        bool accepted;
    } cases[] = {{L"/a/b.mp3", true},  {L"/a/b.MP3", true},  {L"/a/b.w4a", true},    {L"/a/b.m4a", true},
                 {L"/a/b.M4a", true},  {L"/a/b.mpeg", true}, {L"/a/b.flac", true},   {L"/a/b", false},
                 {L"/a/b.tar.mkv", true}, {L"/a/b.txt", false}, {L"/a/b.m4a.part", false}};
    // Only the last extension counts and case is ignored: "b.tar.mkv" is taken by its ".mkv",
    // "b.m4a.part" refused by its ".part", and a name with no extension is refused.
    for (const Case& c : cases) EXPECT_EQ(ZhuanxieDlg::IsAcceptedExtension(c.path), c.accepted) << c.path;

    // The estimate for 100 seconds is 15, for 7 it is 1 and for 0 it is 0.
    EXPECT_EQ(ZhuanxieDlg::EstimatedSeconds(100), 15);
    EXPECT_EQ(ZhuanxieDlg::EstimatedSeconds(0), 0);
    EXPECT_EQ(ZhuanxieDlg::EstimatedSeconds(7), 1);
}

// The whole job: the file dialog, decoding, upload, commit, transcription and
// the history record, with the panel in each state.
TEST_F(ZhuanxieDlgTest, AChosenFileIsDecodedUploadedTranscribedAndRecordedOnce) {
    FakeTranscriptionService service(Working());
    UseService(service);
    const std::string media = Media("a rather long interview name.wav", 2.0);
    ZhuanxieDlg* dialog = Open();
    EXPECT_TRUE(dialog->IsAcceptingFiles());
    EXPECT_FALSE(driver_->Find(L"btnCommit")->IsEnabled());

    ChooseInDialog(media);
    // The click opens the file dialog, which takes the preset answer, and the job starts at once;
    // decoding comes first, with the dialog already in kUploading.
    ASSERT_TRUE(driver_->Click(L"btnAddFile"));
    EXPECT_EQ(dialog->GetState(), ZhuanxieDlg::kUploading);
    EXPECT_FALSE(dialog->IsAcceptingFiles()) << "drops are taken only without a job";
    EXPECT_TRUE(Visible(L"conProcessing"));
    EXPECT_FALSE(Visible(L"conSelectFile"));
    EXPECT_EQ(driver_->GetText(L"lbItemTitle"), L"a rather long interview name.wav");
    // "a rather long interv" is the first 20 characters of the file name; the title is cut, the
    // item title is not.
    EXPECT_EQ(driver_->GetText(L"etZhuanxieName"), L"a rather long interv") << "cut to 20 characters";
    EXPECT_EQ(driver_->GetText(L"lbItemStatus"), Text(L"file_uploading"));
    const std::shared_ptr<ZhuanxieItem> job = dialog->GetCurrentJob();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->taskId.rfind("win_task_", 0), 0u);
    // Each job has its own folder under the history folder, named by its task id and ending in a
    // slash.
    EXPECT_EQ(job->folder, HistoryFolder() + Utf8ToWide(job->taskId) + L"/");
    EXPECT_EQ(job->duration, 2);
    EXPECT_EQ(job->durationText, L"00:00:02");

    ASSERT_TRUE(WaitForState(dialog, ZhuanxieDlg::kUploaded));
    EXPECT_FALSE(dialog->HasUploadTask());
    // 2 s × 16000 samples × 2 bytes = 64000 bytes, one channel of 16-bit samples.
    EXPECT_EQ(fs::file_size(WideToUtf8(job->pcmPath)), 2u * 16000u * 2u);
    EXPECT_TRUE(Visible(L"lbItemDesc"));
    EXPECT_EQ(driver_->GetText(L"lbItemDesc"), L"00:00:02");
    EXPECT_TRUE(Visible(L"btnDelFile"));
    EXPECT_FALSE(Visible(L"pgsItemProcess"));
    EXPECT_TRUE(driver_->Find(L"btnCommit")->IsEnabled());

    // An emptied title disables the commit at once; a typed one enables it.
    for (size_t i = 0; i < ZhuanxieDlg::kMaxTitleLength; ++i) ASSERT_TRUE(driver_->PressKey(L"etZhuanxieName", 0x08));
    ASSERT_EQ(driver_->GetText(L"etZhuanxieName"), L"");
    EXPECT_FALSE(driver_->Find(L"btnCommit")->IsEnabled());
    ASSERT_TRUE(driver_->Type(L"etZhuanxieName", L"Weekly meeting"));
    EXPECT_TRUE(driver_->Find(L"btnCommit")->IsEnabled());

    // Committing takes the typed title as the item's title and hides the title edit and the commit
    // button.
    ASSERT_TRUE(driver_->Click(L"btnCommit"));
    EXPECT_EQ(driver_->GetText(L"lbItemTitle"), L"Weekly meeting");
    EXPECT_FALSE(Visible(L"btnCommit"));
    EXPECT_FALSE(Visible(L"etZhuanxieName"));
    ASSERT_TRUE(WaitForState(dialog, ZhuanxieDlg::kDone));
    EXPECT_FALSE(dialog->HasZhuanxieTask());
    // kept marks the job whose folder the history now owns.
    EXPECT_TRUE(job->kept);
    EXPECT_TRUE(Visible(L"conSuccess"));
    EXPECT_TRUE(Visible(L"btnLook"));
    EXPECT_TRUE(Visible(L"btnAddNew"));
    EXPECT_FALSE(Visible(L"lbZhuanxieTime"));
    // The text file starts with the UTF-8 byte order mark and ends every line with CR LF.
    EXPECT_EQ(test::ReadWholeFile(WideToUtf8(job->txtPath)), "\xEF\xBB\xBFhello\r\nworld\r\n");
    ASSERT_TRUE(driver_->Click(L"btnLook"));
    EXPECT_EQ(factory_.main.page, 2) << "the main window shows the transcription history";

    // The record's unique name is the task id and its duration the job's whole seconds.
    const auto& records = HistoryController::Instance().zhuanxieRecords;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].unique_name, Utf8ToWide(job->taskId));
    EXPECT_EQ(records[0].title, L"Weekly meeting");
    EXPECT_EQ(records[0].duration, 2);

    // A late 100 % adds no second record.
    ASSERT_TRUE(win::PostMessage(dialog->GetHWND(), WM_ZHUANXIE_PROGRESS, 1, 100));
    loop_.Pump();
    EXPECT_EQ(HistoryController::Instance().zhuanxieRecords.size(), 1u);

    // A new job: the kept folder stays with the history when the dialog ends.
    ASSERT_TRUE(driver_->Click(L"btnAddNew"));
    EXPECT_EQ(dialog->GetState(), ZhuanxieDlg::kChooseFile);
    EXPECT_TRUE(dialog->IsAcceptingFiles());
    EXPECT_EQ(driver_->GetText(L"etZhuanxieName"), L"");
    EXPECT_FALSE(driver_->Find(L"btnCommit")->IsEnabled());
    const std::string folder = WideToUtf8(job->folder);
    // The folder belongs to the history record, so closing the dialog leaves it in place.
    win::DestroyWindow(dialog->GetHWND());
    loop_.Pump();
    EXPECT_TRUE(fs::exists(folder));
}

// With a file chosen, Tab goes through the job's and the title's controls
// without the window's own buttons, and every stop shows the focus: Submit,
// a button in the ring's blue, too.
TEST_F(ZhuanxieDlgTest, TabGoesThroughTheChosenJobAndEachStopShowsTheFocus) {
    FakeTranscriptionService service(Working());
    UseService(service);
    const std::string media = Media("talk.wav", 1.0);
    ZhuanxieDlg* dialog = Open();
    ChooseInDialog(media);
    ASSERT_TRUE(driver_->Click(L"btnAddFile"));
    ASSERT_TRUE(WaitForState(dialog, ZhuanxieDlg::kUploaded));
    // The walk follows Tab from the dialog's focus manager and records each control it stops on.
    const std::vector<test::FocusStop> stops = test::WalkTabOrder(dialog->GetPaintManager());
    EXPECT_EQ(test::NamesOf(stops), (std::vector<std::wstring>{L"btnDelFile", L"etZhuanxieName", L"btnCommit"}));
    test::ExpectEachStopShowsTheFocus(stops, {L"btnCommit"});
}

TEST_F(ZhuanxieDlgTest, FailedUploadAndTranscriptionOfferTheirRetry) {
    // The first connection is refused; the retries find a working service.
    auto service = std::make_unique<FakeTranscriptionService>(FakeTranscriptionService::Script{Handshake::kRefuse, {}});
    UseService(*service);
    const std::string media = Media("talk.wav", 1.0);
    ZhuanxieDlg* dialog = Open();
    // AddFile takes the path directly, skipping the file dialog.
    dialog->AddFile(Utf8ToWide(media));
    ASSERT_TRUE(WaitForState(dialog, ZhuanxieDlg::kUploadFailed));
    // The tip may hold more than the network text, so only containment is checked.
    EXPECT_EQ(TipShown().find(Text(L"network_err")) != std::wstring::npos, true);
    EXPECT_EQ(driver_->GetText(L"lbItemDesc"), Text(L"reupload_reason"));
    EXPECT_TRUE(Visible(L"btnReUpload"));
    EXPECT_FALSE(dialog->HasUploadTask());
    const std::string pcm = WideToUtf8(dialog->GetCurrentJob()->pcmPath);
    EXPECT_TRUE(fs::exists(pcm)) << "the decoded PCM stays for the retry";

    service = std::make_unique<FakeTranscriptionService>(Working());
    UseService(*service);
    // The retry goes straight back to kUploading with the PCM already decoded, and this time the
    // service accepts.
    ASSERT_TRUE(driver_->Click(L"btnReUpload"));
    EXPECT_EQ(dialog->GetState(), ZhuanxieDlg::kUploading);
    ASSERT_TRUE(WaitForState(dialog, ZhuanxieDlg::kUploaded));

    service = std::make_unique<FakeTranscriptionService>(FakeTranscriptionService::Script{Handshake::kRefuse, {}});
    UseService(*service);
    ASSERT_TRUE(driver_->Click(L"btnCommit"));
    // Committing against a refusing service fails the transcription and adds no history record.
    ASSERT_TRUE(WaitForState(dialog, ZhuanxieDlg::kTranscriptionFailed));
    EXPECT_EQ(driver_->GetText(L"lbItemDesc"), Text(L"network_err"));
    EXPECT_TRUE(Visible(L"btnReZhuanxie"));
    EXPECT_TRUE(HistoryController::Instance().zhuanxieRecords.empty());

    service = std::make_unique<FakeTranscriptionService>(Working());
    UseService(*service);
    ASSERT_TRUE(driver_->Click(L"btnReZhuanxie"));
    ASSERT_TRUE(WaitForState(dialog, ZhuanxieDlg::kDone));
    ASSERT_EQ(HistoryController::Instance().zhuanxieRecords.size(), 1u);
    // The title was never edited, so the record keeps the file name, which fits in 20 characters.
    EXPECT_EQ(HistoryController::Instance().zhuanxieRecords[0].title, L"talk.wav");
}

// A file cut off at its end still declares its whole length (26 s here) but
// holds about half of it: the panel, the time estimate, the job and the
// history record all go by the audio that decoded.
TEST_F(ZhuanxieDlgTest, ACutOffFileIsAsLongAsTheAudioItHolds) {
    FakeTranscriptionService service(Working());
    UseService(service);
    const std::string whole = dir_.File("whole.mp3");
    // 26 seconds at 44.1 kHz, encoded as 64 kbit/s MP3.
    std::vector<std::string> args = test::SineInput(440, 44100, 26.0);
    args.insert(args.end(), {"-c:a", "libmp3lame", "-b:a", "64k"});
    ASSERT_TRUE(test::MakeMedia(args, whole));
    const std::string cut = dir_.File("cut off.mp3");
    // Keeps 55 % of the bytes, so the header still gives 26 seconds while about 14 seconds of
    // audio remain.
    test::Truncate(whole, cut, 0.55);
    ASSERT_EQ(GetMediaDuration(Utf8ToWide(cut)), 26);

    ZhuanxieDlg* dialog = Open();
    dialog->AddFile(Utf8ToWide(cut));
    ASSERT_TRUE(WaitForState(dialog, ZhuanxieDlg::kUploaded));
    const std::shared_ptr<ZhuanxieItem> job = dialog->GetCurrentJob();
    // Seconds decoded = PCM bytes / (16000 samples × 2 bytes); the bounds 10 to 18 bracket the
    // roughly 14 s that 55 % of 26 s leaves.
    const double decoded = static_cast<double>(fs::file_size(WideToUtf8(job->pcmPath))) / (16000 * 2);
    ASSERT_GT(decoded, 10.0);
    ASSERT_LT(decoded, 18.0);
    EXPECT_NEAR(job->duration, decoded, 0.5);
    EXPECT_EQ(driver_->GetText(L"lbItemDesc"), FormatJobDuration(job->duration));

    ASSERT_TRUE(driver_->Click(L"btnCommit"));
    // The estimate is worked from the decoded duration, not the 26 seconds in the header.
    EXPECT_EQ(driver_->GetText(L"lbZhuanxieTime"),
              SubtitleWnd::FormatText(Text(L"zhuanxieNeedTime"),
                                      FormatDuration(ZhuanxieDlg::EstimatedSeconds(job->duration))));
    ASSERT_TRUE(WaitForState(dialog, ZhuanxieDlg::kDone));
    EXPECT_EQ(driver_->GetText(L"lbItemDesc"), FormatJobDuration(job->duration));
    const auto& records = HistoryController::Instance().zhuanxieRecords;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].duration, job->duration);
}

TEST_F(ZhuanxieDlgTest, UploadProgressOutsideTheRangeLeavesTheBarAndOnlyHundredFinishes) {
    // No service is set up; the messages sent below drive the state on their own.
    ZhuanxieDlg* dialog = Open();
    dialog->AddFile(Utf8ToWide(Media("talk.wav", 1.0)));
    // The decoder's own finish is left in the queue; the posts below stand
    // in for an upload task.
    auto* bar = static_cast<DuiLib::CProgressUI*>(driver_->Find(L"pgsItemProcess"));
    // SendMessage runs each value at once without pumping: 40 sets the bar, 101 and -1 are out of
    // range and leave it, and 99 sets it again, so the bar ends at 99 and the state is unchanged.
    for (win::LPARAM value : {40, 101, -1, 99}) {
        dialog->SendMessage(WM_UPLOAD_PROGRESS, 1, value);
    }
    EXPECT_EQ(bar->GetValue(), 99);
    EXPECT_EQ(dialog->GetState(), ZhuanxieDlg::kUploading);
    // Only exactly 100 finishes the upload.
    dialog->SendMessage(WM_UPLOAD_PROGRESS, 1, 100);
    EXPECT_EQ(dialog->GetState(), ZhuanxieDlg::kUploaded);
}

TEST_F(ZhuanxieDlgTest, FilesOverTwoGigabytesAreRefused) {
    const std::string exact = dir_.File("exact.wav");
    const std::string over = dir_.File("over.wav");
    test::WriteWholeFile(exact, "");
    test::WriteWholeFile(over, "");
    // resize_file makes the files that size without writing their data.
    fs::resize_file(exact, ZhuanxieDlg::kMaxFileSize);
    fs::resize_file(over, ZhuanxieDlg::kMaxFileSize + 1);
    ZhuanxieDlg* dialog = Open();

    // A file one byte over the limit is refused before any job or folder is made.
    dialog->AddFile(Utf8ToWide(over));
    EXPECT_EQ(dialog->GetState(), ZhuanxieDlg::kChooseFile);
    EXPECT_FALSE(dialog->GetCurrentJob());
    EXPECT_NE(TipShown().find(Text(L"zhuanxieFilesizeLimit")), std::wstring::npos);

    // Exactly 2 GiB is taken; being no media, its decoding fails and the
    // dialog goes back to the choice with the job's folder left to go.
    dialog->AddFile(Utf8ToWide(exact));
    EXPECT_EQ(dialog->GetState(), ZhuanxieDlg::kUploading);
    ASSERT_TRUE(WaitForState(dialog, ZhuanxieDlg::kChooseFile));
    EXPECT_NE(TipShown().find(Text(L"changeAudioFormatError")), std::wstring::npos);
    // The failed job stays current, so its folder can still be read here.
    const std::string folder = WideToUtf8(dialog->GetCurrentJob()->folder);
    EXPECT_TRUE(fs::exists(folder));
    win::DestroyWindow(dialog->GetHWND());
    loop_.Pump();
    EXPECT_FALSE(fs::exists(folder)) << "an unfinished job leaves no folder";
}

TEST_F(ZhuanxieDlgTest, AJobFolderThatCannotBeMadeShowsATipAndKeepsTheChoice) {
    // A file where the transcription history folder belongs.
    std::string history = WideToUtf8(HistoryFolder());
    // GetHistoryDir ends in a slash; removing it gives a path naming the folder itself, which a
    // plain file then takes over, so the job's folder cannot be made under it.
    history.pop_back();
    fs::remove_all(history);
    test::WriteWholeFile(history, "");
    ZhuanxieDlg* dialog = Open();
    dialog->AddFile(Utf8ToWide(Media("talk.wav", 1.0)));
    // The failure leaves the dialog on the choice, still accepting files and with no upload
    // started.
    EXPECT_EQ(dialog->GetState(), ZhuanxieDlg::kChooseFile);
    EXPECT_TRUE(dialog->IsAcceptingFiles());
    EXPECT_NE(TipShown().find(Text(L"saveFileError")), std::wstring::npos);
    EXPECT_FALSE(dialog->HasUploadTask());
}

// The chooser offers ".m4a" recordings (it matches without regard to case)
// and the tip names them; the language row shows the service's one language.
TEST_F(ZhuanxieDlgTest, TheChooserOffersM4aAndTheLanguageRowShowsEnglish) {
    ZhuanxieDlg* dialog = Open();
    std::vector<std::pair<std::wstring, std::wstring>> filters;
    // The answer cancels, so no job starts, but it first copies the filters the chooser was given.
    FileDialog::SetHeadlessAnswer([&filters](const FileDialog& chooser, std::wstring&) {
        filters = chooser.GetFilters();
        return FileDialog::HeadlessReply::kCancelled;
    });
    ASSERT_TRUE(driver_->Click(L"btnAddFile"));
    EXPECT_FALSE(dialog->GetCurrentJob());
    ASSERT_EQ(filters.size(), 1u);
    // Looking for ";*.m4a;" with its semicolons matches a whole pattern in the list, not part of a
    // longer one.
    EXPECT_NE(filters[0].second.find(L";*.m4a;"), std::wstring::npos) << WideToUtf8(filters[0].second);
    EXPECT_NE(filters[0].second.find(L";*.w4a;"), std::wstring::npos);
    EXPECT_NE(Text(L"zhuanxie_file_tip").find(L".m4a"), std::wstring::npos);
    EXPECT_NE(Text(L"zhuanxie_file_format_error_tip").find(L".m4a"), std::wstring::npos);

    // dynamic_cast confirms the control really is a combo before its items are read.
    auto* language = dynamic_cast<DuiLib::CComboUI*>(driver_->Find(L"cmbSrcCode"));
    ASSERT_NE(language, nullptr);
    ASSERT_EQ(language->GetCount(), 1);
    EXPECT_EQ(language->GetCurSel(), 0);
    EXPECT_EQ(language->GetText(), Text(L"en-US"));
    EXPECT_TRUE(Visible(L"cmbSrcCode"));
}

TEST_F(ZhuanxieDlgTest, DropsTakeTheFirstMediaFileAndIgnoreFoldersAndMissingPaths) {
    const std::string media = Media("talk.wav", 1.0);
    // Deeper than the 259 characters of the old drop buffer.
    const std::string deep = dir_.File(std::string(150, 'a') + "/" + std::string(150, 'b'));
    fs::create_directories(deep);
    const std::string capitals = deep + "/TALK.M4A";
    const std::string text = dir_.File("notes.txt");
    const std::string partial = dir_.File("talk.m4a.part");
    // All three hold one byte; only their names matter while a drop is being taken.
    for (const std::string& file : {capitals, text, partial}) test::WriteWholeFile(file, "x");
    ZhuanxieDlg* dialog = Open();

    // A folder and a missing file are passed over without a job and without a box.
    for (const std::string& ignored : {dir_.path(), dir_.File("gone.wav")}) {
        // DeliverDroppedFiles returns true while the dialog takes drops, whether or not a file is
        // used.
        ASSERT_TRUE(dialog->DeliverDroppedFiles({Utf8ToWide(ignored)}));
        loop_.Pump();
        EXPECT_FALSE(dialog->GetCurrentJob()) << ignored;
        EXPECT_EQ(win::FindWindow(L"MyMsgBoxDlgClass"), nullptr);
    }

    for (const std::string& refused : {text, partial}) {
        boxTip_.clear();
        ASSERT_TRUE(dialog->DeliverDroppedFiles({Utf8ToWide(refused)}));
        // Posted after the drop and before the pump, so it confirms the format box from inside its
        // loop; the box shows a single button.
        AnswerNextBox(L"btnConfirmMsgbox");
        loop_.Pump();
        EXPECT_EQ(boxTip_, Text(L"zhuanxie_file_format_error_tip")) << refused;
        EXPECT_FALSE(boxCancelShown_);
        EXPECT_FALSE(dialog->GetCurrentJob());
    }

    // A recorder's "TALK.M4A" is taken like any other media file, from
    // however deep a folder.
    ASSERT_TRUE(dialog->DeliverDroppedFiles({Utf8ToWide(capitals), Utf8ToWide(media)}));
    loop_.Pump();
    ASSERT_TRUE(dialog->GetCurrentJob());
    EXPECT_EQ(driver_->GetText(L"lbItemTitle"), L"TALK.M4A");
    EXPECT_EQ(win::FindWindow(L"MyMsgBoxDlgClass"), nullptr);
    // While a job is shown, drops are turned away and the call returns false.
    EXPECT_FALSE(dialog->DeliverDroppedFiles({Utf8ToWide(media)})) << "no drops while a job is shown";
}

TEST_F(ZhuanxieDlgTest, ClosingWhileDecodingAsksNothingAndLeavesNoFolder) {
    ZhuanxieDlg* dialog = Open();
    // 60 seconds so decoding is still running when the close arrives.
    dialog->AddFile(Utf8ToWide(Media("long.wav", 60.0)));
    const std::string folder = WideToUtf8(dialog->GetCurrentJob()->folder);
    ASSERT_TRUE(fs::exists(folder));
    dialog->PostClose();
    // Closing while decoding shows no box; the folder goes and the registry forgets the dialog.
    loop_.Pump();
    EXPECT_FALSE(IsOpen());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(WindowRegistry::Instance().GetZhuanxieDlg(), nullptr);
}

// A running upload asks before the window goes: "Stay" keeps it and cancels
// an exit under way, "Leave" stops the task and removes the job's folder.
TEST_F(ZhuanxieDlgTest, CloseBoxDuringAnUploadStaysOrLeaves) {
    // The silent service keeps the upload running, so the close box is asked.
    FakeTranscriptionService service(Silent());
    UseService(service);
    ZhuanxieDlg* dialog = Open();
    dialog->AddFile(Utf8ToWide(Media("talk.wav", 1.0)));
    // The upload task exists only after decoding has finished.
    ASSERT_TRUE(test::PumpUntil(loop_, [&] { return dialog->HasUploadTask(); }));
    const std::string folder = WideToUtf8(dialog->GetCurrentJob()->folder);

    // Quit starts an exit, which asks the dialog to close; the posted answer then chooses "Stay".
    WindowRegistry::Instance().Quit();
    ASSERT_TRUE(WindowRegistry::Instance().IsQuitting());
    AnswerNextBox(L"btnCancelMsgbox");
    loop_.Pump();
    EXPECT_EQ(boxTip_, Text(L"zhuanxieCloseTipUpload"));
    EXPECT_EQ(boxConfirm_, Text(L"zhuanxieCloseTipUploadConfirm"));
    EXPECT_EQ(boxCancel_, Text(L"zhuanxieCloseTipUploadCancel"));
    EXPECT_TRUE(IsOpen());
    EXPECT_FALSE(WindowRegistry::Instance().IsQuitting()) << "staying cancels the exit";

    // "Leave" during an exit closes the dialog and hands the exit on to
    // the main window.
    WindowRegistry::Instance().Quit();
    AnswerNextBox(L"btnConfirmMsgbox");
    loop_.Pump();
    EXPECT_FALSE(IsOpen());
    EXPECT_FALSE(fs::exists(folder));
    // The exit reaches the main window as its quit flag and a single close.
    EXPECT_TRUE(factory_.main.quit);
    EXPECT_EQ(factory_.main.closes, 1);
}

// A running transcription asks with its own texts; "Cancel" keeps the window
// while a sign-out stays under way, and "Leave" later hands it on.
TEST_F(ZhuanxieDlgTest, CloseBoxDuringATranscriptionKeepsASignOutGoing) {
    FakeTranscriptionService service(Silent());
    UseService(service);
    ZhuanxieDlg* dialog = Open();
    dialog->AddFile(Utf8ToWide(Media("talk.wav", 1.0)));
    ASSERT_TRUE(test::PumpUntil(loop_, [&] { return dialog->HasUploadTask(); }));
    // A direct 100 marks the upload finished even though the silent service never answers, which
    // enables commit.
    dialog->SendMessage(WM_UPLOAD_PROGRESS, 1, 100);
    ASSERT_TRUE(driver_->Click(L"btnCommit"));
    ASSERT_TRUE(dialog->HasZhuanxieTask());
    const std::string folder = WideToUtf8(dialog->GetCurrentJob()->folder);

    // CloseAll is the sign-out path; after "Cancel" it stays under way and the main window is not
    // closed.
    WindowRegistry::Instance().CloseAll();
    AnswerNextBox(L"btnCancelMsgbox");
    loop_.Pump();
    EXPECT_EQ(boxTip_, Text(L"zhuanxieCloseTipZhuanxie"));
    EXPECT_EQ(boxConfirm_, Text(L"zhuanxieCloseTipZhuanxieConfirm"));
    EXPECT_EQ(boxCancel_, Text(L"zhuanxieCloseTipZhuanxieCancel"));
    EXPECT_TRUE(IsOpen());
    EXPECT_TRUE(WindowRegistry::Instance().IsClosingAll());
    EXPECT_EQ(factory_.main.closes, 0);

    // A second close asks again; confirming it hands the sign-out, not a quit, on to the main
    // window.
    dialog->PostClose();
    AnswerNextBox(L"btnConfirmMsgbox");
    loop_.Pump();
    EXPECT_FALSE(IsOpen());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(factory_.main.signOut);
    EXPECT_FALSE(factory_.main.quit);
    EXPECT_EQ(factory_.main.closes, 1);
}

// A termination signal means leave: with an upload or a transcription
// running, the exit asks nothing (or ends the question already open), stops
// the task, removes the unfinished job and hands the exit on.
TEST_F(ZhuanxieDlgTest, TerminationLeavesARunningJobWithoutAsking) {
    struct Case {
        const char* name;
        bool transcribing;
        bool questionOpen;
    } cases[] = {{"upload", false, false},
                 {"transcription", true, false},
                 {"upload, question open", false, true},
                 {"transcription, question open", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxTip_.clear();
        // Each case starts with a fresh main-window record and no exit under way, since the case
        // before ended in one.
        factory_.main = FakeMainDlg();
        WindowRegistry::Instance().ClearQuitting();
        // Made inside the loop, so every case gets its own service, stopped at the end of the
        // case.
        FakeTranscriptionService service(Silent());
        UseService(service);
        ZhuanxieDlg* dialog = Open();
        dialog->AddFile(Utf8ToWide(Media("talk.wav", 1.0)));
        ASSERT_TRUE(test::PumpUntil(loop_, [&] { return dialog->HasUploadTask(); }));
        if (c.transcribing) {
            dialog->SendMessage(WM_UPLOAD_PROGRESS, 1, 100);
            ASSERT_TRUE(driver_->Click(L"btnCommit"));
            ASSERT_TRUE(dialog->HasZhuanxieTask());
        }
        const std::string folder = WideToUtf8(dialog->GetCurrentJob()->folder);

        if (c.questionOpen) {
            // The tray's "Exit" opened the question; the signal comes while
            // it waits for an answer.
            WindowRegistry::Instance().Quit();
            // Runs from inside the open box's loop: it notes that the box is shown, then
            // terminates while the question waits.
            win::PostTask(win::FindWindow(L"ZhuanxieDlgClass"), [this] {
                boxTip_ = win::FindWindow(L"MyMsgBoxDlgClass") != nullptr ? L"shown" : L"";
                WindowRegistry::Instance().Terminate();
            });
        } else {
            WindowRegistry::Instance().Terminate();
            AnswerNextBox(L"btnCancelMsgbox");  // "Stay", should a question come
        }
        loop_.Pump();
        // In the cases without a question the posted answer finds no box and boxTip_ stays empty,
        // showing nothing was asked.
        EXPECT_EQ(boxTip_, c.questionOpen ? L"shown" : L"");
        EXPECT_FALSE(IsOpen());
        EXPECT_EQ(win::FindWindow(L"MyMsgBoxDlgClass"), nullptr);
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_TRUE(factory_.main.quit);
        EXPECT_EQ(factory_.main.closes, 1);
        // Cleared so the next case's Quit or Terminate starts from no exit under way.
        WindowRegistry::Instance().ClearQuitting();
    }
}

}  // namespace

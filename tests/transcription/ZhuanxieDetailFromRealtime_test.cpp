// The record a real-time session leaves when it ends at the transcript
// limits, opened in the transcript window: the link keeps the very limits
// the window opens, so such a record shows whole.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/AllConfig.h"
#include "core/StringUtil.h"
#include "platform/dui/CHeadlessDriver.h"
#include "platform/dui/CResourceManager.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"
#include "speech/TranscriptLimits.h"
#include "speech/VoiceTranslateSinkWebsocket.h"
#include "tests/fakes/FakeTranscriptionService.h"
#include "tests/support/Patience.h"
#include "tests/support/ProgramSkin.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/TempDir.h"
#include "transcription/ZhuanxieDetailWnd.h"
#include "user/HistoryController.h"
#include "user/UserController.h"

namespace {

using fakes::FakeTranscriptionService;

class ZhuanxieDetailFromRealtimeTest : public ::testing::Test {
protected:
    ZhuanxieDetailFromRealtimeTest() {
        // No sound device: SDL writes what it plays into a file of the test.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", dir_.File("sdl-out.raw").c_str(), 1);
        config_ = std::make_unique<AllConfig>(dir_.File("config"));
        g_allConfig = config_.get();
        auto user = std::make_shared<User>();
        user->id = "u1";
        EXPECT_TRUE(UserController::Instance().SetUser(user));
        HistoryController::Instance().ClearHistory();
        EXPECT_TRUE(test::LoadProgramSkin());
        DuiLib::CWindowWnd::SetMessageLoop(&loop_);
    }

    ~ZhuanxieDetailFromRealtimeTest() override {
        if (hwnd_ != nullptr && win::IsWindow(hwnd_)) win::DestroyWindow(hwnd_);
        loop_.Pump();
        HistoryController::Instance().ClearHistory();
        g_allConfig = nullptr;
        DuiLib::CWindowWnd::SetMessageLoop(nullptr);
        DuiLib::CResourceManager::GetInstance()->ResetLanguage();
    }

    // A session against a service that sends `count` final sentences of
    // `chars` characters at once, stopped once it ended at the limits; its
    // record goes to the history as the subtitle window adds it.
    void SessionAtTheLimits(int count, size_t chars, ZhuanxieRecord& record) {
        const std::string text(chars, 'w');
        FakeTranscriptionService::Rule flood;
        flood.action = 0;
        flood.streamedCount = count;
        flood.streamed = [text](int n) {
            return "{\"Body\":{\"DataCtx\":\"" + std::to_string(n) + text + "\",\"StartTime\":" + std::to_string(n) +
                   ",\"EndTime\":" + std::to_string(n + 1) + "},\"IsLast\":1}";
        };
        FakeTranscriptionService service({FakeTranscriptionService::Handshake::kAccept, {flood}});
        service.WriteCaFile(dir_.File("ca.pem"));
        config_->rt_host = service.Url("/rt");
        VoiceTranslateSinkWebsocket link(nullptr);
        ASSERT_EQ(link.Start(), 0);
        // Longer than usual: each of 200,000 lines goes through the link's
        // parse and both files, in a sanitizer build too.
        const bool ended = test::PumpUntil(loop_, [&] { return link.EndedAtTranscriptLimits(); }, 3 * test::kPatience);
        link.Stop(true);
        ASSERT_TRUE(ended);
        int duration = 0;
        ASSERT_TRUE(link.TakeZhuanxieRecord(record.unique_name, record.title, duration));
        record.duration = duration;
        HistoryController::Instance().AddZhuanxieRecord(record.unique_name, record.title, duration);
    }

    std::string JobFile(const ZhuanxieRecord& record, const char* name) const {
        return WideToUtf8(HistoryController::GetHistoryDir(HistoryController::kZhuanxie) + record.unique_name) + "/" +
               name;
    }

    void Open(const ZhuanxieRecord& record) {
        wnd_ = new ZhuanxieDetailWnd(record);
        hwnd_ = wnd_->Create(nullptr, L"", DuiLib::WS_VISIBLE, 0);
        ASSERT_NE(hwnd_, nullptr);
        driver_ = std::make_unique<DuiLib::CHeadlessDriver>(wnd_->GetPaintManager());
        loop_.Pump();
    }

    test::TempDir dir_;
    test::ScopedEnv dataHome_{"XDG_DATA_HOME", dir_.path()};
    test::ScopedEnv caFile_{"SSL_CERT_FILE", dir_.File("ca.pem")};
    std::unique_ptr<AllConfig> config_;
    win::MessageLoop loop_;
    ZhuanxieDetailWnd* wnd_ = nullptr;
    win::HWND hwnd_ = nullptr;
    std::unique_ptr<DuiLib::CHeadlessDriver> driver_;
};

TEST_F(ZhuanxieDetailFromRealtimeTest, ARecordEndedAtEitherLimitOpensWhole) {
    struct Case {
        const char* name;
        int sent;
        size_t chars;
        size_t lines;          // what the record holds at least
        uintmax_t leastBytes;  // and its files at least
    };
    const TranscriptLimits limits;
    const Case cases[] = {
        {"200,000 short lines", 200100, 4, limits.maxLines, 0},
        // Within two lines of the 16 MiB: a line takes its text twice.
        {"16 MiB of long lines", 2000, 9000, 900, limits.maxBytes - 4 * 9100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZhuanxieRecord record;
        ASSERT_NO_FATAL_FAILURE(SessionAtTheLimits(c.sent, c.chars, record));
        const uintmax_t bytes =
            std::filesystem::file_size(JobFile(record, "0.srt")) + std::filesystem::file_size(JobFile(record, "0.txt"));
        EXPECT_LE(bytes, limits.maxBytes);
        EXPECT_GE(bytes, c.leastBytes);
        Open(record);
        EXPECT_FALSE(driver_->IsVisible(L"lblTooLarge"));
        EXPECT_GE(static_cast<size_t>(wnd_->GetItemCount()), c.lines);
        EXPECT_LE(static_cast<size_t>(wnd_->GetItemCount()), limits.maxLines);
        win::DestroyWindow(hwnd_);
        hwnd_ = nullptr;
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/dui/CHeadlessDriver.h"
#include "platform/dui/CListUI.h"
#include "tests/support/HistoryFiles.h"
#include "tests/ui/ListRowClick.h"
#include "tests/ui/WindowFlowFixture.h"
#include "transcription/CZhuanxieDetailItemUI.h"
#include "transcription/ZhuanxieDetailWnd.h"

namespace uiflow {
namespace {

// Opens the real transcript window for the records the history tab opens.
struct TranscriptWindowFactory : TestWindowFactory {
    IZhuanxieDetailWnd* CreateZhuanxieDetailWnd(const ZhuanxieRecord& record,
                                                const WindowCreateOptions& options) override {
        auto* window = new ZhuanxieDetailWnd(record);
        window->Create(nullptr, L"", options.style, options.exStyle);
        window->ShowWindow(true);
        return window;
    }
};

// The transcription list of the main window and the transcript window it
// opens, with two jobs on disk: "job0" above "job1".
class ZhuanxieDetailFromHistoryTest : public WindowFlowFixture {
protected:
    void SetUp() override {
        WindowFlowFixture::SetUp();
        WindowRegistry::Instance().SetWindowFactory(&transcripts_);
        auto user = std::make_shared<User>();
        user->id = "10001";
        ASSERT_TRUE(UserController::Instance().SetUser(user));
        test::WriteHistoryFiles(WideToUtf8(UserController::Instance().GetUserDataPath()), 0, 2);
        for (const char* job : {"job0", "job1"}) {
            const std::string folder = WideToUtf8(HistoryController::GetHistoryDir(HistoryController::kZhuanxie)) + job;
            std::filesystem::create_directories(folder);
            test::WriteWholeFile(folder + "/0.srt", std::string("1\n00:00:00,000 -->00:00:01,000\ntext of ") + job +
                                                        "\n\n");
        }
    }

    void TearDown() override {
        if (win::HWND hwnd = win::FindWindow(L"ZhuanxieDetailWndClass")) win::DestroyWindow(hwnd);
        WindowFlowFixture::TearDown();
    }

    static ZhuanxieDetailWnd* Transcript() {
        return static_cast<ZhuanxieDetailWnd*>(
            DuiLib::CWindowWnd::FromHandle(win::FindWindow(L"ZhuanxieDetailWndClass")));
    }

    bool ClickOpen(CMainDlg* main, int row) {
        auto* list = static_cast<DuiLib::CListUI*>(main->FindControl(L"listZhuanxieHistory"));
        return ClickInRow(main->GetPaintManager(), list->GetItemAt(row), L"btnLook");
    }

    TranscriptWindowFactory transcripts_;
};

// The save of the record shown moves it to the top of the list, which
// rewrites the rows above it, the clicked one among them: the record asked
// for opens, not the one that now fills its row.
TEST_F(ZhuanxieDetailFromHistoryTest, OpeningARecordAboveTheEditedOneAfterARefusedSaveOpensIt) {
    WindowRegistry::Instance().ShowMainDlg(2);
    CMainDlg* main = FindMainDlg();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(ClickOpen(main, 1));
    ZhuanxieDetailWnd* transcript = Transcript();
    ASSERT_NE(transcript, nullptr);
    ASSERT_EQ(L"job1", transcript->GetRecord().unique_name);

    DuiLib::CHeadlessDriver driver(transcript->GetPaintManager());
    ASSERT_TRUE(driver.Click(L"btnEdit"));
    ASSERT_TRUE(driver.Type(L"etContent", L" edited"));
    transcript->GetPaintManager().FindControl(L"etTitle")->SetText(L"");
    ASSERT_TRUE(driver.Click(L"btnSave"));
    ASSERT_TRUE(transcript->IsEditMode()) << "refused for the blank title";
    ASSERT_TRUE(driver.Type(L"etTitle", L"Minutes"));

    ASSERT_TRUE(ClickOpen(main, 0));
    loop_.Pump();
    EXPECT_EQ(L"job0", transcript->GetRecord().unique_name);
    EXPECT_EQ(L"job title 0", transcript->GetPaintManager().FindControl(L"etTitle")->GetText());
    ASSERT_EQ(1, transcript->GetItemCount());
    EXPECT_EQ(L"text of job0", transcript->GetItem(0)->GetText());
    // The edited record was saved under its new title and leads the list.
    const auto& records = HistoryController::Instance().zhuanxieRecords;
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(L"job1", records[0].unique_name);
    EXPECT_EQ(L"Minutes", records[0].title);
}

}  // namespace
}  // namespace uiflow

/*
 * Tests for the QR sign-in panel, run against a fake web API that answers one path handing out a
 * code and its image and another path checking whether the code was confirmed. The fixture points
 * TMPDIR at a fresh folder, sets both routes and starts the sign-in window before each test. Each
 * test shows the panel through the hidden QR button, then moves the fake clock and pumps the loop
 * to drive the panel's poll timer and its replies. The recorded requests on the check path prove
 * when a check went out and which code it carried.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "core/FileUtil.h"
#include "tests/ui/SigninPanelsFixture.h"
#include "ui/QrLoginLayout.h"

namespace uiflow {
namespace {

using namespace std::chrono_literals;
using fakes::FakeRoute;

const char kGetPath[] = "/user/getQrCode";
const char kCheckPath[] = "/user/checkVerify";
// Two images as the server sends them: PNG files in base64.
const char kImage1[] = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAAAAABX3VL4AAAADElEQVR4nGNg+A+EAAYAAf+T0eSJAAAAAElFTkSuQmCC";
const char kImage2[] = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGNgAAAAAgABSK+kcQAAAABJRU5ErkJggg==";

// The token comes back as the qrCode query parameter of each check: "qr-1" is sent as
// qrCode=qr%2D1, with its hyphen percent-encoded. Token and image are spliced into the JSON as
// they are, so neither may hold a quote.
FakeRoute QrCode(const std::string& token, const char* image) {
    return FakeRoute::Success(R"({"code":")" + token + R"(","qrCodeStr":")" + image + R"("})");
}

// What the server answers while nobody has confirmed the code.
FakeRoute NotConfirmed(std::chrono::milliseconds delay = 0ms) {
    // The status is 200, but success is false, so the panel reads it as "not yet" and goes on
    // polling; a delay holds the reply back so that a test can act while a check is still out.
    FakeRoute route = FakeRoute::Reply(200, R"({"success":false,"code":409,"desc":"waiting"})");
    route.delay = delay;
    return route;
}

class QrLoginLayoutTest : public SigninPanelsFixture {
protected:
    void SetUp() override {
        SigninPanelsFixture::SetUp();
        // The trailing slash makes the folder itself be created; it must exist before StartUp,
        // since TMPDIR points there for the image files.
        ASSERT_EQ(1, CreateDirectories(Utf8ToWide(tempFolder_ + "/").c_str()));
        // Both routes are set before StartUp, so the panel's very first requests already find an
        // answer.
        Route(kGetPath, QrCode("qr-1", kImage1));
        Route(kCheckPath, NotConfirmed());
        window_ = StartUp();
        ASSERT_NE(window_, nullptr);
    }

    // Tests call this again in the middle of a run to change what the next request on that path
    // gets; the prefix is added here, so callers pass the bare path.
    void Route(const char* path, FakeRoute route) {
        api_.SetRoute(fakes::FakeWebApi::kApiPrefix + std::string(path), std::move(route));
    }
    QrLoginLayout* Panel() { return window_->GetQrLoginLayout(); }

    // The QR button, which the skin keeps hidden, is the one way in.
    bool ShowQrPanel() {
        // Click goes through only for a visible control, so the hidden button is shown first.
        Control(L"btnQr")->SetVisible(true);
        return Driver().Click(L"btnQr");
    }
    // Shows the panel and waits until its code is polled.
    bool ShowQrPanelAndWaitForTheCode() { return ShowQrPanel() && PumpUntil([this] { return Panel()->IsPolling(); }); }

    // Lets the poll timer fire and waits for the check it sends; true when
    // exactly one more check went out.
    bool PollOnce() {
        // The count is taken before the timer fires; requiring exactly one new check catches a
        // second timer or a check sent while another is still out.
        const size_t before = RequestsOn(kCheckPath).size();
        Advance(std::chrono::milliseconds(QrLoginLayout::kPollMs));
        return PumpUntil([&] { return RequestsOn(kCheckPath).size() > before; }) &&
               RequestsOn(kCheckPath).size() == before + 1;
    }
    // Requires at least one recorded check, or back() has nothing to read.
    std::string LastCheckTarget() { return RequestsOn(kCheckPath).back().target; }

    // tempFolder_ is declared before temp_, so the path already exists when temp_ sets TMPDIR from
    // it; swapping the two declarations would hand an empty string to the environment.
    std::string tempFolder_ = dir_.File("tmp");
    test::ScopedEnv temp_{"TMPDIR", tempFolder_};
};

TEST_F(QrLoginLayoutTest, ShowingThePanelAsksForACodeShowsItsImageAndPollsWhileNobodyConfirms) {
    ASSERT_TRUE(ShowQrPanel());
    EXPECT_TRUE(Visible(L"verQr"));
    EXPECT_FALSE(Visible(L"verSignin"));
    EXPECT_TRUE(Visible(L"btnBack"));
    EXPECT_FALSE(Visible(L"btnQr"));
    ASSERT_TRUE(PumpUntil([this] { return Panel()->IsPolling(); }));
    EXPECT_EQ(1u, RequestsOn(kGetPath).size());

    // The image is the server's bytes, in a fresh file of the temporary
    // folder that only the user can read.
    const std::wstring image = Panel()->ImageFile();
    // The image goes into a fresh "qrcode"-numbered file in the temporary folder, not into a name
    // the panel picks itself.
    EXPECT_EQ(Utf8ToWide(tempFolder_ + "/qrcode2"), image);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(image, bytes));
    EXPECT_EQ(Base64Decode(kImage1), bytes);
    // Exactly owner read and write: a group or other bit makes this fail.
    EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
              std::filesystem::status(WideToUtf8(image)).permissions());
    EXPECT_EQ(image, Control(L"conQr")->GetBkImage());
    EXPECT_TRUE(Enabled(L"btnRefreshQr"));

    // Short of one poll interval no check is sent yet; PollOnce then supplies the rest of the
    // interval.
    Advance(1999ms);
    SettleReplies();
    EXPECT_TRUE(RequestsOn(kCheckPath).empty());
    ASSERT_TRUE(PollOnce());
    EXPECT_EQ("/svox/user/checkVerify?qrCode=qr%2D1", LastCheckTarget());
    // One check at a time: no timer while it is out.
    SettleReplies();
    EXPECT_TRUE(Panel()->IsPolling());
    ASSERT_TRUE(PollOnce());
    SettleReplies();
    EXPECT_TRUE(Panel()->IsPolling());
    EXPECT_FALSE(ToastShown());
    EXPECT_TRUE(Visible(L"verQr"));
}

TEST_F(QrLoginLayoutTest, ConfirmationSignsInWithTheEmailAsNameAndRemembersNoPassword) {
    // auto_signin is on, yet a QR sign-in must still write no account file and keep no password.
    config_->auto_signin = true;
    Route(kCheckPath, FakeRoute::Success(R"({"id":"30003","email":"qr@example.com","avatar":"","nickname":""})"));
    ASSERT_TRUE(ShowQrPanelAndWaitForTheCode());
    const std::wstring image = Panel()->ImageFile();
    ASSERT_TRUE(PollOnce());
    // Success is both the main dialog opening and the sign-in window closing.
    ASSERT_TRUE(PumpUntil([] { return FindMainDlg() != nullptr && FindSigninWnd() == nullptr; }));

    const auto user = UserController::Instance().GetUser();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ("30003", user->id);
    EXPECT_EQ(L"qr@example.com", user->GetDisplayName());
    EXPECT_TRUE(user->password.empty());
    EXPECT_EQ(L"qr@example.com", FindMainDlg()->FindControl(L"btnNameTitle")->GetText());
    EXPECT_FALSE(FileExists(Utf8ToWide(AccountFile())));
    // The image file went with the window.
    EXPECT_FALSE(FileExists(image));
}

TEST_F(QrLoginLayoutTest, LeavingThePanelStopsThePollAlsoWithACheckOutAndComingBackPollsANewCode) {
    // Each code request gets the next token, qr-1, qr-2 and so on, so a test can tell which
    // showing a check belongs to.
    std::atomic<int> codes{0};
    api_.SetHandler(fakes::FakeWebApi::kApiPrefix + std::string(kGetPath), [&codes](const fakes::RecordedRequest&) {
        return QrCode("qr-" + std::to_string(++codes), kImage1);
    });
    // A 300 ms reply leaves the first check still out when Back is clicked.
    Route(kCheckPath, NotConfirmed(300ms));
    ASSERT_TRUE(ShowQrPanelAndWaitForTheCode());

    // Back while the first check waits for its slow reply.
    ASSERT_TRUE(PollOnce());
    ASSERT_TRUE(Driver().Click(L"btnBack"));
    EXPECT_TRUE(Visible(L"verSignin"));
    EXPECT_FALSE(Visible(L"verQr"));
    SettleReplies();
    EXPECT_FALSE(Panel()->IsPolling());
    Advance(10s);
    SettleReplies();
    // Ten seconds is several poll intervals; one check means the late reply did not restart the
    // timer.
    EXPECT_EQ(1u, RequestsOn(kCheckPath).size());

    // Back again: a new code, polled in its turn.
    ASSERT_TRUE(ShowQrPanelAndWaitForTheCode());
    EXPECT_EQ(2, codes.load());
    ASSERT_TRUE(PollOnce());
    EXPECT_EQ("/svox/user/checkVerify?qrCode=qr%2D2", LastCheckTarget());
    SettleReplies();
    ASSERT_TRUE(Panel()->IsPolling());

    // Back while the timer runs.
    ASSERT_TRUE(Driver().Click(L"btnBack"));
    EXPECT_FALSE(Panel()->IsPolling());
    Advance(10s);
    SettleReplies();
    // Two checks in all: one from each showing, none after the second Back.
    EXPECT_EQ(2u, RequestsOn(kCheckPath).size());
}

TEST_F(QrLoginLayoutTest, RefreshReplacesTheImageAndTheCodeWhileThePollGoesOn) {
    ASSERT_TRUE(ShowQrPanelAndWaitForTheCode());
    const std::wstring first = Panel()->ImageFile();
    Route(kGetPath, QrCode("qr-9", kImage2));
    ASSERT_TRUE(Driver().Click(L"btnRefreshQr"));
    // The button stays disabled while a code request is out, so refreshes cannot stack; its
    // re-enabling marks the end of the reply's handling.
    EXPECT_FALSE(Enabled(L"btnRefreshQr"));
    ASSERT_TRUE(PumpUntil([this] { return Enabled(L"btnRefreshQr"); }));

    const std::wstring second = Panel()->ImageFile();
    EXPECT_NE(first, second);
    EXPECT_EQ(second, Control(L"conQr")->GetBkImage());
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(second, bytes));
    EXPECT_EQ(Base64Decode(kImage2), bytes);
    // Only the image on show is kept.
    EXPECT_FALSE(FileExists(first));
    EXPECT_TRUE(Panel()->IsPolling());
    ASSERT_TRUE(PollOnce());
    EXPECT_EQ("/svox/user/checkVerify?qrCode=qr%2D9", LastCheckTarget());
}

TEST_F(QrLoginLayoutTest, FailedCodeRequestKeepsTheShownCodeAndTellsWhy) {
    const struct {
        const char* what;
        FakeRoute route;
        std::wstring toast;
    } cases[] = {
        {"refused", FakeRoute::Failure(2054), L"Account is invalid~"},
        {"gateway page", FakeRoute::HtmlPage(502), L"Unknown error ： 502"},
        {"not JSON", FakeRoute::Reply(200, "<html></html>"), L"Network error"},
    };
    ASSERT_TRUE(ShowQrPanelAndWaitForTheCode());
    const std::wstring image = Panel()->ImageFile();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The route is replaced for each case, and the toast is hidden first so that ToastSays
        // sees only this case's message.
        Route(kGetPath, c.route);
        HideToast();
        ASSERT_TRUE(Driver().Click(L"btnRefreshQr"));
        ASSERT_TRUE(PumpUntil([this] { return Enabled(L"btnRefreshQr"); }));
        EXPECT_TRUE(ToastSays(c.toast, false));
        EXPECT_EQ(image, Panel()->ImageFile());
        EXPECT_EQ(image, Control(L"conQr")->GetBkImage());
        EXPECT_TRUE(FileExists(image));
    }
    // The poll still carries the first token after all three failures.
    ASSERT_TRUE(PollOnce());
    EXPECT_EQ("/svox/user/checkVerify?qrCode=qr%2D1", LastCheckTarget());
}

TEST_F(QrLoginLayoutTest, FailedChecksShowTheirToastAndThePollGoesOn) {
    const struct {
        const char* what;
        FakeRoute route;
        std::wstring toast;
    } cases[] = {
        {"expired code", FakeRoute::Failure(2054), L"Account is invalid~"},
        {"gateway page", FakeRoute::HtmlPage(500), L"Unknown error ： 500"},
    };
    ASSERT_TRUE(ShowQrPanelAndWaitForTheCode());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Route(kCheckPath, c.route);
        HideToast();
        // A failed check still counts as exactly one check, and polling must resume after it.
        ASSERT_TRUE(PollOnce());
        SettleReplies();
        EXPECT_TRUE(ToastSays(c.toast, false));
        EXPECT_TRUE(Panel()->IsPolling());
    }
    EXPECT_EQ(FindMainDlg(), nullptr);
}

TEST_F(QrLoginLayoutTest, ImageFileThatCannotBeMadeLeavesTheCodeAsItWas) {
    ASSERT_TRUE(ShowQrPanelAndWaitForTheCode());
    const std::wstring image = Panel()->ImageFile();
    // Every name the temporary folder could give is taken.
    for (int n = 3; n <= 9999; ++n) test::WriteWholeFile(tempFolder_ + "/qrcode" + std::to_string(n), "");
    Route(kGetPath, QrCode("qr-2", kImage2));
    ASSERT_TRUE(Driver().Click(L"btnRefreshQr"));
    ASSERT_TRUE(PumpUntil([this] { return Enabled(L"btnRefreshQr"); }));
    EXPECT_EQ(image, Panel()->ImageFile());
    EXPECT_EQ(image, Control(L"conQr")->GetBkImage());
    ASSERT_TRUE(PollOnce());
    EXPECT_EQ("/svox/user/checkVerify?qrCode=qr%2D1", LastCheckTarget());
}

}  // namespace
}  // namespace uiflow

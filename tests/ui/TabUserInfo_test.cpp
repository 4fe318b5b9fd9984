/*
 * Drives the account page of the main window through clicks, keys, posted window messages and a
 * fake web API, then checks what the page shows. Each test opens the page with OpenAccountPage,
 * which signs in through the form, then acts through the headless driver or the paint manager and
 * pumps the loop until the asynchronous reply has landed. Covered are the in-place nickname edit,
 * the sign-out message box, the avatar overlay and focus ring, the file dialog and the avatar
 * upload. The file dialog is answered by a hook set in ChooseInDialog and cleared again in
 * TearDown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/WindowMessages.h"
#include "platform/dui/CGifAnimUI.h"
#include "platform/dui/FileDialog.h"
#include "tests/support/FocusWalk.h"
#include "tests/ui/TabUserInfoFixture.h"

namespace uiflow {
namespace {

// Paths below the API prefix. ApiPath joins them to the prefix for SetRoute and SetHandler, while
// RequestsTo adds the prefix itself and so takes them bare.
constexpr char kNicknamePath[] = "/user/userInfo/updateNickname";
constexpr char kTokenPath[] = "/user/auth/idempotent";
constexpr char kUploadPath[] = "/user/userInfo/updateAvatar";

// For example, ApiPath(kNicknamePath) gives the prefix followed by /user/userInfo/updateNickname.
std::string ApiPath(const char* path) { return std::string(fakes::FakeWebApi::kApiPrefix) + path; }

class TabUserInfoTest : public TabUserInfoFixture {
protected:
    // The hook installed by ChooseInDialog captures this fixture. It is cleared before the base
    // teardown destroys the windows, so no later dialog can call into a finished test.
    void TearDown() override {
        FileDialog::SetHeadlessAnswer(nullptr);
        TabUserInfoFixture::TearDown();
    }

    // The nickname edit is unique on the page, so it is found by name without a panel.
    DuiLib::CEditUI* NameEdit() { return Edit(L"etName"); }
    DuiLib::CControlUI* ConfirmName() { return main_->FindControl(L"btnConfirmModifyName"); }
    DuiLib::CControlUI* Avatar() { return main_->FindControl(L"btnAvatar"); }
    // True while the loading animation of an avatar upload is on screen.
    bool Loading() { return Driver().IsVisible(L"gifLoadingAvatar"); }

    // Empties the nickname edit the way a user does, key by key.
    void EraseName() {
        while (!NameEdit()->GetText().empty()) ASSERT_TRUE(Driver().PressKey(L"etName", DuiLib::VK_BACK));
    }

    // The layout is updated first so that GetPos reflects the page as it is now. The move then
    // goes to the centre of the control, which is where hover-driven overlays such as
    // conModifyAvatar react.
    void MovePointerTo(DuiLib::CControlUI* control) {
        Manager().UpdateLayout();
        const DuiLib::CDuiRect rc = control->GetPos();
        Manager().HandleMouseMove(DuiLib::CDuiPoint{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
    }

    // The next file dialog answers with path and keeps what it was shown.
    void ChooseInDialog(const std::wstring& path) {
        // The static hook replaces the next real dialog. It records the filters and the owner that
        // the dialog was given and writes path into chosen. An empty path reports cancelled, so
        // ChooseInDialog(L"") stands for a user who presses Cancel.
        FileDialog::SetHeadlessAnswer([this, path](const FileDialog& dialog, std::wstring& chosen) {
            shownFilters_ = dialog.GetFilters();
            dialogOwner_ = dialog.GetOwner();
            chosen = path;
            return path.empty() ? FileDialog::HeadlessReply::kCancelled : FileDialog::HeadlessReply::kChosen;
        });
    }

    // Each pair is a label and its pattern, as the last dialog was given them.
    std::vector<std::pair<std::wstring, std::wstring>> shownFilters_;
    // Compared with the main window's handle to show that the dialog is owned by it.
    win::HWND dialogOwner_ = nullptr;
};

// At rest, the page greets by nickname, shows a disabled edit holding the name, the address and a
// masked password, and offers modify rather than confirm. After the stored nickname is cleared,
// the greeting and the title fall back to the address.
TEST_F(TabUserInfoTest, PageShowsTheUserAndGreetsByNicknameElseByAddress) {
    ASSERT_NE(OpenAccountPage(), nullptr);
    EXPECT_EQ(L"Hi, Tester", In(L"tabUserInfo", L"lblName")->GetText());
    EXPECT_EQ(L"Tester", NameEdit()->GetText());
    EXPECT_FALSE(NameEdit()->IsEnabled());
    EXPECT_EQ(L"user@example.com", Driver().GetText(L"lblEmail"));
    EXPECT_EQ(L"********", Driver().GetText(L"lblPassword"));
    EXPECT_TRUE(Driver().IsVisible(L"btnModifyName"));
    EXPECT_FALSE(ConfirmName()->IsVisible());

    // A nickname reply refreshes the page from the stored user, also when
    // the nickname is gone; -2 (cancelled) shows no toast.
    UserController::Instance().GetUser()->nickname.clear();
    // The code -2 travels as an unsigned WPARAM. The empty payload shows that the page takes the
    // name from the stored user, not from the message.
    win::PostMessage(main_->GetHWND(), WM_API_UPDATE_NICKNAME, static_cast<win::WPARAM>(-2), 0,
                     win::MakePayload<std::string>(""));
    // A posted message is handled only when the loop is pumped.
    loop_.Pump();
    EXPECT_EQ(L"Hi, user@example.com", In(L"tabUserInfo", L"lblName")->GetText());
    EXPECT_EQ(L"", NameEdit()->GetText());
    // With no nickname, the title button also shows the address.
    EXPECT_EQ(L"user@example.com", Driver().GetText(L"btnNameTitle"));
    EXPECT_EQ(L"", ToastText());
}

// Modify enables, focuses and selects the edit and swaps the buttons. An empty edit disables
// confirm. Confirm returns to display mode before any reply, then shows the name that the server
// sent back.
TEST_F(TabUserInfoTest, NicknameIsEditedInPlaceAndAnEmptyOneCannotBeConfirmed) {
    api_.SetHandler(ApiPath(kNicknamePath), [](const fakes::RecordedRequest& request) {
        // The server keeps the nickname it was sent.
        const std::string key = "\"nickname\":\"";
        // The nickname is cut out of the JSON body between the key and the next quote. For a body
        // holding "nickname":" Neo", start falls just after the key and the substring is " Neo". A
        // nickname that contains a quote would be cut short.
        const size_t start = request.body.find(key) + key.size();
        const std::string nickname = request.body.substr(start, request.body.find('"', start) - start);
        return fakes::FakeRoute::Success(R"({"nickname":")" + nickname + "\"}");
    });
    ASSERT_NE(OpenAccountPage(), nullptr);
    ASSERT_TRUE(Driver().Click(L"btnModifyName"));
    EXPECT_TRUE(NameEdit()->IsEnabled());
    EXPECT_TRUE(NameEdit()->IsFocused());
    // The whole old name is selected, so typing replaces it.
    EXPECT_EQ(L"Tester", NameEdit()->GetSelText());
    EXPECT_FALSE(Driver().IsVisible(L"btnModifyName"));
    EXPECT_TRUE(ConfirmName()->IsVisible());
    EXPECT_TRUE(ConfirmName()->IsEnabled());

    // Erasing key by key goes through the edit's text-change handling, which enables and disables
    // confirm.
    EraseName();
    EXPECT_FALSE(ConfirmName()->IsEnabled());
    // The leading space is kept, not trimmed: the greeting becomes "Hi,  Neo", with two spaces.
    ASSERT_TRUE(Driver().Type(L"etName", L" Neo"));
    EXPECT_TRUE(ConfirmName()->IsEnabled());
    ASSERT_TRUE(Driver().Click(L"btnConfirmModifyName"));
    // Back to display at once, before the reply.
    EXPECT_FALSE(NameEdit()->IsEnabled());
    EXPECT_TRUE(Driver().IsVisible(L"btnModifyName"));
    EXPECT_FALSE(ConfirmName()->IsVisible());

    // The reply arrives from a fetch thread as a window message, so the loop is pumped until the
    // greeting changes.
    ASSERT_TRUE(PumpUntil([this] { return In(L"tabUserInfo", L"lblName")->GetText() == L"Hi,  Neo"; }));
    EXPECT_EQ(L" Neo", NameEdit()->GetText());
    EXPECT_EQ(L" Neo", Driver().GetText(L"btnNameTitle"));
    // Confirm sent exactly one request.
    EXPECT_EQ(1u, RequestsTo(kNicknamePath));
}

// For a refused code and for an HTML gateway page alike, the edit, the greeting, the title and the
// stored user all go back to the last accepted nickname.
TEST_F(TabUserInfoTest, RefusedOrLostNicknameShowsTheStoredOneAgain) {
    struct Case {
        const char* what;
        fakes::FakeRoute reply;
    };
    const std::vector<Case> cases = {
        {"refused", fakes::FakeRoute::Failure(2006)},
        {"broken gateway", fakes::FakeRoute::HtmlPage(502)},
    };
    ASSERT_NE(OpenAccountPage(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case replaces the route. The count taken before the click lets the wait see that
        // this case's own request went out.
        api_.SetRoute(ApiPath(kNicknamePath), c.reply);
        const size_t sent = RequestsTo(kNicknamePath);
        ASSERT_TRUE(Driver().Click(L"btnModifyName"));
        EraseName();
        ASSERT_TRUE(Driver().Type(L"etName", L"Rejected"));
        ASSERT_TRUE(Driver().Click(L"btnConfirmModifyName"));
        // Waiting on both the request count and the restored text keeps a case from passing on
        // what the previous case left behind.
        ASSERT_TRUE(PumpUntil([&] { return RequestsTo(kNicknamePath) == sent + 1 && NameEdit()->GetText() == L"Tester"; }));
        EXPECT_EQ(L"Hi, Tester", In(L"tabUserInfo", L"lblName")->GetText());
        EXPECT_EQ(L"Tester", Driver().GetText(L"btnNameTitle"));
        // A failed update leaves the stored user unchanged.
        EXPECT_EQ(L"Tester", UserController::Instance().GetUser()->nickname);
    }
}

// Cancel in the message box keeps the window, the user and the account file. Exit replaces the
// main window with the sign-in window, marks the user signed out and deletes the account file,
// without a quit reaching the loop.
TEST_F(TabUserInfoTest, SignoutAsksFirstAndExitSignsOut) {
    ASSERT_NE(OpenAccountPage(), nullptr);
    ASSERT_TRUE(Driver().Click(L"btnSignout"));
    EXPECT_TRUE(Driver().IsVisible(L"msgbox"));
    EXPECT_EQ(L"Are you sure you want to exit the account?", Driver().GetText(L"lblTipInMsgbox"));
    EXPECT_EQ(L"Exit", Driver().GetText(L"btnConfirmMsgbox"));
    ASSERT_TRUE(Driver().Click(L"btnCancelMsgbox"));
    loop_.Pump();
    EXPECT_EQ(FindMainDlg(), main_);
    EXPECT_FALSE(UserController::Instance().GetUser()->signedOut);
    // The account file exists because the signed-in user asked to be remembered.
    EXPECT_TRUE(FileExists(Utf8ToWide(AccountFile())));

    ASSERT_TRUE(Driver().Click(L"btnSignout"));
    ASSERT_TRUE(Driver().Click(L"btnConfirmMsgbox"));
    ASSERT_TRUE(PumpUntil([] { return FindMainDlg() == nullptr && FindSigninWnd() != nullptr; }));
    EXPECT_TRUE(UserController::Instance().GetUser()->signedOut);
    EXPECT_FALSE(FileExists(Utf8ToWide(AccountFile())));
    // Signing out must not end the program.
    EXPECT_FALSE(loop_.quitReceived());
}

// Hovering the avatar shows the change overlay and leaving it hides the overlay. A click opens an
// image dialog owned by the main window with one filter, and a cancelled choice leaves the
// picture, the enabled state and the network untouched.
TEST_F(TabUserInfoTest, AvatarOverlayShowsOnHoverAndACancelledChoiceChangesNothing) {
    ASSERT_NE(OpenAccountPage(), nullptr);
    MovePointerTo(Avatar());
    EXPECT_TRUE(Driver().IsVisible(L"conModifyAvatar"));
    MovePointerTo(main_->FindControl(L"lblEmail"));
    EXPECT_FALSE(Driver().IsVisible(L"conModifyAvatar"));

    // The picture from before the attempt, so a cancelled choice can be shown to leave it.
    const std::wstring image = Avatar()->GetBkImage();
    ChooseInDialog(L"");
    ASSERT_TRUE(Driver().Click(L"btnAvatar"));
    // The click itself hides the overlay, even though the dialog is then cancelled.
    EXPECT_FALSE(Driver().IsVisible(L"conModifyAvatar"));
    ASSERT_EQ(1u, shownFilters_.size());
    EXPECT_EQ(L"Select an image(*.bmp;*.jpg;*.jpeg;*.gif;*.png)", shownFilters_[0].first);
    EXPECT_EQ(L"*.bmp;*.jpg;*.jpeg;*.gif;*.png", shownFilters_[0].second);
    EXPECT_EQ(main_->GetHWND(), dialogOwner_);
    EXPECT_TRUE(Avatar()->IsEnabled());
    EXPECT_FALSE(Loading());
    EXPECT_EQ(image, Avatar()->GetBkImage());
    loop_.Pump();
    // A later pump still shows no request to the token path.
    EXPECT_EQ(0u, RequestsTo(kTokenPath));
}

// Tab to the avatar rings it, with the pointer away and with the pointer
// resting on it, where the overlay that invites a change darkens the
// picture: the ring goes over the overlay, and round the round picture, not
// over the page's white corners that the mask lays on the square image.
TEST_F(TabUserInfoTest, TheAvatarShowsTheFocusRingRoundWithThePointerAwayAndOnIt) {
    ASSERT_NE(OpenAccountPage(), nullptr);
    // The pointer rests either away on the email label, with no overlay, or on the avatar, with
    // the overlay shown.
    const struct {
        const char* pointer;
        const wchar_t* on;
        bool overlay;
    } cases[] = {{"away", L"lblEmail", false}, {"on the avatar", L"btnAvatar", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer);
        MovePointerTo(main_->FindControl(c.on));
        ASSERT_EQ(c.overlay, Driver().IsVisible(L"conModifyAvatar"));
        // Focus is cleared before the unfocused paint, so the two paints differ only by the ring.
        Manager().SetFocus(nullptr);
        const test::PaintedWindow unfocused = test::PaintWhole(Manager());
        // At most 20 Tab presses stop the loop even if the avatar cannot take focus; the assert
        // below then reports that case.
        for (int i = 0; i < 20 && Manager().GetFocus() != Avatar(); ++i) Manager().HandleKeyDown(DuiLib::VK_TAB);
        ASSERT_EQ(Avatar(), Manager().GetFocus());
        // Keyboard focus leaves the overlay's visibility as the pointer set it.
        ASSERT_EQ(c.overlay, Driver().IsVisible(L"conModifyAvatar"));
        const test::PaintedWindow focused = test::PaintWhole(Manager());
        // Inside the avatar's rectangle the paints must differ by more than kSeenFocus. In the
        // corners, where the round mask shows the page, they must not differ at all.
        EXPECT_GT(test::SeenInside(unfocused, focused, Avatar()->GetPos()), test::kSeenFocus);
        EXPECT_EQ(0, test::ChangedOutsideCorners(unfocused, focused, Avatar()->GetPos()));
    }
}

TEST_F(TabUserInfoTest, UploadedAvatarReplacesBothImagesAndAFailedOneKeepsThem) {
    // The bytes are only compared, never decoded as an image.
    const std::string picture = "\x89PNG fake picture";
    api_.SetRoute("/pictures/new.png", fakes::FakeRoute::Reply(200, picture));
    // The upload reply points at the fake's own picture route, from which the new avatar is
    // fetched.
    api_.SetRoute(ApiPath(kUploadPath), fakes::FakeRoute::Success(R"({"avatar":")" + api_.BaseUrl() + "/pictures/new.png\"}"));
    ASSERT_NE(OpenAccountPage(), nullptr);
    const std::string chosen = dir_.File("me.png");
    test::WriteWholeFile(chosen, picture);

    ChooseInDialog(Utf8ToWide(chosen));
    ASSERT_TRUE(Driver().Click(L"btnAvatar"));
    // While the upload runs, the avatar is disabled and the loading animation plays.
    EXPECT_FALSE(Avatar()->IsEnabled());
    EXPECT_TRUE(Loading());
    EXPECT_TRUE(static_cast<DuiLib::CGifAnimUI*>(main_->FindControl(L"gifLoadingAvatar"))->IsPlaying());
    // No invitation to change while one is under way.
    MovePointerTo(main_->FindControl(L"lblEmail"));
    // Leaving and coming back gives a fresh hover, and the overlay still stays hidden during the
    // upload.
    MovePointerTo(Avatar());
    EXPECT_FALSE(Driver().IsVisible(L"conModifyAvatar"));

    // The avatar is enabled again once the whole upload flow has ended.
    ASSERT_TRUE(PumpUntil([this] { return Avatar()->IsEnabled(); }));
    EXPECT_FALSE(Loading());
    const std::wstring cached = Avatar()->GetBkImage();
    // find returns 0 only when the cached path begins with the user data folder.
    EXPECT_EQ(0u, cached.find(UserController::Instance().GetUserDataPath())) << WideToUtf8(cached);
    EXPECT_EQ(picture, test::ReadWholeFile(WideToUtf8(cached)));
    // The small avatar in the title uses the same cached file.
    EXPECT_EQ(cached, main_->FindControl(L"btnAvatarTitle")->GetBkImage());
    EXPECT_EQ(1u, RequestsTo(kUploadPath));

    // A 500 reply makes the second upload fail.
    api_.SetRoute(ApiPath(kUploadPath), fakes::FakeRoute::Reply(500, "{}"));
    // The hook from ChooseInDialog was never cleared, so this click chooses the same file again.
    ASSERT_TRUE(Driver().Click(L"btnAvatar"));
    EXPECT_FALSE(Avatar()->IsEnabled());
    ASSERT_TRUE(PumpUntil([this] { return Avatar()->IsEnabled(); }));
    EXPECT_FALSE(Loading());
    EXPECT_EQ(2u, RequestsTo(kUploadPath));
    // After the failure, both images keep the file from the earlier success.
    EXPECT_EQ(cached, Avatar()->GetBkImage());
    EXPECT_EQ(cached, main_->FindControl(L"btnAvatarTitle")->GetBkImage());
}

}  // namespace
}  // namespace uiflow

/*
 * Exercises the DuiLib paint manager without a real window: each test builds a duitest::Window
 * from an XML layout string, drives it with simulated clicks, typed characters, Tab presses and a
 * virtual clock, then checks the resulting notifications, focus, text, timers and painted pixels.
 * A Recorder notifier turns every notification into one string in a shared log, so a whole
 * sequence can be compared at once. OnNotify delegates on single controls play the part of program
 * handlers, such as an opener that shows a panel. Most focus tests are tables of cases that build
 * a fresh window for each case, and often for each Tab direction, so no state carries over between
 * runs. The painting tests render into Cairo image surfaces and compare pixels, and the font test
 * asks Pango which family a registered font actually loads as.
 */
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Utf8.h"
#include "platform/dui/CCheckBoxUI.h"
#include "platform/dui/CEditUI.h"
#include "platform/dui/CHeadlessDriver.h"
#include "platform/dui/CHeadlessTimerHost.h"
#include "platform/dui/CListUI.h"
#include "platform/dui/COptionUI.h"
#include "platform/dui/CRichEditUI.h"
#include "platform/dui/CTabLayoutUI.h"
#include "platform/dui/Clipboard.h"
#include "tests/platform/dui/DuiTestSupport.h"
#include "tests/support/FocusWalk.h"

using namespace DuiLib;

namespace {

// Writes "<who>:<type>:<sender>[:<wParam>]" for every notification it sees.
struct Recorder : INotifyUI {
    // Holds the log by reference, so the vector must outlive the recorder; every test declares the
    // log before the recorder, so it is destroyed after it.
    Recorder(std::vector<std::wstring>& log, std::wstring who) : log(log), who(std::move(who)) {}
    void Notify(TNotifyUI& msg) override {
        // A notification without a sender is still logged, with an empty name after the second
        // colon, for example "n:custom:".
        std::wstring line = who + L":" + msg.sType + L":" + (msg.pSender ? msg.pSender->GetName() : L"");
        // Only timer lines carry wParam, which holds the timer id: timer 1 on "root" logs
        // "n:timer:root:1", the exact string the timer tests count.
        if (msg.sType == L"timer") line += L":" + std::to_wstring(msg.wParam);
        log.push_back(line);
    }
    // Shared with the test body, which compares or counts the entries; they keep the order in
    // which notifications arrived.
    std::vector<std::wstring>& log;
    // Prefix that tells which notifier wrote a line, so the order of "first" and "second" can be
    // checked.
    std::wstring who;
};

// A click on the named button shows or hides the window's "panel", as a
// program's opener and Cancel do.
void ShowPanelOnClick(duitest::Window& window, const wchar_t* button, bool show) {
    // Captures the window by reference, so the window must outlive the delegate; only "click"
    // notifications change the panel, every other type passes through.
    window[button]->OnNotify += [&window, show](void* param) {
        // The panel is looked up by name each time the button is clicked, not once when the
        // delegate is added.
        if (static_cast<TNotifyUI*>(param)->sType == L"click") window[L"panel"]->SetVisible(show);
        return true;
    };
}

// A control's OnNotify delegates run before any notifier, and notifiers run in the order
// AddNotifier registered them.
TEST(Notifications, DelegatesFirstThenNotifiersInTheOrderAdded) {
    duitest::Window window(L"<VerticalLayout><Button name='btn' height='30'/></VerticalLayout>");
    std::vector<std::wstring> log;
    Recorder first(log, L"first");
    Recorder second(log, L"second");
    EXPECT_TRUE(window.manager.AddNotifier(&first));
    EXPECT_TRUE(window.manager.AddNotifier(&second));
    // Adding a notifier that is already registered returns false, and the expected log below shows
    // it still fires only once.
    EXPECT_FALSE(window.manager.AddNotifier(&first)) << "added once";
    window[L"btn"]->OnNotify += [&log](void* param) {
        log.push_back(L"delegate:" + static_cast<TNotifyUI*>(param)->sType);
        return true;
    };
    window.Click(L"btn");
    EXPECT_EQ(log, (std::vector<std::wstring>{L"delegate:click", L"first:click:btn", L"second:click:btn"}));

    log.clear();
    // After the removal only "second" is left, and SendNotify with just a type follows the same
    // path as a real click: delegate first, then notifiers.
    EXPECT_TRUE(window.manager.RemoveNotifier(&first));
    window.manager.SendNotify(window[L"btn"], L"custom");
    EXPECT_EQ(log, (std::vector<std::wstring>{L"delegate:custom", L"second:custom:btn"}));
}

TEST(Notifications, AsyncOnesWaitForTheDrain) {
    duitest::Window window(L"<VerticalLayout><Button name='btn'/></VerticalLayout>");
    std::vector<std::wstring> log;
    Recorder recorder(log, L"n");
    window.manager.AddNotifier(&recorder);
    // The trailing true queues the notification instead of delivering it, so nothing is logged
    // until DrainAsyncNotify runs.
    window.manager.SendNotify(window[L"btn"], L"later", 0, 0, true);
    EXPECT_TRUE(log.empty());
    // Draining delivers the queued entry with the sender and type it was sent with.
    window.manager.DrainAsyncNotify();
    EXPECT_EQ(log, (std::vector<std::wstring>{L"n:later:btn"}));
}

TEST(Notifications, ClickNeedsPressAndReleaseOverAnEnabledButton) {
    duitest::Window window(
        L"<VerticalLayout><Button name='a' height='30'/><Button name='b' height='30' enabled='false'/>"
        L"<Button name='c' height='30'/></VerticalLayout>");
    std::vector<std::wstring> log;
    Recorder recorder(log, L"n");
    window.manager.AddNotifier(&recorder);
    // "b" is disabled, so clicking it must add nothing to the log.
    window.Click(L"b");
    // Pressed on a, released over c: no click anywhere.
    window.manager.HandleButtonDown(CDuiPoint{10, 10});
    window.manager.HandleButtonUp(CDuiPoint{10, 70});
    EXPECT_TRUE(log.empty());
    window.Click(L"c");
    EXPECT_EQ(log, (std::vector<std::wstring>{L"n:click:c"}));
}

// "row" has mousechild false, so hits inside it stop at the row itself; "tip" floats over "under"
// but has mouse false.
TEST(Notifications, MouseFlagsDecideWhoIsHit) {
    duitest::Window window(
        L"<VerticalLayout><HorizontalLayout name='row' height='40' mousechild='false'><Button name='inRow'/></HorizontalLayout>"
        L"<Button name='under' height='40'/><Label name='tip' float='true' pos='0,40,400,80' mouse='false'/></VerticalLayout>");
    // Control positions exist only after layout, so hit testing by point needs UpdateLayout first.
    window.manager.UpdateLayout();
    // Point (5,5) is also inside "inRow", yet the row is returned because its children are left
    // out of hit testing.
    EXPECT_EQ(window.manager.FindControl(CDuiPoint{5, 5}), window[L"row"]);
    // y 50 is inside both "under" (40 to 80) and the floating "tip" (40 to 80).
    EXPECT_EQ(window.manager.FindControl(CDuiPoint{5, 50}), window[L"under"]) << "a label that ignores the mouse lets it through";
}

TEST(OptionGroups, OnlyTheNewlySelectedOptionReportsAndTheBoundTabFollows) {
    duitest::Window window(
        L"<VerticalLayout><Option name='o0' group='g' selected='true' height='20' bindtablayoutname='tabs' bindtabindex='0'/>"
        L"<Option name='o1' group='g' height='20' bindtablayoutname='tabs' bindtabindex='1'/>"
        L"<Option name='o2' group='g' height='20'/><CheckBox name='ck' height='20'/>"
        L"<TabLayout name='tabs'><Control name='p0'/><Control name='p1'/></TabLayout></VerticalLayout>");
    std::vector<std::wstring> log;
    Recorder recorder(log, L"n");
    window.manager.AddNotifier(&recorder);
    // Looks up each option by name and takes its "Option" interface.
    auto option = [&](const wchar_t* name) { return static_cast<COptionUI*>(window[name]->GetInterface(L"Option")); };

    // Selecting o1 switches "tabs" to index 1 before o1 reports its own change, so "tabselect" is
    // logged ahead of "selectchanged"; o0 leaves the selection without a word.
    option(L"o1")->Selected(true);
    EXPECT_EQ(log, (std::vector<std::wstring>{L"n:tabselect:tabs", L"n:selectchanged:o1"}));
    EXPECT_FALSE(option(L"o0")->IsSelected());
    EXPECT_TRUE(window[L"p1"]->IsVisible());

    log.clear();
    // Clicking an option that is already selected reports only the click; an option in a group
    // does not turn itself off.
    window.Click(L"o1");
    EXPECT_TRUE(option(L"o1")->IsSelected()) << "clicking the selected option keeps it";
    EXPECT_EQ(log, (std::vector<std::wstring>{L"n:click:o1"}));

    log.clear();
    // The second argument false selects o2 without any notification, yet o1 still loses its
    // selection.
    option(L"o2")->Selected(true, false);
    EXPECT_TRUE(log.empty()) << "a quiet selection reports nothing";
    EXPECT_FALSE(option(L"o1")->IsSelected());

    auto* ck = static_cast<CCheckBoxUI*>(window[L"ck"]->GetInterface(L"CheckBox"));
    // Two clicks turn the check box on and off again; the selection in group "g" is not affected.
    window.Click(L"ck");
    window.Click(L"ck");
    EXPECT_FALSE(ck->GetCheck());
    EXPECT_TRUE(option(L"o2")->IsSelected()) << "a check box is in no group";

    // A removed member leaves the group without dangling.
    auto* root = static_cast<CContainerUI*>(window.manager.GetRoot()->GetInterface(L"Container"));
    // Remove without keep deletes o0; selecting o1 afterwards walks the members the group still
    // holds.
    root->Remove(window[L"o0"]);
    option(L"o1")->Selected(true);
    // Of the three members o0, o1 and o2, only o1 and o2 remain.
    EXPECT_EQ(window.manager.GetOptionGroup(L"g")->size(), 2u);
}

// Timers are keyed by control and id together, so the same id 0 on two controls gives two separate
// timers.
TEST(Timers, KeyedByControlAndIdWithoutCollisions) {
    duitest::Window window(L"<VerticalLayout name='root'><Label name='toast'/><Label name='other'/></VerticalLayout>");
    std::vector<std::wstring> log;
    Recorder recorder(log, L"n");
    CPaintManagerUI& pm = window.manager;
    pm.AddNotifier(&recorder);
    ASSERT_TRUE(pm.SetTimer(window[L"toast"], 0, 3000));
    ASSERT_TRUE(pm.SetTimer(window[L"other"], 0, 1000));
    ASSERT_TRUE(pm.SetTimer(window[L"root"], 1, 300));
    // In 1000 ms "root" (every 300 ms) fires at 300, 600 and 900, "other" (every 1000 ms) fires
    // once at 1000, and "toast" (3000 ms) not at all yet.
    pm.GetHeadlessClock().Advance(1000);
    EXPECT_EQ(std::count(log.begin(), log.end(), L"n:timer:root:1"), 3);
    EXPECT_EQ(std::count(log.begin(), log.end(), L"n:timer:other:0"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), L"n:timer:toast:0"), 0);

    // A second kill of the same timer returns false because nothing is left to kill.
    EXPECT_TRUE(pm.KillTimer(window[L"other"], 0));
    EXPECT_FALSE(pm.KillTimer(window[L"other"], 0));
    EXPECT_TRUE(pm.HasTimer(window[L"toast"], 0)) << "killing id 0 of one control spares the other's";
    log.clear();
    // Setting a running timer again starts its period over.
    pm.GetHeadlessClock().Advance(1500);
    // Setting it again restarts the period, so the next fire comes 3000 ms from this point.
    pm.SetTimer(window[L"toast"], 0, 3000);
    pm.GetHeadlessClock().Advance(2999);
    EXPECT_EQ(std::count(log.begin(), log.end(), L"n:timer:toast:0"), 0);
    // The 3000th millisecond after the restart brings exactly one fire.
    pm.GetHeadlessClock().Advance(1);
    EXPECT_EQ(std::count(log.begin(), log.end(), L"n:timer:toast:0"), 1);
}

TEST(Timers, AHandlerMayKillItsOwnTimerAndDeletedControlsStop) {
    duitest::Window window(L"<VerticalLayout name='root'><Label name='a'/><Label name='b'/></VerticalLayout>");
    CPaintManagerUI& pm = window.manager;
    int fired = 0;
    // The handler kills the very timer that is firing, from inside its own notification, using the
    // id carried in wParam.
    window[L"a"]->OnNotify += [&](void* param) {
        auto* msg = static_cast<TNotifyUI*>(param);
        if (msg->sType == L"timer") {
            ++fired;
            pm.KillTimer(msg->pSender, static_cast<unsigned>(msg->wParam));
        }
        return true;
    };
    // Both timers use id 7 with a 10 ms period; only "a" has the handler that kills its timer.
    pm.SetTimer(window[L"a"], 7, 10);
    pm.SetTimer(window[L"b"], 7, 10);
    // "a" would fire ten times in 100 ms but stops after the first; "b" has no handler, so its
    // fires are not counted.
    pm.GetHeadlessClock().Advance(100);
    EXPECT_EQ(fired, 1);
    auto* root = static_cast<CContainerUI*>(pm.GetRoot()->GetInterface(L"Container"));
    CControlUI* b = window[L"b"];
    // Remove without keep deletes "b", and its timers have to go with it.
    root->Remove(b);
    // After the deletion the test only passes the old pointer as a lookup value and never
    // dereferences it.
    EXPECT_FALSE(pm.HasTimer(b, 7));
    pm.GetHeadlessClock().Advance(100);  // nothing left to fire at a deleted control
}

TEST(Edit, TypingHonoursMaxCharsSelectionAndKeys) {
    duitest::Window window(
        L"<VerticalLayout><Edit name='et' height='40' maxchar='5'/><Button name='btn' height='40'/></VerticalLayout>");
    std::vector<std::wstring> log;
    Recorder recorder(log, L"n");
    window.manager.AddNotifier(&recorder);
    auto* et = static_cast<CEditUI*>(window[L"et"]->GetInterface(L"Edit"));
    // Clicking the edit gives it the focus, so the characters below go to it.
    window.Click(L"et");
    EXPECT_EQ(window.manager.GetFocus(), et);
    // With maxchar 5 only a to e are accepted; f and g are refused and raise no textchanged, so
    // there are exactly five notifications.
    for (wchar_t ch : std::wstring(L"abcdefg")) window.manager.HandleChar(ch);
    EXPECT_EQ(et->GetText(), L"abcde");
    EXPECT_EQ(std::count(log.begin(), log.end(), L"n:textchanged:et"), 5);

    // Backspace is a key rather than a character, so it goes through HandleKeyDown.
    window.manager.HandleKeyDown(VK_BACK);
    EXPECT_EQ(et->GetText(), L"abcd");
    et->SetSelAll();
    EXPECT_EQ(et->GetSelText(), L"abcd");
    // A character typed over a selection replaces it: with "abcd" selected, typing "Z" leaves "Z".
    window.manager.HandleChar(L'Z');
    EXPECT_EQ(et->GetText(), L"Z");

    log.clear();
    // Caps Lock and Return are reported by the focused edit; clicking the button takes the focus
    // away, so the edit's "killfocus" comes before the button's click.
    window.manager.HandleKeyDown(VK_CAPITAL);
    window.manager.HandleKeyDown(VK_RETURN);
    window.Click(L"btn");
    EXPECT_EQ(log, (std::vector<std::wstring>{L"n:capslock:et", L"n:return:et", L"n:killfocus:et", L"n:click:btn"}));

    // A read-only edit can still take the focus but ignores typed characters.
    et->SetReadOnly(true);
    et->SetFocus();
    window.manager.HandleChar(L'x');
    EXPECT_EQ(et->GetText(), L"Z");
    // Seven digits against a limit of five leave "12345".
    et->SetText(L"1234567");
    EXPECT_EQ(et->GetText(), L"12345") << "SetText keeps the maximum too";
}

TEST(Edit, ShortcutsSelectCopyCutAndPasteOneLineButNeverCopyAPassword) {
    // Shortcuts reach the manager as these control characters through HandleChar, not as key
    // presses.
    constexpr wchar_t kCtrlA = 0x01, kCtrlC = 0x03, kCtrlV = 0x16, kCtrlX = 0x18;
    duitest::Window window(
        L"<VerticalLayout><Edit name='et' height='40' maxchar='8'/><Edit name='pw' height='40' password='true'/>"
        L"</VerticalLayout>");
    std::vector<std::wstring> log;
    Recorder recorder(log, L"n");
    window.manager.AddNotifier(&recorder);
    auto* et = static_cast<CEditUI*>(window[L"et"]);
    auto* pw = static_cast<CEditUI*>(window[L"pw"]);

    et->SetText(L"code 42");
    et->SetFocus();
    window.manager.HandleChar(kCtrlA);
    EXPECT_EQ(et->GetSelText(), L"code 42");
    // Cut empties the field, fills the clipboard and counts as a single text change.
    window.manager.HandleChar(kCtrlX);
    EXPECT_EQ(et->GetText(), L"");
    EXPECT_EQ(GetClipboardText(), L"code 42");
    EXPECT_EQ(std::count(log.begin(), log.end(), L"n:textchanged:et"), 1);

    SetClipboardText(L"123456\tab\r\nsecond line");
    // The paste keeps "123456", drops the tab and stops at the line break; that leaves "123456ab",
    // which is exactly the 8-character maximum.
    window.manager.HandleChar(kCtrlV);
    EXPECT_EQ(et->GetText(), L"123456ab") << "one line, no control characters, within the maximum";
    EXPECT_EQ(std::count(log.begin(), log.end(), L"n:textchanged:et"), 2);

    // In a password field, select, copy and cut must all leave both the clipboard and the text
    // unchanged.
    pw->SetText(L"secret1");
    pw->SetFocus();
    SetClipboardText(L"kept");
    window.manager.HandleChar(kCtrlA);
    window.manager.HandleChar(kCtrlC);
    window.manager.HandleChar(kCtrlX);
    EXPECT_EQ(GetClipboardText(), L"kept");
    EXPECT_EQ(pw->GetText(), L"secret1");
    // Ctrl+A had selected all of "secret1", so pasting "kept" replaces the whole text.
    window.manager.HandleChar(kCtrlV);
    EXPECT_EQ(pw->GetText(), L"kept") << "pasting into a password replaces the selection";

    // Read-only blocks cut and paste, but not select or copy.
    et->SetReadOnly(true);
    et->SetFocus();
    window.manager.HandleChar(kCtrlA);
    window.manager.HandleChar(kCtrlX);
    window.manager.HandleChar(kCtrlV);
    EXPECT_EQ(et->GetText(), L"123456ab");
    window.manager.HandleChar(kCtrlC);
    EXPECT_EQ(GetClipboardText(), L"123456ab") << "a read-only text can still be copied";
}

TEST(Edit, HidingOrDisablingTheFocusedControlDropsTheFocus) {
    duitest::Window window(L"<VerticalLayout><Edit name='et' height='40'/></VerticalLayout>");
    // Focus set by code goes straight to the edit without any click.
    window[L"et"]->SetFocus();
    EXPECT_EQ(window.manager.GetFocus(), window[L"et"]);
    window[L"et"]->SetVisible(false);
    EXPECT_EQ(window.manager.GetFocus(), nullptr);
    // The focus is set again because hiding the edit cleared it.
    window[L"et"]->SetVisible(true);
    window[L"et"]->SetFocus();
    window[L"et"]->SetEnabled(false);
    EXPECT_EQ(window.manager.GetFocus(), nullptr);
}

// A form with every kind of control Tab must pass over: a label, one
// hidden, one disabled and ones kept from the keyboard or the mouse, each
// alone and inside a container.
class TabBetweenFields : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so every test starts on a fresh form with no
    // focus.
    TabBetweenFields()
        : window_(L"<VerticalLayout>"
                  L"<Label name='title' height='20' text='Sign in'/>"
                  L"<Edit name='email' height='30' text='me@example.org'/>"
                  L"<HorizontalLayout height='30'><Edit name='password' password='true' text='secret'/>"
                  L"<CheckBox name='show' width='20' keyboard='false'/></HorizontalLayout>"
                  L"<VerticalLayout height='30' visible='false'><Button name='inHidden'/></VerticalLayout>"
                  L"<VerticalLayout height='30' enabled='false'><Button name='inDisabled'/></VerticalLayout>"
                  L"<Button name='message' height='30' mouse='false'/>"
                  L"<Button name='disabled' height='30' enabled='false'/>"
                  L"<CheckBox name='remember' height='30'/>"
                  L"<RichEdit name='notes' height='40'/>"
                  L"<Button name='signin' height='30'/>"
                  L"</VerticalLayout>") {}

    // The names the focus goes to, one Tab (or Shift+Tab) after another.
    std::vector<std::wstring> Walk(int presses, uint32_t keyState) {
        // Adds "(none)" when no control has the focus, so a Tab that lands nowhere shows up in the
        // compared list.
        std::vector<std::wstring> names;
        for (int i = 0; i < presses; ++i) {
            // keyState carries modifier flags such as MK_SHIFT or MK_CONTROL along with the key.
            window_.manager.HandleKeyDown(VK_TAB, keyState);
            CControlUI* focus = window_.manager.GetFocus();
            names.push_back(focus != nullptr ? focus->GetName() : L"(none)");
        }
        return names;
    }

    duitest::Window window_;
};

// The stops are email, password, remember, notes and signin. Title is a label, show is kept from
// the keyboard, inHidden and inDisabled sit in a hidden and a disabled container, message ignores
// the mouse, and disabled is disabled, so Tab reaches none of them.
TEST_F(TabBetweenFields, TabGoesThroughTheFieldsAndButtonsInLayoutOrderAndAround) {
    const std::vector<std::wstring> forward{L"email", L"password", L"remember", L"notes", L"signin", L"email"};
    EXPECT_EQ(Walk(6, 0), forward) << "from no focus, the first field";
    // The walk goes on from email, where the sixth Tab left the focus, so the first Shift+Tab
    // wraps around to signin.
    const std::vector<std::wstring> back{L"signin", L"notes", L"remember", L"password", L"email"};
    EXPECT_EQ(Walk(5, MK_SHIFT), back) << "Shift+Tab goes back, around from the first";
}

TEST_F(TabBetweenFields, TabFromAControlItDoesNotStopAtGoesOnFromItsPlace) {
    // Enabling the container of inDisabled lets the program focus that button directly.
    window_[L"inDisabled"]->GetParent()->SetEnabled(true);
    // Title is not a stop, but with the focus placed on it, Tab goes to the next stop after it.
    window_.manager.SetFocus(window_[L"title"]);
    EXPECT_EQ(Walk(1, 0), std::vector<std::wstring>{L"email"});
    window_.manager.SetFocus(window_[L"inDisabled"]);
    // From inDisabled, which sits between the password row and remember, Shift+Tab goes back to
    // password and Tab goes on to remember, passing over message and the disabled button.
    EXPECT_EQ(Walk(1, MK_SHIFT), std::vector<std::wstring>{L"password"});
    window_.manager.SetFocus(window_[L"inDisabled"]);
    EXPECT_EQ(Walk(1, 0), std::vector<std::wstring>{L"remember"});
}

TEST_F(TabBetweenFields, AFieldReachedByTabHasItsTextSelectedAndTabTypesNothing) {
    auto* email = static_cast<CEditUI*>(window_[L"email"]);
    // A caret at 3 must not survive the Tab: reaching the field selects all 14 characters of its
    // text.
    email->SetSel(3, 3);
    window_.manager.SetFocus(window_[L"title"]);
    Walk(1, 0);
    EXPECT_EQ(email->GetText(), L"me@example.org");
    EXPECT_EQ(std::make_pair(email->GetSelStart(), email->GetSelEnd()), std::make_pair(0, 14));
    window_.manager.SetFocus(window_[L"notes"]);
    // Ctrl+Tab is sent with MK_CONTROL, and the focus stays where it is.
    window_.manager.HandleKeyDown(VK_TAB, MK_CONTROL);
    EXPECT_EQ(window_.manager.GetFocus(), window_[L"notes"]) << "Ctrl+Tab is not a move between fields";
    // A plain Tab in the rich edit moves on instead of typing a tab character, so its text stays
    // empty.
    Walk(1, 0);
    EXPECT_EQ(window_[L"notes"]->GetText(), L"");
}

// The focused control hidden, disabled or taken out of the window loses the
// focus, but the next Tab goes on from its place, as does one from a control
// inside a container that was hidden, disabled or taken out.
TEST(TabOrder, TabGoesOnFromTheFocusedControlsPlaceAfterItWasHiddenDisabledOrTakenOut) {
    using Step = std::function<void(duitest::Window&)>;
    // Builds a step that removes child from container. With keep true the container hands the
    // child back undeleted and the step deletes it itself, so both paths end with the control
    // gone.
    auto removeFrom = [](const wchar_t* container, const wchar_t* child, bool keep) {
        return [=](duitest::Window& window) {
            auto* holder = static_cast<CContainerUI*>(window[container]->GetInterface(L"Container"));
            CControlUI* taken = window[child];
            // ASSERT_TRUE inside this void lambda ends only the lambda when it fails.
            ASSERT_TRUE(holder->Remove(taken, keep));
            if (keep) delete taken;
        };
    };
    // Each step starts with "send" focused and leaves it unable to hold the focus.
    const std::pair<const char*, Step> steps[] = {
        {"disabled", [](duitest::Window& window) { window[L"send"]->SetEnabled(false); }},
        {"hidden", [](duitest::Window& window) { window[L"send"]->SetVisible(false); }},
        {"its row hidden", [](duitest::Window& window) { window[L"row"]->SetVisible(false); }},
        {"deleted", removeFrom(L"row", L"send", false)},
        {"taken out and kept", removeFrom(L"row", L"send", true)},
        {"its row deleted", removeFrom(L"form", L"row", false)},
        {"its row emptied at once",
         [](duitest::Window& window) {
             // RemoveAll deletes "send" together with all its siblings in "row" at once.
             static_cast<CContainerUI*>(window[L"row"]->GetInterface(L"Container"))->RemoveAll();
         }},
        {"hidden, then its row deleted",
         [=](duitest::Window& window) {
             // Hiding comes first, so a place is remembered for the hidden control, and that place
             // must still hold after its row is deleted.
             window[L"send"]->SetVisible(false);
             removeFrom(L"form", L"row", false)(window);
         }},
        {"disabled, then its row taken out and kept",
         [=](duitest::Window& window) {
             window[L"send"]->SetEnabled(false);
             removeFrom(L"form", L"row", true)(window);
         }},
    };
    // Each step runs twice, once for each direction, and each run uses a fresh window.
    for (const auto& [what, step] : steps) {
        const struct {
            uint32_t keyState;
            const wchar_t* expected;
        } keys[] = {{0, L"signin"}, {MK_SHIFT, L"remember"}};
        for (const auto& [keyState, expected] : keys) {
            SCOPED_TRACE(std::string(what) + (keyState != 0 ? ", Shift+Tab" : ", Tab"));
            duitest::Window window(L"<VerticalLayout name='form'>"
                                   L"<Edit name='email' height='30'/>"
                                   L"<CheckBox name='remember' height='30'/>"
                                   L"<HorizontalLayout name='row' height='30'><Button name='send'/></HorizontalLayout>"
                                   L"<Button name='signin' height='30'/>"
                                   L"</VerticalLayout>");
            window[L"send"]->SetFocus();
            step(window);
            // Whatever the step, the focus is empty before the Tab, so Tab has to start from the
            // remembered place, not from a focused control.
            ASSERT_EQ(window.manager.GetFocus(), nullptr) << "keys go to no control that cannot take them";
            window.manager.HandleKeyDown(VK_TAB, keyState);
            ASSERT_NE(window.manager.GetFocus(), nullptr);
            EXPECT_EQ(window.manager.GetFocus()->GetName(), expected);
        }
    }
}

// A focus the program sets, even to none, moves the focus away from the
// place a control taken out left: Tab starts from the window's first stop.
TEST(TabOrder, AFocusSetAfterTheFocusedControlWentForgetsItsPlace) {
    using Step = std::function<void(duitest::Window&)>;
    // Both ways end with an explicit SetFocus(nullptr) after "send" has already lost the focus.
    const std::pair<const char*, Step> cleared[] = {
        {"none", [](duitest::Window& window) { window.manager.SetFocus(nullptr); }},
        {"the field, then none",
         [](duitest::Window& window) {
             window[L"email"]->SetFocus();
             window.manager.SetFocus(nullptr);
         }},
    };
    for (const auto& [what, clear] : cleared) {
        const struct {
            uint32_t keyState;
            const wchar_t* expected;
        } keys[] = {{0, L"email"}, {MK_SHIFT, L"signin"}};
        for (const auto& [keyState, expected] : keys) {
            SCOPED_TRACE(std::string(what) + (keyState != 0 ? ", Shift+Tab" : ", Tab"));
            duitest::Window window(L"<VerticalLayout name='form'>"
                                   L"<Edit name='email' height='30'/>"
                                   L"<HorizontalLayout name='row' height='30'><Button name='send'/></HorizontalLayout>"
                                   L"<Button name='signin' height='30'/>"
                                   L"</VerticalLayout>");
            // "send" is focused, then disabled (which drops the focus), then its row is deleted,
            // which leaves a place between email and signin that the program's SetFocus below
            // throws away.
            window[L"send"]->SetFocus();
            window[L"send"]->SetEnabled(false);
            static_cast<CContainerUI*>(window[L"form"]->GetInterface(L"Container"))->Remove(window[L"row"]);
            clear(window);
            window.manager.HandleKeyDown(VK_TAB, keyState);
            ASSERT_NE(window.manager.GetFocus(), nullptr);
            EXPECT_EQ(window.manager.GetFocus()->GetName(), expected);
        }
    }
}

// A list of rows (a look and a delete button in each) between a tab above
// and an avatar below, with a folder button in its header, which comes
// after the rows in Tab's order. The focus on a row's delete button when
// that row goes leaves a place between the rows either side of it, which
// stays there while rows come and go around it: Tab goes on to the first
// stop after it, Shift+Tab back to the last stop before it.
TEST(TabOrder, TheRowTheFocusLeftInAListLeavesAPlaceBetweenItsNeighbours) {
    using Step = std::function<void(CListUI&)>;
    // How the focused row goes: deleted alone, or with every row at once.
    enum Taking { kRow, kEveryRow };
    // Markup for one list row whose two buttons are named look<id> and delete<id>.
    auto row = [](const std::wstring& id) {
        return L"<ListContainerElement height='30'><Button name='look" + id + L"'/><Button name='delete" + id +
               L"'/></ListContainerElement>";
    };
    // Builds a step that inserts a row named New at index; CDialogBuilder creates it with the
    // list's manager, so its buttons belong to the same window.
    auto addAt = [row](int index) {
        return [row, index](CListUI& list) {
            CDialogBuilder builder;
            ASSERT_TRUE(list.AddAt(builder.Create(row(L"New"), L"", nullptr, list.GetManager()), index));
        };
    };
    // Builds a step that deletes the row at index.
    auto removeAt = [](int index) { return [index](CListUI& list) { ASSERT_TRUE(list.RemoveAt(index)); }; };
    const Step nothing = [](CListUI&) {};
    // Each case gives the number of rows, the index of the row whose delete button holds the
    // focus, how that row goes, a step run while the focus is empty, and where Tab and Shift+Tab
    // must land.
    const struct {
        const char* what;
        int rows;
        int focused;
        Taking taking;
        Step meanwhile;
        const wchar_t* tab;
        const wchar_t* shiftTab;
    } cases[] = {
        {"a middle row", 4, 2, kRow, nothing, L"look3", L"delete1"},
        {"the last row", 4, 3, kRow, nothing, L"folder", L"delete2"},
        {"the only row", 1, 0, kRow, nothing, L"folder", L"tab"},
        {"a middle row, then a row added at the top", 4, 2, kRow, addAt(0), L"look3", L"delete1"},
        {"a middle row, then the top row taken out", 4, 2, kRow, removeAt(0), L"look3", L"delete1"},
        {"a middle row, then the row before it taken out", 4, 2, kRow, removeAt(1), L"look3", L"delete0"},
        {"a middle row, then the row after it taken out", 4, 2, kRow, removeAt(2), L"folder", L"delete1"},
        {"the last row, then a row added at the top", 4, 3, kRow, addAt(0), L"folder", L"delete2"},
        {"the first row, then a row added where it was", 4, 0, kRow, addAt(0), L"lookNew", L"tab"},
        {"a middle row, with every row at once", 4, 1, kEveryRow, nothing, L"folder", L"tab"},
        {"every row at once, then one added", 4, 1, kEveryRow, addAt(0), L"lookNew", L"tab"},
    };
    // A worked case, "a middle row, then the row after it taken out": with rows 0 to 3 and delete2
    // focused, row 2 goes and leaves a place between delete1 and look3. removeAt(2) then deletes
    // the old row 3, now at index 2, so no row follows the place and Tab reaches folder.
    for (const auto& c : cases) {
        for (const bool forward : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (forward ? ", Tab" : ", Shift+Tab"));
            std::wstring rows;
            for (int i = 0; i < c.rows; ++i) rows += row(std::to_wstring(i));
            duitest::Window window(L"<VerticalLayout><Option name='tab' height='30'/>"
                                   L"<List name='list' height='200'><ListHeader height='20'><ListHeaderItem>"
                                   L"<Button name='folder'/></ListHeaderItem></ListHeader>" +
                                   rows + L"</List><Button name='avatar' height='30'/></VerticalLayout>");
            auto* list = static_cast<CListUI*>(window[L"list"]->GetInterface(L"List"));
            ASSERT_NE(list, nullptr);
            // The loop below presses Tab until this button has the focus, so the button has to be
            // a stop.
            CControlUI* remove = window[L"delete" + std::to_wstring(c.focused)];
            while (window.manager.GetFocus() != remove) window.manager.HandleKeyDown(VK_TAB);
            if (c.taking == kEveryRow) {
                // RemoveAll takes every row, so the place falls between "tab" and the header's
                // folder; a row added afterwards comes after the place, which is why Tab then
                // reaches lookNew.
                list->RemoveAll();
            } else {
                // Kept and freed afterwards, as a row whose own button asked
                // for its deletion is.
                ASSERT_TRUE(list->RemoveAt(list->GetItemIndex(remove->GetParent()), true));
                delete remove->GetParent();
            }
            // Either way the focus is empty before the meanwhile step runs, so the remembered
            // place is all Tab has to go on.
            ASSERT_EQ(window.manager.GetFocus(), nullptr);
            c.meanwhile(*list);
            window.manager.HandleKeyDown(VK_TAB, forward ? 0u : uint32_t{MK_SHIFT});
            ASSERT_NE(window.manager.GetFocus(), nullptr);
            EXPECT_EQ(window.manager.GetFocus()->GetName(), forward ? c.tab : c.shiftTab);
        }
    }
}

// A button disabled while its work runs has the focus back when it is
// enabled again, shown as it was (the ring only when Tab had brought it),
// unless the user put the focus somewhere else meanwhile.
TEST(TabOrder, AButtonDisabledWhileItWorksHasTheFocusBackWhenEnabled) {
    using Step = std::function<void(duitest::Window&)>;
    // Each case gives how send got the focus, what happens while it is disabled, and the focus and
    // keyboard flag expected once it is enabled again.
    const struct {
        const char* what;
        bool byTab;
        Step meanwhile;
        const wchar_t* expected;
        bool fromKeyboard;
    } cases[] = {
        {"reached by Tab", true, [](duitest::Window&) {}, L"send", true},
        {"clicked", false, [](duitest::Window&) {}, L"send", false},
        {"Tab went on meanwhile", true, [](duitest::Window& window) { window.manager.HandleKeyDown(VK_TAB); },
         L"signin", true},
        {"another field clicked meanwhile", true, [](duitest::Window& window) { window[L"email"]->SetFocus(); },
         L"email", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        duitest::Window window(L"<VerticalLayout>"
                               L"<Edit name='email' height='30'/>"
                               L"<Button name='send' height='30'/>"
                               L"<Button name='signin' height='30'/>"
                               L"</VerticalLayout>");
        if (c.byTab) {
            while (window.manager.GetFocus() != window[L"send"]) window.manager.HandleKeyDown(VK_TAB);
        } else {
            // Focus set by code, so IsFocusFromKeyboard is expected to be false after send is
            // enabled again.
            window[L"send"]->SetFocus();
        }
        // Disabling drops the focus, but the manager keeps send and how it got the focus.
        window[L"send"]->SetEnabled(false);
        ASSERT_EQ(window.manager.GetFocus(), nullptr);
        c.meanwhile(window);
        // Send gets the focus back only if nothing took it meanwhile: in "Tab went on", the Tab
        // from send's place already reached signin, and signin keeps it.
        window[L"send"]->SetEnabled(true);
        ASSERT_NE(window.manager.GetFocus(), nullptr);
        EXPECT_EQ(window.manager.GetFocus()->GetName(), c.expected);
        EXPECT_EQ(window.manager.IsFocusFromKeyboard(), c.fromKeyboard);
    }
}

// A stop Tab reaches in a row of a list scrolled out of view comes into view
// with its row: a button so that its ring shows, a text box with its caret;
// back up as well.
TEST(TabOrder, TabScrollsTheRowOfAStopItReachesIntoTheListsView) {
    for (const wchar_t* kind : {L"Button", L"Edit", L"RichEdit"}) {
        SCOPED_TRACE(platform::WideToUtf8(kind));
        std::wstring rows;
        // Ten rows 40 pixels high in a list 100 pixels high: only two and a half rows fit, so
        // stop5 starts well outside the view.
        for (int i = 0; i < 10; ++i) {
            rows += L"<ListContainerElement height='40'><" + std::wstring(kind) + L" name='stop" + std::to_wstring(i) +
                    L"' text='line'/></ListContainerElement>";
        }
        duitest::Window window(L"<VerticalLayout><List name='list' height='100'>" + rows + L"</List></VerticalLayout>");
        auto* list = static_cast<CListUI*>(window[L"list"]->GetInterface(L"List"));
        ASSERT_NE(list, nullptr);
        // A stop counts as shown only when its whole rectangle lies inside the list's; layout is
        // updated first so that scrolling takes effect.
        auto shown = [&](int row) {
            window.manager.UpdateLayout();
            const CDuiRect rc = window[L"stop" + std::to_wstring(row)]->GetPos();
            return rc.top >= list->GetPos().top && rc.bottom <= list->GetPos().bottom;
        };
        // Six Tabs from no focus land on stop0 through stop5 in turn.
        for (int i = 0; i < 6; ++i) window.manager.HandleKeyDown(VK_TAB);
        ASSERT_EQ(window.manager.GetFocus(), window[L"stop5"]);
        EXPECT_TRUE(shown(5));
        // Five Shift+Tabs walk back to stop0, which has to be scrolled back into view.
        for (int i = 0; i < 5; ++i) window.manager.HandleKeyDown(VK_TAB, MK_SHIFT);
        ASSERT_EQ(window.manager.GetFocus(), window[L"stop0"]);
        EXPECT_TRUE(shown(0));
        // The caret check runs only when the stop provides the "RichEdit" interface.
        if (auto* editor = static_cast<CRichEditUI*>(window[L"stop0"]->GetInterface(L"RichEdit"))) {
            EXPECT_TRUE(editor->GetCaretRect().Intersects(list->GetPos())) << "the caret is in view";
        }
    }
}

// A panel shown over the window takes the focus to its first stop and keeps
// Tab inside it, and keys no longer reach a control the program focused
// behind it; hidden, it gives the focus back to the control that opened it
// and lets Tab through the whole window again.
TEST(TabScope, APanelShownOverTheWindowKeepsTabAndTheKeys) {
    // The panel floats over the form at 50,50 to 350,250 and starts hidden; its confirm button is
    // disabled, so its only stops are code and cancel.
    duitest::Window window(L"<Container><VerticalLayout>"
                           L"<Button name='behind' height='30'/><Edit name='field' height='30'/>"
                           L"</VerticalLayout>"
                           L"<VerticalLayout name='panel' tabscope='true' float='true' pos='50,50,350,250' visible='false'>"
                           L"<Edit name='code' height='30'/><Button name='cancel' height='30'/>"
                           L"<Button name='confirm' height='30' enabled='false'/>"
                           L"</VerticalLayout></Container>");
    std::vector<std::wstring> clicks;
    window[L"behind"]->OnNotify += [&clicks](void* param) {
        if (static_cast<TNotifyUI*>(param)->sType == L"click") clicks.push_back(L"behind");
        return true;
    };
    auto walk = [&window](int presses, uint32_t keyState) {
        std::vector<std::wstring> names;
        for (int i = 0; i < presses; ++i) {
            window.manager.HandleKeyDown(VK_TAB, keyState);
            names.push_back(window.manager.GetFocus() != nullptr ? window.manager.GetFocus()->GetName() : L"(none)");
        }
        return names;
    };
    // Before the panel opens, "a" is typed into field and then behind is clicked, so behind has
    // the focus when the panel shows.
    window.Click(L"field");
    window.manager.HandleChar(L'a');
    window.Click(L"behind");
    clicks.clear();
    // Showing a tabscope panel moves the focus to its first stop.
    window[L"panel"]->SetVisible(true);
    EXPECT_EQ(window.manager.GetFocus(), window[L"code"]);
    // The program focuses behind, which is under the panel; Space and Return must not click it.
    window[L"behind"]->SetFocus();
    window.manager.HandleChar(L' ');
    window.manager.HandleKeyDown(VK_RETURN);
    EXPECT_TRUE(clicks.empty()) << "the panel covers the focused button";
    // Starting from behind, Tab stays inside the panel: code, cancel, then around to code, since
    // confirm is disabled.
    EXPECT_EQ(walk(3, 0), (std::vector<std::wstring>{L"code", L"cancel", L"code"}));
    EXPECT_EQ(walk(2, MK_SHIFT), (std::vector<std::wstring>{L"cancel", L"code"}));
    // Typing after the walk goes to code, where the walk left the focus.
    window.manager.HandleChar(L'1');
    EXPECT_EQ(window[L"code"]->GetText(), L"1");
    // Hiding the panel gives the focus back to behind, the control focused when the panel opened,
    // and Tab again covers field and behind.
    window[L"panel"]->SetVisible(false);
    EXPECT_EQ(window.manager.GetFocus(), window[L"behind"]);
    EXPECT_EQ(walk(3, 0), (std::vector<std::wstring>{L"field", L"behind", L"field"}));
    // field still holds only the "a" typed before, so nothing typed while the panel was open
    // reached it.
    EXPECT_EQ(window[L"field"]->GetText(), L"a");
}

// The panel shows the focus on its first stop as the opener showed it: with
// the ring when the keyboard opened it, without after a click; hidden, it
// gives the opener back the focus as it had it.
TEST(TabScope, APanelTakesTheFocusAsItsOpenerHadItAndGivesItBack) {
    const struct {
        const char* how;
        bool byKeyboard;
    } openings[] = {{"Tab and Space", true}, {"a click", false}};
    for (const auto& [how, byKeyboard] : openings) {
        SCOPED_TRACE(how);
        duitest::Window window(L"<Container><VerticalLayout>"
                               L"<Edit name='name' height='30'/><Button name='open' height='30'/>"
                               L"<Button name='next' height='30'/></VerticalLayout>"
                               L"<VerticalLayout name='panel' tabscope='true' float='true' pos='50,50,350,250' visible='false'>"
                               L"<Button name='ok' height='30'/><Button name='cancel' height='30'/>"
                               L"</VerticalLayout></Container>");
        // open shows the panel when clicked and cancel hides it.
        ShowPanelOnClick(window, L"open", true);
        ShowPanelOnClick(window, L"cancel", false);
        // Two Tabs reach name and then open, and Space clicks open.
        if (byKeyboard) {
            window.manager.HandleKeyDown(VK_TAB);
            window.manager.HandleKeyDown(VK_TAB);
            window.manager.HandleChar(L' ');
        } else {
            window.Click(L"open");
        }
        ASSERT_TRUE(window[L"panel"]->IsVisible());
        EXPECT_EQ(window.manager.GetFocus(), window[L"ok"]);
        // ok gets the keyboard flag the same way open had it.
        EXPECT_EQ(window.manager.IsFocusFromKeyboard(), byKeyboard);
        // open loses the focus while the panel holds it.
        EXPECT_FALSE(window[L"open"]->IsFocused());
        // Tab moves from ok to cancel, and Return clicks cancel, which hides the panel.
        window.manager.HandleKeyDown(VK_TAB);
        window.manager.HandleKeyDown(VK_RETURN);
        ASSERT_FALSE(window[L"panel"]->IsVisible());
        EXPECT_EQ(window.manager.GetFocus(), window[L"open"]);
        EXPECT_EQ(window.manager.IsFocusFromKeyboard(), byKeyboard);
        // Back on open, Tab goes on to next as it would from any focus.
        window.manager.HandleKeyDown(VK_TAB);
        EXPECT_EQ(window.manager.GetFocus(), window[L"next"]);
    }
}

// A panel that closes while its opener is disabled leaves the focus at the
// opener's place; enabled again, the opener has it back as it had it when
// the panel opened, however the focus moved inside the panel.
TEST(TabScope, AnOpenerDisabledWhileItsPanelIsOpenHasTheFocusBackWhenEnabled) {
    const struct {
        const char* how;
        bool byKeyboard;
    } openings[] = {{"Tab and Space, then a click inside", true}, {"a click, then Tab inside", false}};
    for (const auto& [how, byKeyboard] : openings) {
        SCOPED_TRACE(how);
        duitest::Window window(L"<Container><VerticalLayout>"
                               L"<Edit name='name' height='30'/><Button name='open' height='30'/></VerticalLayout>"
                               L"<VerticalLayout name='panel' tabscope='true' float='true' pos='50,50,350,250' visible='false'>"
                               L"<Button name='ok' height='30'/></VerticalLayout></Container>");
        ShowPanelOnClick(window, L"open", true);
        // Opened by keyboard, the click on ok then makes the focus inside come from the mouse;
        // opened by a click, a Tab inside makes it keyboard focus instead.
        if (byKeyboard) {
            while (window.manager.GetFocus() != window[L"open"]) window.manager.HandleKeyDown(VK_TAB);
            window.manager.HandleChar(L' ');
            ASSERT_TRUE(window[L"panel"]->IsVisible());
            window.Click(L"ok");
        } else {
            window.Click(L"open");
            ASSERT_TRUE(window[L"panel"]->IsVisible());
            // The panel holds only ok, so this Tab wraps back onto ok, now as keyboard focus.
            window.manager.HandleKeyDown(VK_TAB);
        }
        ASSERT_EQ(window.manager.GetFocus(), window[L"ok"]);
        ASSERT_NE(window.manager.IsFocusFromKeyboard(), byKeyboard) << "inside, the focus moved the other way";
        // open is disabled before the panel closes, so the focus cannot return to it and stays
        // empty.
        window[L"open"]->SetEnabled(false);
        window[L"panel"]->SetVisible(false);
        ASSERT_EQ(window.manager.GetFocus(), nullptr);
        window[L"open"]->SetEnabled(true);
        // Once enabled, open gets the focus with the flag it had when the panel opened, not the
        // flag ok had at the end.
        EXPECT_EQ(window.manager.GetFocus(), window[L"open"]);
        EXPECT_EQ(window.manager.IsFocusFromKeyboard(), byKeyboard);
    }
}

// A panel gives back the place where the focus was when it opened, even
// when its opener went or moved meanwhile: the opener's row deleted while
// the panel is open leaves its place, an opener that disabled itself while
// its work ran gets the focus back as Tab had given it, and the place a
// deleted row left under the focus lasts through a panel shown over it.
// One the program put outside the panel stays where it is.
TEST(TabScope, APanelGivesBackThePlaceTheFocusHadWhenItOpened) {
    using Step = std::function<void(duitest::Window&)>;
    // Presses Tab at most ten times until the named control has the focus, then asserts that it
    // does, so a missing stop fails the test instead of looping forever.
    auto tabTo = [](duitest::Window& window, const wchar_t* name) {
        for (int i = 0; i < 10 && window.manager.GetFocus() != window[name]; ++i) window.manager.HandleKeyDown(VK_TAB);
        ASSERT_EQ(window.manager.GetFocus(), window[name]);
    };
    // Remove without keep deletes "row" and the "open" button inside it.
    auto deleteRow = [](duitest::Window& window) {
        static_cast<CContainerUI*>(window[L"rows"]->GetInterface(L"Container"))->Remove(window[L"row"]);
    };
    auto show = [](duitest::Window& window, bool shown) { window[L"panel"]->SetVisible(shown); };
    // Each case gives the steps around the panel and then the expected focus, keyboard flag, and
    // Tab and Shift+Tab targets once it has closed.
    const struct {
        const char* what;
        // From Tab on the opener to the panel shown.
        Step opening;
        // While the panel is open, and once it is closed.
        Step meanwhile;
        Step afterwards;
        // The focus once the panel closed, and the first stop Tab and
        // Shift+Tab go to from there.
        const wchar_t* focus;
        bool fromKeyboard;
        const wchar_t* tab;
        const wchar_t* shiftTab;
    } cases[] = {
        {"the opener's row deleted", [&](duitest::Window& w) { w.manager.HandleChar(L' '); }, deleteRow,
         [](duitest::Window&) {}, nullptr, false, L"next", L"name"},
        {"the opener disabled before it showed the panel, enabled while it is open",
         [&](duitest::Window& w) {
             w[L"open"]->SetEnabled(false);
             show(w, true);
         },
         [](duitest::Window& w) { w[L"open"]->SetEnabled(true); }, [](duitest::Window&) {}, L"open", true, L"next",
         L"name"},
        {"the opener disabled before it showed the panel, enabled after it closed",
         [&](duitest::Window& w) {
             w[L"open"]->SetEnabled(false);
             show(w, true);
         },
         [](duitest::Window&) {}, [](duitest::Window& w) { w[L"open"]->SetEnabled(true); }, L"open", true, L"next",
         L"name"},
        {"shown over the place of a deleted row",
         [&](duitest::Window& w) {
             deleteRow(w);
             show(w, true);
         },
         [](duitest::Window&) {}, [](duitest::Window&) {}, nullptr, false, L"next", L"name"},
        {"the program focused a field behind it", [&](duitest::Window& w) { w.manager.HandleChar(L' '); },
         [](duitest::Window& w) { w[L"name"]->SetFocus(); }, [](duitest::Window&) {}, L"name", false, L"open",
         L"next"},
    };
    // A worked case, "the program focused a field behind it": name keeps the focus after the panel
    // closes, not as keyboard focus; Tab goes to open, and Shift+Tab wraps from the first stop to
    // next.
    for (const auto& c : cases) {
        for (const bool forward : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (forward ? ", Tab" : ", Shift+Tab"));
            duitest::Window window(L"<Container><VerticalLayout>"
                                   L"<Edit name='name' height='30'/>"
                                   L"<VerticalLayout name='rows' height='30'>"
                                   L"<HorizontalLayout name='row'><Button name='open'/></HorizontalLayout>"
                                   L"</VerticalLayout><Button name='next' height='30'/></VerticalLayout>"
                                   L"<VerticalLayout name='panel' tabscope='true' float='true' pos='50,50,350,250' visible='false'>"
                                   L"<Button name='ok' height='30'/><Button name='cancel' height='30'/>"
                                   L"</VerticalLayout></Container>");
            ShowPanelOnClick(window, L"open", true);
            // Every case starts with open reached by Tab, so it holds keyboard focus before the
            // panel opens.
            tabTo(window, L"open");
            // Opening either clicks open with Space or disables open and shows the panel from
            // code.
            c.opening(window);
            ASSERT_TRUE(window[L"panel"]->IsVisible());
            EXPECT_EQ(window.manager.GetFocus(), window[L"ok"]);
            EXPECT_TRUE(window.manager.IsFocusFromKeyboard()) << "the first stop shows the ring Tab gave the opener";
            c.meanwhile(window);
            show(window, false);
            c.afterwards(window);
            // nullptr in the table means the panel must leave the focus empty and give back only a
            // place.
            EXPECT_EQ(window.manager.GetFocus(), c.focus != nullptr ? window[c.focus] : nullptr);
            // The keyboard flag is checked only when some control has the focus.
            if (c.focus != nullptr) {
                EXPECT_EQ(window.manager.IsFocusFromKeyboard(), c.fromKeyboard);
            }
            window.manager.HandleKeyDown(VK_TAB, forward ? 0u : uint32_t{MK_SHIFT});
            ASSERT_NE(window.manager.GetFocus(), nullptr);
            EXPECT_EQ(window.manager.GetFocus()->GetName(), forward ? c.tab : c.shiftTab);
        }
    }
}

// What the manager remembers of the focus (the place of a hidden control,
// of one taken out, the control that opened a panel) is deleted with the
// controls; Tab and closing the panel afterwards touch none of it, and go
// on from the place the deleted controls left.
TEST(TabOrder, TabAfterWhatTheFocusLeftWasDeletedTouchesNothingFreed) {
    using Step = std::function<void(duitest::Window&)>;
    // RemoveAll on the named container deletes all of its children.
    auto empty = [](duitest::Window& window, const wchar_t* name) {
        static_cast<CContainerUI*>(window[name]->GetInterface(L"Container"))->RemoveAll();
    };
    const std::pair<const char*, Step> steps[] = {
        {"hidden, then deleted",
         [&](duitest::Window& window) {
             // Hiding b keeps its place, and deleting its row then frees b itself.
             window[L"b"]->SetVisible(false);
             empty(window, L"row");
         }},
        {"taken out, then its row deleted",
         [&](duitest::Window& window) {
             // Remove without keep frees b, then RemoveAll frees the row around b's place.
             static_cast<CContainerUI*>(window[L"row"]->GetInterface(L"Container"))->Remove(window[L"b"]);
             empty(window, L"rows");
         }},
        {"opened a panel, then deleted",
         [&](duitest::Window& window) {
             // Showing the panel records b as the opener; b is deleted while the panel is open,
             // and closing the panel afterwards must not touch b.
             window[L"panel"]->SetVisible(true);
             empty(window, L"row");
             window[L"panel"]->SetVisible(false);
         }},
    };
    // From b's place between a and c, every step expects Tab to reach c and Shift+Tab to reach a.
    const struct {
        uint32_t keyState;
        const wchar_t* expected;
    } keys[] = {{0, L"c"}, {MK_SHIFT, L"a"}};
    for (const auto& [what, step] : steps) {
        for (const auto& [keyState, expected] : keys) {
            SCOPED_TRACE(std::string(what) + (keyState != 0 ? ", Shift+Tab" : ", Tab"));
            duitest::Window window(L"<Container><VerticalLayout>"
                                   L"<Edit name='a' height='30'/>"
                                   L"<VerticalLayout name='rows' height='30'>"
                                   L"<HorizontalLayout name='row'><Button name='b'/></HorizontalLayout></VerticalLayout>"
                                   L"<Edit name='c' height='30'/></VerticalLayout>"
                                   L"<VerticalLayout name='panel' tabscope='true' float='true' pos='50,50,350,250' visible='false'>"
                                   L"<Button name='ok' height='30'/></VerticalLayout></Container>");
            window[L"b"]->SetFocus();
            step(window);
            window.manager.HandleKeyDown(VK_TAB, keyState);
            ASSERT_NE(window.manager.GetFocus(), nullptr);
            EXPECT_EQ(window.manager.GetFocus()->GetName(), expected);
        }
    }
}

// The colour of one pixel of the window painted whole.
uint32_t PixelAt(duitest::Window& window, CDuiPoint pt) {
    // Layout runs first so that positions match what Paint draws.
    window.manager.UpdateLayout();
    // A fixed 400 by 300 ARGB32 surface; pt must lie inside it, because the read below does not
    // check bounds.
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 300), cairo_surface_destroy);
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr(cairo_create(surface.get()), cairo_destroy);
    // Paints the window's whole 400 by 300 area onto the surface.
    window.manager.Paint(cr.get(), CDuiRect(0, 0, 400, 300));
    // Cairo requires a flush after drawing before the raw pixel data is read.
    cairo_surface_flush(surface.get());
    // Rows are stride bytes apart, which can be more than four times the width, so row y starts at
    // data plus y times stride.
    const unsigned char* row = cairo_image_surface_get_data(surface.get()) +
                               static_cast<ptrdiff_t>(pt.y) * cairo_image_surface_get_stride(surface.get());
    // ARGB32 pixels are native-endian 32-bit words, so the value reads as 0xAARRGGBB, the same
    // form as the colours written in the layouts.
    return reinterpret_cast<const uint32_t*>(row)[pt.x];
}

// The colour of the pixel at the middle of a control's left border.
uint32_t LeftBorderPixel(duitest::Window& window, const std::wstring& name) {
    // For example, a control spanning y 30 to 60 gives the pixel at (left, 45).
    const CDuiRect rc = window.Pos(name);
    return PixelAt(window, CDuiPoint{rc.left, (rc.top + rc.bottom) / 2});
}

TEST(FocusRing, AButtonShowsItsFocusWhenTabBroughtItNotAfterAClick) {
    duitest::Window window(L"<VerticalLayout bkcolor='#ffffffff'><Edit name='email' height='30'/>"
                           L"<Button name='signin' height='30' bordersize='1' focusbordercolor='#ff0000ff'/>"
                           L"</VerticalLayout>");
    // The same value as focusbordercolor, read as a single 32-bit ARGB word.
    const uint32_t ring = 0xFF0000FF;
    // A click gives signin the focus without the keyboard flag.
    window.Click(L"signin");
    ASSERT_EQ(window.manager.GetFocus(), window[L"signin"]);
    EXPECT_NE(LeftBorderPixel(window, L"signin"), ring) << "a click draws no focus ring";
    // Shift+Tab to email and Tab back make signin's focus come from the keyboard.
    window.manager.HandleKeyDown(VK_TAB, MK_SHIFT);
    window.manager.HandleKeyDown(VK_TAB);
    ASSERT_EQ(window.manager.GetFocus(), window[L"signin"]);
    EXPECT_EQ(LeftBorderPixel(window, L"signin"), ring) << "Tab shows where the focus is";
    window.Click(L"signin");
    EXPECT_NE(LeftBorderPixel(window, L"signin"), ring) << "a click on the focused button hides the ring again";
}

// Buttons, options and check boxes without a focused look of their own get
// the toolkit's ring when Tab brings the focus, and none after a click; a
// text box shows its caret instead. The ring stands out on a white window
// and on the control's own fill, even one in the ring's colour; it keeps
// inside the control's own border and round corners.
TEST(FocusRing, AControlWithoutAFocusedLookGetsARingItsUserSees) {
    // Controls 30 pixels high, 4 pixels apart, inside a 10-pixel inset on a white window; "blue"
    // and "dark" have their own fill, and "blue" and "bordered" have round corners.
    duitest::Window window(L"<VerticalLayout bkcolor='#ffffffff' inset='10,10,10,10' childpadding='4'>"
                           L"<Button name='button' height='30'/><Option name='option' height='30'/>"
                           L"<CheckBox name='check' height='30'/><Edit name='edit' height='30'/>"
                           L"<RichEdit name='rich' height='30'/>"
                           L"<Button name='blue' height='30' borderround='30,30' bkcolor='#ff0a85ff'/>"
                           L"<Button name='dark' height='30' bkcolor='#ff00478f'/>"
                           L"<Button name='bordered' height='30' bordersize='2' bordercolor='#ff8c8c8c' borderround='30,30'/>"
                           L"</VerticalLayout>");
    // The baseline is painted with no focus at all.
    window.manager.SetFocus(nullptr);
    const test::PaintedWindow unfocused = test::PaintWhole(window.manager);
    // The ring lies along the edges; a caret in the middle of a line of
    // text does not reach the top rows.
    auto ringSeen = [&](const wchar_t* name) {
        // Only the top six rows of the control are compared.
        CDuiRect top = window.Pos(name);
        top.bottom = top.top + 6;
        return test::SeenInside(unfocused, test::PaintWhole(window.manager), top);
    };
    const struct {
        const wchar_t* name;
        bool ring;
    } stops[] = {{L"button", true}, {L"option", true}, {L"check", true},   {L"edit", false},
                 {L"rich", false},  {L"blue", true},   {L"dark", true},    {L"bordered", true}};
    // Tab walks the stops in layout order, and each one is compared against the unfocused
    // baseline.
    for (const auto& stop : stops) {
        SCOPED_TRACE(platform::WideToUtf8(stop.name));
        window.manager.HandleKeyDown(VK_TAB);
        ASSERT_EQ(window.manager.GetFocus(), window[stop.name]);
        // More than 20 changed pixels in the top rows count as a ring; the two edits must show
        // none, since their caret stays away from those rows.
        EXPECT_EQ(ringSeen(stop.name) > 20, stop.ring) << ringSeen(stop.name);
        const test::PaintedWindow focused = test::PaintWhole(window.manager);
        // No pixel on the control's own border may change.
        EXPECT_EQ(test::ChangedOnBorder(unfocused, focused, *window[stop.name]), 0) << "the ring is inside the border";
    }
    for (const wchar_t* name : {L"blue", L"bordered"}) {
        SCOPED_TRACE(platform::WideToUtf8(name));
        while (window.manager.GetFocus() != window[name]) window.manager.HandleKeyDown(VK_TAB);
        // Pixels outside the round corners must match the baseline.
        EXPECT_EQ(test::ChangedOutsideCorners(unfocused, test::PaintWhole(window.manager), window.Pos(name)), 0)
            << "the corners stay round";
    }
    for (const wchar_t* name : {L"button", L"option", L"check", L"blue"}) {
        SCOPED_TRACE(platform::WideToUtf8(name));
        // After each click the pointer leaves the window before painting, so the comparison is
        // made without the pointer over the control.
        window.Click(name);
        window.manager.HandleMouseLeaveWindow();
        EXPECT_EQ(ringSeen(name), 0) << "a click draws no ring";
    }
}

// Removing with keep detaches "panel" and its child from the window: name lookups miss them and
// their timers are dropped, yet the objects stay alive and can be added back.
TEST(Finding, AKeptSubtreeLeavesTheWindowWhole) {
    duitest::Window window(L"<VerticalLayout name='root'><VerticalLayout name='panel'><Label name='inner'/></VerticalLayout></VerticalLayout>");
    auto* root = static_cast<CContainerUI*>(window[L"root"]->GetInterface(L"Container"));
    CControlUI* panel = window[L"panel"];
    CControlUI* inner = window[L"inner"];
    // The timer is set on the child, not on the removed node, to show that the whole subtree
    // leaves.
    window.manager.SetTimer(inner, 3, 100);
    ASSERT_TRUE(root->Remove(panel, true));
    EXPECT_EQ(window[L"inner"], nullptr);
    EXPECT_FALSE(window.manager.HasTimer(inner, 3));
    // Added again, it is found again.
    root->Add(panel);
    // After Add, the same object is found again under its name.
    EXPECT_EQ(window[L"inner"], inner);
}

TEST(Finding, ByNameInASubtreeAndByClass) {
    duitest::Window window(
        L"<VerticalLayout><VerticalLayout name='left'><Label name='x' text='1'/></VerticalLayout>"
        L"<VerticalLayout name='right'><Label name='y'/><Button name='z'/></VerticalLayout></VerticalLayout>");
    CPaintManagerUI& pm = window.manager;
    // x sits under "left", so a search limited to "right" does not find it.
    EXPECT_EQ(pm.FindSubControlByName(window[L"right"], L"x"), nullptr);
    EXPECT_EQ(pm.FindSubControlByName(window[L"left"], L"x"), window[L"x"]);
    // The class is matched by the string "ButtonUI", and the first match under "right" is z.
    EXPECT_EQ(pm.FindSubControlByClass(window[L"right"], L"ButtonUI"), window[L"z"]);
    // Renaming updates the lookup: the old name finds nothing and the new name finds the control.
    window[L"x"]->SetName(L"renamed");
    EXPECT_EQ(pm.FindControl(L"x"), nullptr);
    EXPECT_NE(pm.FindControl(L"renamed"), nullptr);
}

TEST(Measuring, WrapsAtTheWidthAndMeasuresHtmlLikePlainText) {
    // Registers font id 0 at size 16; every measurement below uses font 0.
    duitest::Window window(L"<Window><Font id='0' name='微软雅黑' size='16'/><VerticalLayout/></Window>");
    CPaintManagerUI& pm = window.manager;
    // The last argument turns markup parsing on; the text is "test" on one line in a 100 by 50
    // box.
    const CDuiRect line = pm.MeasureText(CDuiRect(0, 0, 100, 50), L"test", 0, DT_SINGLELINE, true);
    EXPECT_GT(line.GetWidth(), 10);
    EXPECT_GT(line.GetHeight(), 10);
    const std::wstring longText = L"A long tip that has to wrap inside the box over several lines of text";
    // DT_WORDBREAK wraps the long text into the 200-pixel width, giving at least two lines.
    const CDuiRect wrapped = pm.MeasureText(CDuiRect(0, 0, 200, 10000), longText, 0, DT_WORDBREAK, false);
    EXPECT_LE(wrapped.GetWidth(), 200);
    EXPECT_GE(wrapped.GetHeight(), 2 * line.GetHeight());
    // DT_SINGLELINE keeps the same text on one line, wider than 200 and one line high.
    const CDuiRect oneLine = pm.MeasureText(CDuiRect(0, 0, 200, 10000), longText, 0, DT_SINGLELINE, false);
    EXPECT_GT(oneLine.GetWidth(), 200);
    EXPECT_EQ(oneLine.GetHeight(), line.GetHeight());
    // Markup takes no room; a gap of 2 takes two pixels.
    const CDuiRect plain = pm.MeasureText(CDuiRect(0, 0, 400, 100), L"Sign in", 0, DT_SINGLELINE, false);
    const CDuiRect html = pm.MeasureText(CDuiRect(0, 0, 400, 100), L"<c #ff4040>Sign in</c>", 0, DT_SINGLELINE, true);
    const CDuiRect gap = pm.MeasureText(CDuiRect(0, 0, 400, 100), L"<x 2><c #ff4040>Sign in</c></x>", 0, DT_SINGLELINE, true);
    // The colour tag adds no width, so the measured width equals the plain text's.
    EXPECT_EQ(html.GetWidth(), plain.GetWidth());
    EXPECT_EQ(gap.GetWidth(), plain.GetWidth() + 2);
    // DPI 200 is expected to double widths, allowing 4 pixels for rounding; the font test below
    // expects 16 to become 24 at 150, the same scale of DPI over 100.
    pm.SetDPI(200);
    const CDuiRect doubled = pm.MeasureText(CDuiRect(0, 0, 400, 100), L"Sign in", 0, DT_SINGLELINE, false);
    EXPECT_NEAR(doubled.GetWidth(), 2 * plain.GetWidth(), 4);
}

TEST(Measuring, AutoWidthLabelFollowsItsText) {
    duitest::Window window(
        L"<HorizontalLayout><Label name='l' autocalcwidth='true' textpadding='20,5,20,5' text='abc'/><Control name='rest'/></HorizontalLayout>");
    // textpadding puts 20 pixels on each side, so the label is wider than 40 even before its text
    // is counted.
    const int narrow = window.Pos(L"l").GetWidth();
    window[L"l"]->SetText(L"abcabcabcabc");
    const int wide = window.Pos(L"l").GetWidth();
    EXPECT_GT(narrow, 40);
    EXPECT_GT(wide, narrow);
    // The label starts at x 0, so its right edge equals its width, and "rest" begins exactly
    // there.
    EXPECT_EQ(window.Pos(L"rest").left, wide);
}

}  // namespace

namespace {

// Each driver call acts only where a user could act: it returns false for a disabled, hidden,
// covered or unknown control.
TEST(HeadlessDriver, ClicksAndTypesOnlyWhereAUserCould) {
    duitest::Window window(
        L"<VerticalLayout><Edit name='et' height='30'/><Button name='off' height='30' enabled='false'/>"
        L"<Button name='hidden' height='30' visible='false'/><Button name='under' height='30'/>"
        L"<Label name='cover' float='true' pos='0,60,400,90'/>"
        L"<Label name='link' height='30' showhtml='true' text='see &lt;a terms&gt;terms&lt;/a&gt;'/></VerticalLayout>");
    DuiLib::CHeadlessDriver driver(window.manager);
    std::vector<std::wstring> log;
    Recorder recorder(log, L"n");
    window.manager.AddNotifier(&recorder);
    // Type returns true, and the text arrives in the edit.
    EXPECT_TRUE(driver.Type(L"et", L"mail@example.com"));
    EXPECT_EQ(driver.GetText(L"et"), L"mail@example.com");
    EXPECT_FALSE(driver.Click(L"off"));
    EXPECT_FALSE(driver.Click(L"hidden"));
    // The floating "cover" label's rectangle lies over "under", so a point inside "under" hits the
    // label instead.
    EXPECT_FALSE(driver.Click(L"under")) << "a floating label covers it";
    EXPECT_FALSE(driver.Click(L"missing"));
    // With the cover ignoring the mouse, the click goes through and is the last thing logged.
    window[L"cover"]->SetMouseEnabled(false);
    EXPECT_TRUE(driver.Click(L"under"));
    EXPECT_EQ(log.back(), L"n:click:under");

    // A click at the link's text reports its index.
    const DuiLib::CDuiRect rc = window.Pos(L"link");
    // Presses and releases on every second pixel along the label's middle row, so at least one
    // click lands on the link's text without knowing its x position.
    const int y = (rc.top + rc.bottom) / 2;
    for (int x = rc.left; x < rc.right; x += 2) {
        window.manager.HandleButtonDown(DuiLib::CDuiPoint{x, y});
        window.manager.HandleButtonUp(DuiLib::CDuiPoint{x, y});
    }
    // Only checks that at least one "link" notification was logged, not how many.
    EXPECT_NE(std::find(log.begin(), log.end(), L"n:link:link"), log.end());
}

}  // namespace

namespace {

TEST(Fonts, WindowsFontNamesResolveToTheInstalledCjkSans) {
    // No window is needed here: the manager is used on its own to register fonts.
    DuiLib::CPaintManagerUI pm;
    // Registers three names as ids 0 to 2; the loop below expects each of them to load as the same
    // installed family.
    pm.AddFont(0, L"微软雅黑", 16, false, false, false);
    pm.AddFont(1, L"苹方", 24, true, false, false);
    pm.AddFont(2, L"Arial", 12, false, false, false);
    // Asks Pango's default Cairo font map which real font each description resolves to.
    PangoFontMap* fontMap = pango_cairo_font_map_get_default();
    // The context and each loaded font are GObjects, released with g_object_unref when their
    // unique_ptr goes out of scope.
    std::unique_ptr<PangoContext, void (*)(gpointer)> context(pango_font_map_create_context(fontMap), g_object_unref);
    for (int id = 0; id < 3; ++id) {
        std::unique_ptr<PangoFont, void (*)(gpointer)> font(pango_font_map_load_font(fontMap, context.get(), pm.GetFont(id)),
                                                             g_object_unref);
        ASSERT_NE(font, nullptr);
        // pango_font_describe returns a new description owned by the caller, which is freed two
        // lines below.
        PangoFontDescription* loaded = pango_font_describe(font.get());
        EXPECT_STREQ(pango_font_description_get_family(loaded), "Noto Sans CJK SC") << id;
        pango_font_description_free(loaded);
    }
    // At 150 the size-16 font 0 is expected at 24 (16 times 150 over 100), expressed in Pango
    // units of PANGO_SCALE.
    pm.SetDPI(150);
    EXPECT_EQ(pango_font_description_get_size(pm.GetFont(0)), 24 * PANGO_SCALE) << "sizes follow the scale";
}

}  // namespace

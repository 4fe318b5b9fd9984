#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dui/CEditHistory.h"
#include "platform/dui/CEditUI.h"
#include "platform/dui/Clipboard.h"
#include "tests/platform/dui/DuiTestSupport.h"

using namespace DuiLib;

namespace {

using Kind = CEditHistory::Kind;

// One change of the text: `length` copies of `letter` put in at its end, or
// in place of all of it (a select-all and a paste).
struct Change {
    Kind kind;
    bool replacesAll;
    size_t length;
    wchar_t letter;
};

Change Appended(size_t length, wchar_t letter = L'a', Kind kind = Kind::Other) {
    return Change{kind, false, length, letter};
}
Change Pasted(size_t length, wchar_t letter) { return Change{Kind::Other, true, length, letter}; }

void Apply(const Change& change, std::wstring& text) {
    const size_t position = change.replacesAll ? 0 : text.size();
    text.replace(position, text.size() - position, change.length, change.letter);
}

// Makes the change to the text as an editor does, recording it first.
void Record(CEditHistory& history, const Change& change, std::wstring& text, CTextSelection& selection) {
    const size_t position = change.replacesAll ? 0 : text.size();
    const std::wstring inserted(change.length, change.letter);
    history.Record(change.kind, static_cast<int>(position), text.substr(position), inserted, selection);
    Apply(change, text);
    const int end = static_cast<int>(text.size());
    selection.Select(end, end, end);
}

struct BoundCase {
    const char* what;
    std::wstring text;
    std::vector<Change> changes;
    size_t undos;    // the steps that can be taken back
    size_t dropped;  // the leading changes no undo takes back any more
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.what; }

std::vector<Change> Repeated(size_t count, const Change& change) { return std::vector<Change>(count, change); }

std::vector<Change> Pastes(size_t count, size_t length) {
    std::vector<Change> pastes;
    for (size_t i = 0; i < count; ++i) pastes.push_back(Pasted(length, static_cast<wchar_t>(L'A' + i % 26)));
    return pastes;
}

const size_t kSteps = CEditHistory::kMaxSteps;
const size_t kText = CEditHistory::kMaxCharacters;

class EditHistoryBounds : public ::testing::TestWithParam<BoundCase> {};

// Undo as far as it goes reaches the text as it was before the oldest step
// kept, and redo as far as it goes brings back the last.
TEST_P(EditHistoryBounds, KeepsTheLastStepsWithinTheirCountAndText) {
    const BoundCase& c = GetParam();
    CEditHistory history;
    std::wstring text = c.text;
    CTextSelection selection;
    for (const Change& change : c.changes) Record(history, change, text, selection);
    const std::wstring last = text;

    std::wstring oldest = c.text;
    for (size_t i = 0; i < c.dropped; ++i) Apply(c.changes[i], oldest);
    size_t undos = 0;
    while (history.Undo(text, selection)) ++undos;
    EXPECT_EQ(undos, c.undos);
    EXPECT_TRUE(text == oldest) << "undone back to " << text.size() << " characters, not " << oldest.size();
    while (history.Redo(text, selection)) {
    }
    EXPECT_TRUE(text == last) << "redone to " << text.size() << " characters, not " << last.size();
}

const BoundCase kBoundCases[] = {
    {"a thousand small steps are all kept", L"", Repeated(kSteps, Appended(1)), kSteps, 0},
    {"the step after the thousandth drops the oldest", L"", Repeated(kSteps + 1, Appended(1)), kSteps, 1},
    {"steps of text up to the bound are all kept", L"", Repeated(2, Appended(kText / 2)), 2, 0},
    {"a character past the bound drops the oldest step", L"", {Appended(kText / 2), Appended(kText / 2), Appended(1)},
     2, 1},
    {"the text replaced counts as the text put in does", std::wstring(kText / 2, L'x'),
     {Pasted(kText / 4, L'A'), Pasted(kText / 4, L'B')}, 1, 1},
    {"a step larger than the bound is kept alone, so it can be undone", L"start",
     {Appended(3), Appended(kText + 1, L'b')}, 1, 1},
    {"a small step after a step larger than the bound drops it", L"",
     {Appended(kText + 1), Appended(1, L'b')}, 1, 1},
    {"typing on in its step past the bound drops the oldest step", L"",
     {Appended(kText - 10), Appended(6, L'b', Kind::Typing), Appended(6, L'b', Kind::Typing)}, 1, 1},
    // Each paste holds the text it replaced and its own: 65,534 characters,
    // so 30 fit in two million.
    {"select-all and pastes of a full transcript line keep what fits", L"", Pastes(200, 32767), 30, 170},
};

INSTANTIATE_TEST_SUITE_P(EditHistory, EditHistoryBounds, ::testing::ValuesIn(kBoundCases));

TEST(EditHistory, StepsUndoneAndThenForgottenNoLongerCount) {
    CEditHistory history;
    std::wstring text;
    CTextSelection selection;
    for (const Change& change : Repeated(3, Appended(kText / 3))) Record(history, change, text, selection);
    ASSERT_TRUE(history.Undo(text, selection));
    ASSERT_TRUE(history.Undo(text, selection));
    // What was undone is forgotten, and no longer counts: two more steps of
    // the same size fit beside the first.
    Record(history, Appended(kText / 3, L'b'), text, selection);
    Record(history, Appended(kText / 3, L'c'), text, selection);
    size_t undos = 0;
    while (history.Undo(text, selection)) ++undos;
    EXPECT_EQ(undos, 3u);
    EXPECT_TRUE(text.empty());
}

// Through an edit, as the user does it: Ctrl+A and Ctrl+V of a clipboard
// as long as the edit takes, again and again.
TEST(EditHistory, AnEditPastedIntoAgainAndAgainUndoesOnlyWhatFitsTheBound) {
    duitest::Window window(L"<VerticalLayout><Edit name='box' height='40'/></VerticalLayout>");
    auto* edit = static_cast<CEditUI*>(window[L"box"]);
    const size_t length = 32767;
    edit->SetMaxChar(static_cast<unsigned>(length));
    edit->SetFocus();
    const size_t pastes = 40;
    for (size_t i = 0; i < pastes; ++i) {
        SetClipboardText(std::wstring(length, static_cast<wchar_t>(L'A' + i % 26)));
        window.manager.HandleChar(L'a' - 'a' + 1, MK_CONTROL);
        window.manager.HandleChar(L'v' - 'a' + 1, MK_CONTROL);
    }
    const size_t kept = kText / (2 * length);
    for (size_t i = 0; i < kept; ++i) window.manager.HandleChar(L'z' - 'a' + 1, MK_CONTROL);
    const wchar_t oldest = static_cast<wchar_t>(L'A' + (pastes - 1 - kept) % 26);
    EXPECT_TRUE(edit->GetText() == std::wstring(length, oldest)) << "the paste before the oldest step kept";
    window.manager.HandleChar(L'z' - 'a' + 1, MK_CONTROL);
    EXPECT_TRUE(edit->GetText() == std::wstring(length, oldest)) << "nothing older to take back";
}

}  // namespace

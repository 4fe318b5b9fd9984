/*
 * Checks that containers keep each child's position correct through a long, repeatable run of
 * random edits. A shared template drives one container through insertions, removals, hand-overs to
 * a second container, moves and appends, while a plain vector mirrors the order the container
 * should hold. After every step the test compares each slot and each child's reported index
 * against that vector. It also checks that children handed to the other container report -1 here
 * and their own index there. The template runs once for a plain container and once for a list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "platform/dui/CContainerUI.h"
#include "platform/dui/CListContainerElementUI.h"
#include "platform/dui/CListUI.h"

using DuiLib::CContainerUI;
using DuiLib::CControlUI;
using DuiLib::CListUI;

namespace {

// A child's index is kept in the child, not searched for: after any mix of
// insertions, removals, moves and hand-overs to another container, every
// control must still report exactly where it is, and -1 where it is not.
template <class Container>
void CheckIndicesAfterRandomChanges() {
    // The container under test; every edit below is mirrored in `model`.
    Container container;
    // Receives the controls taken out by the hand-over step, so they are still owned after leaving
    // `container`.
    CContainerUI other;
    std::vector<CControlUI*> model;      // what the container should hold, in order
    std::vector<CControlUI*> elsewhere;  // taken out whole and given to `other`
    // A fixed seed makes the 2000 steps the same on every run, so a failing step number can be
    // reproduced.
    std::mt19937 random(7);
    // Draws uniformly from 0 to count - 1; count must be at least one, which the branch at the top
    // of the loop ensures by inserting whenever the model is empty.
    auto pick = [&random](size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); };
    auto fresh = [&random]() -> CControlUI* {
        // List rows of either kind: plain placeholders and list elements.
        if (random() % 2 == 0) return new CControlUI();
        return new DuiLib::CListContainerElementUI();
    };
    // `what` splits six ways: 0 and 1 insert at a random place, 2 removes by index, 3 hands a
    // child to `other`, 4 moves a child, and 5 appends.
    for (int step = 0; step < 2000; ++step) {
        const unsigned what = random() % 6;
        if (what <= 1 || model.empty()) {
            // Inserting may go one past the last element, so appending through AddAt is covered
            // too.
            const size_t at = model.empty() ? 0 : pick(model.size() + 1);
            CControlUI* control = fresh();
            ASSERT_TRUE(container.AddAt(control, static_cast<int>(at)));
            model.insert(model.begin() + static_cast<long>(at), control);
        } else if (what == 2) {
            const size_t at = pick(model.size());
            ASSERT_TRUE(container.RemoveAt(static_cast<int>(at)));
            model.erase(model.begin() + static_cast<long>(at));
        } else if (what == 3) {
            const size_t at = pick(model.size());
            CControlUI* control = model[at];
            ASSERT_TRUE(container.Remove(control, true));
            model.erase(model.begin() + static_cast<long>(at));
            ASSERT_TRUE(other.AddAt(control, 0));
            elsewhere.push_back(control);
        } else if (what == 4) {
            const size_t from = pick(model.size());
            const size_t to = pick(model.size());
            CControlUI* control = model[from];
            // The target index counts positions after the child is taken out, which is why the
            // model erases before it inserts; `to` stays within size - 1, a valid slot for both.
            ASSERT_TRUE(container.SetItemIndex(control, static_cast<int>(to)));
            model.erase(model.begin() + static_cast<long>(from));
            model.insert(model.begin() + static_cast<long>(to), control);
        } else {
            container.Add(fresh());
            // The model takes the pointer the container reports at its end, so this also checks
            // that Add appends.
            model.push_back(container.GetItemAt(container.GetCount() - 1));
        }
        ASSERT_EQ(container.GetCount(), static_cast<int>(model.size()));
        for (size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(container.GetItemAt(static_cast<int>(i)), model[i]) << "step " << step;
            ASSERT_EQ(container.GetItemIndex(model[i]), static_cast<int>(i)) << "step " << step;
        }
        for (CControlUI* control : elsewhere) {
            ASSERT_EQ(container.GetItemIndex(control), -1) << "step " << step;
            // Each hand-over inserts at the front of `other`, so the first control handed over
            // ends last: after A, B, C, `other` holds C, B, A, and A sits at 3 - 1 - 0 = 2.
            ASSERT_EQ(other.GetItemIndex(control), other.GetCount() - 1 - static_cast<int>(
                                                       std::find(elsewhere.begin(), elsewhere.end(), control) -
                                                       elsewhere.begin()));
        }
    }
    // Lookups of a null pointer, or of a control that was never added, must report -1.
    EXPECT_EQ(container.GetItemIndex(nullptr), -1);
    CControlUI stranger;
    EXPECT_EQ(container.GetItemIndex(&stranger), -1);
}

TEST(ContainerIndex, EveryChildKnowsWhereItIsAfterAnyChange) { CheckIndicesAfterRandomChanges<CContainerUI>(); }

TEST(ContainerIndex, EveryListRowKnowsWhereItIsAfterAnyChange) { CheckIndicesAfterRandomChanges<CListUI>(); }

}  // namespace

#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace DuiLib {

class CControlUI;
class CListUI;

// The rows of a long list, made only when they come into view. The list
// holds stand-ins in their places (empty controls of one height);
// once it has stopped moving for a moment, the stand-ins in view, and one
// either side, give way to the rows the maker builds, and any row can be
// asked for at once (to play or edit its line). Owned by its list.
class CLazyRows {
public:
    // Adds the row for index at that index of the list and returns it; null,
    // having added nothing, when it cannot.
    using Maker = std::function<CControlUI*(int index)>;
    static constexpr unsigned kTimerId = 0x4C52;

    CLazyRows(CListUI& list, Maker make);
    ~CLazyRows();
    CLazyRows(const CLazyRows&) = delete;
    CLazyRows& operator=(const CLazyRows&) = delete;

    // Appends count stand-ins of height (unscaled, as a layout writes it).
    void AddStandIns(int count, int height);
    // The row at index, made now when a stand-in held its place.
    CControlUI* Make(int index);
    // The list moved or changed its size: rows come into view.
    void MakeSoon();
    // The list's timer: the stand-ins in view become rows.
    void MakeInView();

private:
    CListUI& list_;
    const Maker make_;
    // Stand-ins given way to rows, freed at the next pass: one may be the
    // row whose click is being handled when it is replaced.
    std::vector<std::unique_ptr<CControlUI>> retired_;
};

}  // namespace DuiLib

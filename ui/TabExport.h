#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dui/CDialogBuilder.h"
#include "platform/dui/CVerticalLayoutUI.h"
#include "user/HistoryObserver.h"
#include "user/TongchuanRecord.h"
#include "user/ZhuanxieRecord.h"

namespace DuiLib {
class CListUI;
class COptionUI;
}  // namespace DuiLib

class CMainDlg;
class NoItemsBg;

// The history tab: the live-translation records and the transcription
// records of the history store in two lists sharing one area, newest first.
// Row i of a list shows record i of the store's list of that kind; the tab
// keeps that by following the store's notifications and deleting row and
// record together. A long history gets its rows of controls only where the
// list is looked at: the first page at once, the others when scrolled into
// view; until then a record holds its place with an empty row of the same
// height. UI thread only.
class TabExport : public DuiLib::CVerticalLayoutUI,
                  public DuiLib::INotifyUI,
                  public DuiLib::IDialogBuilderCallback,
                  public HistoryObserver {
public:
    explicit TabExport(CMainDlg* owner);
    ~TabExport() override;

    void DoInit() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(const DuiLib::CDuiString& className) override;

    // The record menu's items, handed over by the main window.
    void OnMenuCommand(const std::wstring& name);
    // 0: the live list; any other value: the transcription list.
    void ShowList(int kind);

    void AddTongchuanItem(const TongchuanRecord& record, bool atFront);
    void AddZhuanxieItem(const ZhuanxieRecord& record, bool atFront);

    // HistoryObserver.
    void OnHistoryAdded(int kind, int index) override;
    void OnZhuanxieTitleChanged(int oldIndex) override;

private:
    template <class Row>
    Row* BuildRow(DuiLib::CDialogBuilder& builder, const wchar_t* layout);
    template <class Row, class Record>
    void AddRow(DuiLib::CDialogBuilder& builder, const wchar_t* layout, DuiLib::CListUI* list, const Record& record,
                bool atFront);
    // The store's records: rows for the first page, stand-ins for the rest.
    template <class Row, class Record>
    void AddRows(DuiLib::CDialogBuilder& builder, const wchar_t* layout, DuiLib::CListUI* list,
                 const std::vector<Record>& records);
    // Rows of the list beyond the first page are made from the store's
    // records when they come into view.
    template <class Row, class Record>
    void MakeRowsFrom(DuiLib::CDialogBuilder& builder, const wchar_t* layout, DuiLib::CListUI* list,
                      const std::vector<Record>& records);
    // The record's row at index of the list; null when it cannot be built.
    template <class Row, class Record>
    Row* InsertRow(DuiLib::CDialogBuilder& builder, const wchar_t* layout, DuiLib::CListUI* list,
                   const Record& record, int index);
    void ShowLists(bool live);
    void UpdatePlaceholder(bool live);
    void DeleteTongchuanRow(int row, const std::wstring& path);
    void OpenRow(DuiLib::CControlUI* button);
    void ShowMenu();

    CMainDlg* owner_;
    DuiLib::CListUI* listTongchuanHistory_ = nullptr;
    DuiLib::CListUI* listZhuanxieHistory_ = nullptr;
    DuiLib::COptionUI* optTongchuanHistory_ = nullptr;
    DuiLib::COptionUI* optZhuanxieHistory_ = nullptr;
    NoItemsBg* conNoItems_ = nullptr;
    DuiLib::CDialogBuilder tongchuanBuilder_;
    DuiLib::CDialogBuilder zhuanxieBuilder_;
    // Rows taken out of the live list, freed at the next deletion.
    std::vector<std::unique_ptr<DuiLib::CControlUI>> removedRows_;
};

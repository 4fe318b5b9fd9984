#include "ui/TabExport.h"

#include <algorithm>

#include "core/FileUtil.h"
#include "core/Logger.h"
#include "core/StringUtil.h"
#include "core/WindowMessages.h"
#include "core/WindowRegistry.h"
#include "platform/dui/CListUI.h"
#include "platform/dui/CMenuWnd.h"
#include "platform/dui/CMonitorInfo.h"
#include "platform/dui/COptionUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CResourceManager.h"
#include "platform/win/ShowInFolder.h"
#include "platform/win/Window.h"
#include "ui/CTongchuanHistoryItemUI.h"
#include "ui/CZhuanxieHistoryItemUI.h"
#include "ui/NoItemsBg.h"
#include "ui/maindlg.h"
#include "user/HistoryController.h"
#include "user/UserController.h"

using namespace DuiLib;

namespace {

constexpr wchar_t kTongchuanItemLayout[] = L"tongchuan_history_item.xml";
constexpr wchar_t kZhuanxieItemLayout[] = L"zhuanxie_history_item.xml";
// OnMenuCommand acts on this menu's item names menu_look, menu_open and menu_delete.
constexpr wchar_t kRecordMenu[] = L"menu_export.xml";
constexpr int kPlainFont = 1;
constexpr int kBoldFont = 8;
// Rows built at once: more than a tall window shows of a list.
constexpr int kFirstRows = 30;

// The row a button's tag names, when it is a row of that list: a button of
// another panel with the same name carries no row.
template <class Row>
Row* RowOfButton(CControlUI* button, CListUI* list) {
    // Without this list, for example when the skin lacks it, no button can belong to it.
    if (list == nullptr) return nullptr;
    auto* tagged = reinterpret_cast<CControlUI*>(button->GetTag());
    // Membership is checked before the cast, so a tag that points to no entry of this list is
    // never dereferenced. A button whose tag names a row of the other list yields null here.
    if (tagged == nullptr || list->GetItemIndex(tagged) < 0) return nullptr;
    return dynamic_cast<Row*>(tagged);
}

}  // namespace

// The tab observes the store before DoInit has found the lists. Until then the list pointers are
// null, so an early OnHistoryAdded adds nothing because AddRow returns on a null list.
TabExport::TabExport(CMainDlg* owner) : owner_(owner) { HistoryController::Instance().AddObserver(this); }

TabExport::~TabExport() {
    if (GetManager() != nullptr) GetManager()->RemoveNotifier(this);
    HistoryController::Instance().RemoveObserver(this);
}

// Supplies the custom row classes named in the two row layouts; any other class name gets null.
CControlUI* TabExport::CreateControl(const CDuiString& className) {
    if (className == L"TongchuanHistoryItem") return new CTongchuanHistoryItemUI();
    if (className == L"ZhuanxieHistoryItem") return new CZhuanxieHistoryItemUI();
    return nullptr;
}

void TabExport::DoInit() {
    CVerticalLayoutUI::DoInit();
    CPaintManagerUI* manager = GetManager();
    // With no manager nothing is found, and every later method checks the control pointers it
    // uses.
    if (manager == nullptr) return;
    manager->AddNotifier(this);
    listTongchuanHistory_ = static_cast<CListUI*>(manager->FindSubControlByName(this, L"listTongchuanHistory"));
    listZhuanxieHistory_ = static_cast<CListUI*>(manager->FindSubControlByName(this, L"listZhuanxieHistory"));
    optTongchuanHistory_ = static_cast<COptionUI*>(manager->FindSubControlByName(this, L"optTongchuanHistory"));
    optZhuanxieHistory_ = static_cast<COptionUI*>(manager->FindSubControlByName(this, L"optZhuanxieHistory"));
    conNoItems_ = static_cast<NoItemsBg*>(manager->FindSubControlByName(this, L"conNoItems"));

    const HistoryController& store = HistoryController::Instance();
    if (conNoItems_ != nullptr && conNoItems_->GetLabel() != nullptr) {
        conNoItems_->GetLabel()->SetText(CResourceManager::GetInstance()->GetText(L"not_record"));
    }
    // The live list is the one shown first.
    ShowLists(true);
    MakeRowsFrom<CTongchuanHistoryItemUI>(tongchuanBuilder_, kTongchuanItemLayout, listTongchuanHistory_,
                                          store.tongchuanRecords);
    MakeRowsFrom<CZhuanxieHistoryItemUI>(zhuanxieBuilder_, kZhuanxieItemLayout, listZhuanxieHistory_,
                                         store.zhuanxieRecords);
    AddRows<CTongchuanHistoryItemUI>(tongchuanBuilder_, kTongchuanItemLayout, listTongchuanHistory_,
                                     store.tongchuanRecords);
    AddRows<CZhuanxieHistoryItemUI>(zhuanxieBuilder_, kZhuanxieItemLayout, listZhuanxieHistory_, store.zhuanxieRecords);
}

template <class Row>
Row* TabExport::BuildRow(CDialogBuilder& builder, const wchar_t* layout) {
    // The tab is passed to the builder as well as the manager, so the layout's custom class names
    // can come through CreateControl.
    CControlUI* built = builder.CreateFromTemplate(layout, this, GetManager());
    auto* row = dynamic_cast<Row*>(built);
    if (row == nullptr) {
        LOG_ERROR(L"a history row could not be built from %s", layout);
        // A layout whose root is not the expected row class is freed here, and the caller then
        // adds nothing.
        delete built;
    }
    return row;
}

template <class Row, class Record>
void TabExport::AddRows(CDialogBuilder& builder, const wchar_t* layout, CListUI* list,
                        const std::vector<Record>& records) {
    if (list == nullptr) return;
    const size_t first = std::min(records.size(), static_cast<size_t>(kFirstRows));
    for (size_t i = 0; i < first; ++i) AddRow<Row>(builder, layout, list, records[i], false);
    CControlUI* model = list->GetItemAt(0);
    if (model == nullptr || GetManager() == nullptr) return;
    const int height = GetManager()->GetDPIObj()->ScaleBack(model->GetFixedHeight());
    // This count cannot underflow, because first is never above the store's size.
    list->AddStandIns(static_cast<int>(records.size() - first), height);
}

template <class Row, class Record>
void TabExport::AddRow(CDialogBuilder& builder, const wchar_t* layout, CListUI* list, const Record& record,
                       bool atFront) {
    if (list == nullptr) return;
    // New records go to the top at index 0; otherwise the row is appended after the current
    // entries.
    InsertRow<Row>(builder, layout, list, record, atFront ? 0 : list->GetCount());
}

template <class Row, class Record>
void TabExport::MakeRowsFrom(CDialogBuilder& builder, const wchar_t* layout, CListUI* list,
                             const std::vector<Record>& records) {
    if (list == nullptr) return;
    // The record is looked up when its row is made: the list follows the
    // store, where records were added and removed since.
    list->SetRowMaker([this, &builder, layout, list, &records](int index) -> CControlUI* {
        // An index past the store's end, which can happen after records were removed, builds
        // nothing.
        if (index < 0 || static_cast<size_t>(index) >= records.size()) return nullptr;
        return InsertRow<Row>(builder, layout, list, records[static_cast<size_t>(index)], index);
    });
}

template <class Row, class Record>
Row* TabExport::InsertRow(CDialogBuilder& builder, const wchar_t* layout, CListUI* list, const Record& record,
                          int index) {
    Row* row = BuildRow<Row>(builder, layout);
    if (row == nullptr) return nullptr;
    list->AddAt(row, index);
    row->SetRecord(record);
    return row;
}

void TabExport::AddTongchuanItem(const TongchuanRecord& record, bool atFront) {
    AddRow<CTongchuanHistoryItemUI>(tongchuanBuilder_, kTongchuanItemLayout, listTongchuanHistory_, record, atFront);
}

void TabExport::AddZhuanxieItem(const ZhuanxieRecord& record, bool atFront) {
    AddRow<CZhuanxieHistoryItemUI>(zhuanxieBuilder_, kZhuanxieItemLayout, listZhuanxieHistory_, record, atFront);
}

void TabExport::UpdatePlaceholder(bool live) {
    if (conNoItems_ == nullptr) return;
    const HistoryController& store = HistoryController::Instance();
    conNoItems_->SetVisible(live ? store.tongchuanRecords.empty() : store.zhuanxieRecords.empty());
}

void TabExport::ShowLists(bool live) {
    // The selected list's name is bold; the main window's fonts 1 and 8 are
    // the same size, plain and bold.
    if (optTongchuanHistory_ != nullptr) optTongchuanHistory_->SetFont(live ? kBoldFont : kPlainFont);
    if (optZhuanxieHistory_ != nullptr) optZhuanxieHistory_->SetFont(live ? kPlainFont : kBoldFont);
    if (listTongchuanHistory_ != nullptr) listTongchuanHistory_->SetVisible(live);
    if (listZhuanxieHistory_ != nullptr) listZhuanxieHistory_->SetVisible(!live);
    UpdatePlaceholder(live);
}

void TabExport::ShowList(int kind) {
    // Kind 0 is the live list; any other value is the transcription list.
    const bool live = kind == 0;
    ShowLists(live);
    COptionUI* option = live ? optTongchuanHistory_ : optZhuanxieHistory_;
    if (option != nullptr) option->Selected(true, true);
    // Only the transcription list gets its first row selected, and only when it has entries.
    if (!live && listZhuanxieHistory_ != nullptr && listZhuanxieHistory_->GetCount() > 0) {
        listZhuanxieHistory_->SelectItem(0);
    }
}

void TabExport::DeleteTongchuanRow(int row, const std::wstring& path) {
    // A path the store does not know still loses its row, so the list never
    // shows a record that cannot be opened.
    if (!HistoryController::Instance().DeleteTongchuanRecord(path)) {
        LOG_ERROR(L"no live record has the path %s", path.c_str());
    }
    if (listTongchuanHistory_ != nullptr) {
        // The row's own delete button may be the sender of the notification
        // still being handed round: the row is freed later, not under it.
        removedRows_.clear();
        CControlUI* removed = listTongchuanHistory_->GetItemAt(row);
        // The row is only kept when RemoveAt reports that it removed the entry.
        if (removed != nullptr && listTongchuanHistory_->RemoveAt(row, true)) removedRows_.emplace_back(removed);
    }
    UpdatePlaceholder(true);
}

void TabExport::OpenRow(CControlUI* button) {
    // The live list is tried first; a button of neither list opens nothing.
    if (auto* live = RowOfButton<CTongchuanHistoryItemUI>(button, listTongchuanHistory_)) {
        WindowRegistry::Instance().OpenSubtitleDetailWnd(live->GetRecord());
    } else if (auto* job = RowOfButton<CZhuanxieHistoryItemUI>(button, listZhuanxieHistory_)) {
        WindowRegistry::Instance().OpenZhuanxieDetailWnd(job->GetRecord());
    }
}

void TabExport::ShowMenu() {
    // The menu opens at the cursor; a null result means no menu window was made.
    if (CMenuWnd::CreateMenu(nullptr, kRecordMenu, CMonitorInfo::GetCursorPos(), GetManager()) == nullptr) {
        LOG_ERROR(L"the record menu could not be opened");
    }
}

void TabExport::Notify(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    // Only the live list has a record menu; a "menu" notification from elsewhere is ignored.
    if (msg.sType == L"menu" && msg.pSender == listTongchuanHistory_) {
        ShowMenu();
        return;
    }
    if (msg.sType != L"click") return;
    const CDuiString& name = msg.pSender->GetName();
    // Both row layouts reuse these button names, so RowOfButton decides which list the sender
    // belongs to.
    if (name == L"btnLook") {
        OpenRow(msg.pSender);
    } else if (name == L"btnDelete") {
        // Only live rows can be deleted here; a transcription row's delete button gets no row from
        // the live list and does nothing.
        auto* row = RowOfButton<CTongchuanHistoryItemUI>(msg.pSender, listTongchuanHistory_);
        if (row != nullptr) {
            DeleteTongchuanRow(listTongchuanHistory_->GetItemIndex(row), row->GetRecord().path);
        }
    } else if (name == L"btnOpenLocalFolder") {
        // Shows the logger's file in its folder, after converting its UTF-8 path to a wide string.
        ShowInFolder(Utf8ToWide(Logger::Instance()->path()));
    } else if (msg.pSender == optTongchuanHistory_) {
        ShowLists(true);
    } else if (msg.pSender == optZhuanxieHistory_) {
        ShowLists(false);
    }
}

void TabExport::OnMenuCommand(const std::wstring& name) {
    if (listTongchuanHistory_ == nullptr) return;
    // The list's selection is used as an index into the store's live records. No selection (-1),
    // or a selection past the last record, does nothing.
    const int cur = listTongchuanHistory_->GetCurSel();
    const auto& records = HistoryController::Instance().tongchuanRecords;
    if (cur < 0 || cur >= static_cast<int>(records.size())) return;
    if (name == L"menu_look") {
        // The owner gets the index by a posted message and opens the record later, on its own
        // message loop.
        if (owner_ != nullptr) owner_->PostMessage(WM_OPEN_TONGCHUAN_RECORD, static_cast<win::WPARAM>(cur), 0);
    } else if (name == L"menu_open") {
        // The name comes from history.json; one that leads out of the user's
        // folder shows nothing, as the viewer opens nothing for it.
        const std::wstring path = PathInFolder(UserController::Instance().GetUserDataPath(), records[cur].path);
        if (path.empty()) {
            LOG_ERROR(L"refused record file name \"%s\"", records[cur].path.c_str());
        } else {
            ShowInFolder(path);
        }
    } else if (name == L"menu_delete") {
        // Copied first: the store deletion removes the record from the vector that records refers
        // to. A reference into it would then dangle while it is still the path argument.
        const std::wstring path = records[cur].path;
        DeleteTongchuanRow(cur, path);
    }
}

void TabExport::OnHistoryAdded(int kind, int index) {
    const HistoryController& store = HistoryController::Instance();
    // Any kind other than kTongchuan is treated as a transcription record. An index outside the
    // store adds nothing.
    if (kind == HistoryController::kTongchuan) {
        if (index >= 0 && index < static_cast<int>(store.tongchuanRecords.size())) {
            AddTongchuanItem(store.tongchuanRecords[index], true);
        }
    } else if (index >= 0 && index < static_cast<int>(store.zhuanxieRecords.size())) {
        AddZhuanxieItem(store.zhuanxieRecords[index], true);
    }
    // The placeholder is hidden whichever list is shown.
    if (conNoItems_ != nullptr) conNoItems_->SetVisible(false);
}

void TabExport::OnZhuanxieTitleChanged(int oldIndex) {
    if (oldIndex < 0 || listZhuanxieHistory_ == nullptr) return;
    const auto& records = HistoryController::Instance().zhuanxieRecords;
    // Every position from 0 through oldIndex is refilled from the store. For example, oldIndex 3
    // refills positions 0 to 3 with records 0 to 3.
    for (int i = 0; i <= oldIndex && i < static_cast<int>(records.size()); ++i) {
        auto* row = dynamic_cast<CZhuanxieHistoryItemUI*>(listZhuanxieHistory_->GetItemAt(i));
        if (row != nullptr) row->SetRecord(records[i]);
    }
}

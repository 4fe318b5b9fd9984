/*
 * Fills one live-translation history row from a record. DoInit stores the row's address as the tag
 * of its view and delete buttons. SetRecord keeps a copy of the record and writes the title,
 * content, start time and span into the labels it finds.
 */
#include "ui/CTongchuanHistoryItemUI.h"

#include "core/StringUtil.h"
#include "platform/dui/CPaintManagerUI.h"

using namespace DuiLib;

void CTongchuanHistoryItemUI::DoInit() {
    CListContainerElementUI::DoInit();
    for (const wchar_t* name : {L"btnLook", L"btnDelete"}) {
        if (CControlUI* button = Child(name)) button->SetTag(reinterpret_cast<uintptr_t>(this));
    }
}

CControlUI* CTongchuanHistoryItemUI::Child(const wchar_t* name) {
    // Returns null before the row has a paint manager, so SetRecord then skips every label but
    // still copies the record.
    return manager_ != nullptr ? manager_->FindSubControlByName(this, name) : nullptr;
}

void CTongchuanHistoryItemUI::SetRecord(const TongchuanRecord& record) {
    record_ = record;
    if (CControlUI* title = Child(L"lblTitle")) title->SetText(record_.title);
    if (CControlUI* content = Child(L"lblContent")) {
        content->SetText(record_.content);
        content->SetToolTip(record_.content);
    }
    if (CControlUI* begin = Child(L"lblBeginTime")) begin->SetText(FormatTime(&record_.begin_time));
    // Shows the session's length, end time minus begin time, rather than the end time itself.
    if (CControlUI* span = Child(L"lblEndTime")) span->SetText(FormatDuration(record_.end_time - record_.begin_time));
}

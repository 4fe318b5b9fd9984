/*
 * Fills one transcription history row from a record. DoInit stores the row's address as the tag of
 * its open button, and SetRecord keeps a copy of the record and writes the title, update time and
 * duration into the labels that exist.
 */
#include "ui/CZhuanxieHistoryItemUI.h"

#include "core/StringUtil.h"
#include "platform/dui/CPaintManagerUI.h"

using namespace DuiLib;

void CZhuanxieHistoryItemUI::DoInit() {
    CListContainerElementUI::DoInit();
    if (CControlUI* look = Child(L"btnLook")) look->SetTag(reinterpret_cast<uintptr_t>(this));
}

CControlUI* CZhuanxieHistoryItemUI::Child(const wchar_t* name) {
    // Returns null without a paint manager, and the labels are then left as they are.
    return manager_ != nullptr ? manager_->FindSubControlByName(this, name) : nullptr;
}

void CZhuanxieHistoryItemUI::SetRecord(const ZhuanxieRecord& record) {
    record_ = record;
    if (CControlUI* title = Child(L"lblTitle")) title->SetText(record_.title);
    if (CControlUI* updated = Child(L"lblUpdateTime")) updated->SetText(FormatTime(&record_.update_time));
    if (CControlUI* duration = Child(L"lblDuration")) duration->SetText(FormatDuration(record_.duration));
}

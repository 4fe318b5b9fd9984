#pragma once

#include "platform/dui/CListContainerElementUI.h"
#include "user/TongchuanRecord.h"

// One row of the live-translation history: a copy of its record and its
// labels and buttons, built from "tongchuan_history_item.xml". Its buttons
// carry the row as their tag.
class CTongchuanHistoryItemUI : public DuiLib::CListContainerElementUI {
public:
    DuiLib::CDuiString GetClass() const override { return L"TongchuanHistoryItemUI"; }
    void DoInit() override;

    // Copies the record and writes its texts.
    void SetRecord(const TongchuanRecord& record);
    const TongchuanRecord& GetRecord() const { return record_; }

private:
    DuiLib::CControlUI* Child(const wchar_t* name);

    TongchuanRecord record_;
};

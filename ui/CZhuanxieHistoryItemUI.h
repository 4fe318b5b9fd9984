#pragma once

#include "platform/dui/CListContainerElementUI.h"
#include "user/ZhuanxieRecord.h"

// One row of the transcription history: a copy of its record, its labels and
// its open button, built from "zhuanxie_history_item.xml". The button carries
// the row as its tag.
class CZhuanxieHistoryItemUI : public DuiLib::CListContainerElementUI {
public:
    DuiLib::CDuiString GetClass() const override { return L"ZhuanxieHistoryItemUI"; }
    void DoInit() override;

    // Copies the record and writes its texts.
    void SetRecord(const ZhuanxieRecord& record);
    const ZhuanxieRecord& GetRecord() const { return record_; }

private:
    DuiLib::CControlUI* Child(const wchar_t* name);

    ZhuanxieRecord record_;
};

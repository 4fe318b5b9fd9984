#pragma once

#include "platform/dui/CVerticalLayoutUI.h"

// The empty-list placeholder of the history tab: an image and a line of
// text. The history tab shows, hides and fills it.
class NoItemsBg : public DuiLib::CVerticalLayoutUI {
public:
    void DoInit() override;

    DuiLib::CControlUI* GetImage() const { return imgNoItems_; }
    DuiLib::CControlUI* GetLabel() const { return lblNoItems_; }

private:
    DuiLib::CControlUI* imgNoItems_ = nullptr;
    DuiLib::CControlUI* lblNoItems_ = nullptr;
};

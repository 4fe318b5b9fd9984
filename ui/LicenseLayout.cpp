/*
 * Closes the licence overlay. The layout registers for its manager's notifications in DoInit and
 * unregisters in its destructor. A click on its close button asks the main window to hide the
 * licence.
 */
#include "ui/LicenseLayout.h"

#include "platform/dui/CPaintManagerUI.h"
#include "ui/maindlg.h"

using namespace DuiLib;

LicenseLayout::~LicenseLayout() {
    if (GetManager() != nullptr) GetManager()->RemoveNotifier(this);
}

void LicenseLayout::DoInit() {
    CVerticalLayoutUI::DoInit();
    if (GetManager() == nullptr) return;
    GetManager()->AddNotifier(this);
    btnCloseLicenseLayout_ = GetManager()->FindSubControlByName(this, L"btnCloseLicenseLayout");
}

void LicenseLayout::Notify(TNotifyUI& msg) {
    // The non-null sender check keeps a notification with no sender from matching when the close
    // button was not found.
    if (msg.sType == L"click" && msg.pSender != nullptr && msg.pSender == btnCloseLicenseLayout_ && owner_ != nullptr) {
        owner_->ShowLicense(false);
    }
}

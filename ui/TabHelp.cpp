/*
 * Fills the help page's list from the web API. Each showing of the page while the list is empty
 * asks the logic controller for the help list. The main window later passes the reply to
 * OnHelpList, which builds one row per question from the row layout.
 */
#include "ui/TabHelp.h"

#include "core/Logger.h"
#include "net/GlobalDefine.h"
#include "net/LogicController.h"
#include "platform/dui/CListUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "ui/CHelpItemUI.h"
#include "ui/maindlg.h"

using namespace DuiLib;

namespace {

constexpr wchar_t kHelpItemLayout[] = L"help_list_item.xml";

}  // namespace

void TabHelp::DoInit() {
    CVerticalLayoutUI::DoInit();
    // The list is looked up only under this layout. Without it, SetVisible asks for nothing and
    // OnHelpList drops every reply.
    if (GetManager() != nullptr) listHelp_ = static_cast<CListUI*>(GetManager()->FindSubControlByName(this, L"listHelp"));
}

CControlUI* TabHelp::CreateControl(const CDuiString& className) {
    if (className == L"HelpItem") return new CHelpItemUI();
    return nullptr;
}

void TabHelp::SetVisible(bool visible) {
    if (visible && listHelp_ != nullptr && listHelp_->GetCount() == 0 && owner_ != nullptr) {
        LogicController::Instance().GetHelpList(owner_->GetHWND());
    }
    CVerticalLayoutUI::SetVisible(visible);
}

void TabHelp::OnHelpList(int code, const std::string& body) {
    // The page may have been shown twice before the first answer came; the
    // list is filled once, so no question shows twice.
    if (code != 200 || listHelp_ == nullptr || listHelp_->GetCount() > 0) return;
    ListHelpRes reply;
    if (!reply.Parse(body) || !reply.success) return;
    for (const auto& item : reply.items) {
        CControlUI* built = builder_.CreateFromTemplate(kHelpItemLayout, this, GetManager());
        auto* row = dynamic_cast<CHelpItemUI*>(built);
        if (row == nullptr) {
            LOG_ERROR(L"a help row could not be built");
            delete built;
            // Filling stops at the first bad row, and rows already added stay. A list left
            // non-empty is not asked for again.
            return;
        }
        listHelp_->Add(row);
        row->SetTexts(item.first, item.second);
    }
}

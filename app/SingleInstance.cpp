/*
 * Claim decides whether this copy may run. It takes the lock unless several copies are allowed,
 * and hands off to the running copy or to a refusal box when it cannot. On success it starts a
 * RemoteWindowServer for the sign-in and main window classes, which a later copy's ExitRunningCopy
 * and RaiseRunningCopy look up. The lock and the server live in unique_ptr members, so both are
 * released when the object is destroyed.
 */
#include "app/SingleInstance.h"

#include <vector>

#include "app/RunningCopy.h"
#include "core/Logger.h"
#include "core/StringUtil.h"
#include "platform/dui/DisplaySetup.h"
#include "platform/win/RemoteWindowServer.h"
#include "platform/win/RuntimeFolder.h"
#include "platform/win/SingleInstanceLock.h"

namespace {

constexpr char kInstanceName[] = "kemra_parlando";

}  // namespace

SingleInstance::SingleInstance(std::string folder) : folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Claim(bool multiOpen) {
    if (!multiOpen) {
        lock_ = std::make_unique<win::SingleInstanceLock>(kInstanceName, folder_);
        // Another holder comes first: this copy raises that copy's window and ends.
        if (lock_->heldElsewhere()) {
            LOG_ERROR(L"only one instance");
            RaiseRunningCopy(folder_);
            return false;
        }
        // Held neither here nor elsewhere: the lock could not be made at all.
        if (!lock_->held()) {
            RefuseWithoutMark();
            return false;
        }
    }
    // Runs even with multiOpen, so every copy listens in the same folder.
    server_ = std::make_unique<win::RemoteWindowServer>(std::vector<std::wstring>{kSigninWndClass, kMainDlgClass},
                                                        folder_);
    return true;
}

// Without the mark nothing tells two copies apart, and both would write the
// same configuration, history and account files; a runtime folder that
// someone else could enter would also let them stand in for a running copy.
void SingleInstance::RefuseWithoutMark() const {
    std::string refused;
    std::string folder = folder_;
    // A non-empty refused names a rejected folder, which the log line and the box then show
    // instead of the folder in use.
    if (folder.empty()) folder = win::GetRuntimeFolder(&refused);
    LOG_ERROR(L"single instance mark %hs cannot be made in \"%hs\"", kInstanceName,
              (refused.empty() ? folder : refused).c_str());
    std::wstring text = L"Parlando cannot make sure that only one copy of it runs";
    if (refused.empty()) {
        text += L": its lock file cannot be made.";
    } else {
        text += L": its runtime folder \"" + Utf8ToWide(refused) +
                L"\" is not private. It must be a folder of yours, not a link, that nobody else may enter "
                L"(mode 700). Remove it or set XDG_RUNTIME_DIR, then start Parlando again.";
    }
    DuiLib::ShowSystemMessageBox(text, L"Error");
}

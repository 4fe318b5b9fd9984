#include "app/SingleInstance.h"

#include <vector>

#include "app/RunningCopy.h"
#include "core/Logger.h"
#include "platform/win/RemoteWindowServer.h"
#include "platform/win/SingleInstanceLock.h"

namespace {

constexpr char kInstanceName[] = "kemra_parlando";

}  // namespace

SingleInstance::SingleInstance(std::string folder) : folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Claim(bool multiOpen) {
    if (!multiOpen) {
        lock_ = std::make_unique<win::SingleInstanceLock>(kInstanceName, folder_);
        if (lock_->heldElsewhere()) {
            LOG_ERROR(L"only one instance");
            RaiseRunningCopy(folder_);
            return false;
        }
        if (!lock_->held()) LOG_ERROR(L"single instance mark %hs cannot be made", kInstanceName);
    }
    server_ = std::make_unique<win::RemoteWindowServer>(std::vector<std::wstring>{kSigninWndClass, kMainDlgClass},
                                                        folder_);
    return true;
}

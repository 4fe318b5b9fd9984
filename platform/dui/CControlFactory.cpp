/*
 * A process-wide registry of creation functions keyed by class name; registering a name again
 * replaces its function, and an unknown name creates nothing.
 */
#include "platform/dui/CControlFactory.h"

namespace DuiLib {

CControlFactory* CControlFactory::GetInstance() {
    static CControlFactory instance;
    return &instance;
}

void CControlFactory::RegistControl(const CDuiString& className, CreateClass create) {
    classes_[className] = std::move(create);
}

CControlUI* CControlFactory::CreateControl(const CDuiString& className) const {
    auto it = classes_.find(className);
    return it == classes_.end() ? nullptr : it->second();
}

}  // namespace DuiLib

#pragma once

#include <functional>
#include <map>

#include "platform/dui/UIDefine.h"

namespace DuiLib {

// Creation functions of control classes by class name ("CMyRoundButtonUI"),
// so layouts can name classes the toolkit does not know: tag T is looked up
// as "C" + T + "UI".
class CControlFactory {
public:
    using CreateClass = std::function<CControlUI*()>;

    static CControlFactory* GetInstance();

    void RegistControl(const CDuiString& className, CreateClass create);
    // A new object of the class (the caller owns it), or null.
    CControlUI* CreateControl(const CDuiString& className) const;
    // The class name of a layout tag.
    static CDuiString ClassNameOfTag(const CDuiString& tag) { return L"C" + tag + L"UI"; }

private:
    std::map<CDuiString, CreateClass> classes_;
};

}  // namespace DuiLib

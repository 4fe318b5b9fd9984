/*
 * Holds the start-up steps that main calls in turn, in a fixed order: the data folder before the
 * logger, the configuration before the instance claim, and the display before termination
 * handling. The configuration lives in a file-static ConfigAtExit whose destructor clears
 * g_allConfig before freeing it. Termination signals reach QuitOnTerminationSignal through a
 * shared counter. The first signal asks for an orderly quit, and every later one ends the loop at
 * once.
 */
#include "app/StartupSteps.h"

#include <memory>

#include "app/CommandLine.h"
#include "app/RunningCopy.h"
#include "app/StartupSettings.h"
#include "core/AllConfig.h"
#include "core/FatalError.h"
#include "core/FileUtil.h"
#include "core/Logger.h"
#include "core/StringUtil.h"
#include "core/WindowRegistry.h"
#include "net/GlobalDefine.h"
#include "net/LogicController.h"
#include "platform/dui/DisplaySetup.h"
#include "platform/win/MacAddress.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/SystemVersion.h"
#include "platform/win/UserFolders.h"
#include "platform/win/Window.h"
#include "ui/SigninLayout.h"
#include "user/UserController.h"

namespace {

// The configuration made at start, deleted when the process ends. Made
// before main, so it is destroyed after every singleton that reads it.
struct ConfigAtExit {
    ~ConfigAtExit() {
        // Cleared first, so no reader sees a pointer to a configuration being destroyed.
        g_allConfig = nullptr;
        config.reset();
    }
    std::unique_ptr<AllConfig> config;
};
ConfigAtExit g_configAtExit;

// Room for the adapter address; FormatMacAddress reads at most 8 of these bytes.
constexpr int kAdapterBufferSize = 64;

}  // namespace

bool EnsureUserDataFolder() {
    const std::wstring folder = GetUserDataFolder();
    // It holds the log, with every recognised sentence, and the account.
    if (CreatePrivateFolder(folder)) return true;
    DuiLib::ShowSystemMessageBox(L"create local appdata directory error", L"Error");
    return false;
}

void StartLogger() { Logger::Instance()->Start(); }

int StopLogger(int code) {
    Logger::Instance()->Stop();
    return code;
}

std::vector<std::wstring> ReadArguments(int argc, const char* const* argv) {
    std::vector<std::wstring> arguments;
    for (int i = 0; i < argc; ++i) {
        // argv[0], the program path, is kept because ParseCommandLine starts at index 1.
        arguments.push_back(Utf8ToWide(argv[i]));
        LOG_INFO(L"%s", arguments.back().c_str());
    }
    return arguments;
}

bool ParseArguments(const std::vector<std::wstring>& arguments) {
    std::vector<const wchar_t*> pointers;
    // The pointers borrow the strings' storage, so arguments must outlive the parse.
    for (const std::wstring& argument : arguments) pointers.push_back(argument.c_str());
    return ParseCommandLine(static_cast<int>(pointers.size()), pointers.data());
}

void LoadConfiguration() {
    g_configAtExit.config = std::make_unique<AllConfig>();
    g_allConfig = g_configAtExit.config.get();
}

void LogVersionAndSystem() {
    LOG_INFO(L"Version:%s   OS:%s", GetFileVersionString().c_str(), GetWindowsVersionName().c_str());
}

void ReadAdapterAddress() {
    unsigned char buffer[kAdapterBufferSize] = {};
    // GetMacAddress's returned length picks the format; 0 or less leaves g_macAddress empty.
    g_macAddress = FormatMacAddress(buffer, GetMacAddress(buffer));
    LOG_DEBUG(L"get mac address : %hs", g_macAddress.c_str());
}

bool SetUpDisplay() {
    if (DuiLib::InitDisplay()) {
        SigninLayout::SetCapsLockQuery(&DuiLib::IsCapsLockOn);
        return true;
    }
    LOG_ERROR(L"no display");
    DuiLib::ShowSystemMessageBox(
        L"Parlando shows its windows on a graphical desktop, but no display could be opened "
        L"(is DISPLAY or WAYLAND_DISPLAY set?).",
        L"Error");
    return false;
}

void CatchTerminationSignals(win::MessageLoop& loop) {
    // Shared, so the count lives as long as the callback that holds it.
    auto received = std::make_shared<int>(0);
    // Post-increment: the first call passes false, every later one true.
    const bool caught = loop.CatchTerminationSignals([received] { QuitOnTerminationSignal((*received)++ > 0); });
    if (!caught) LOG_ERROR(L"termination signals cannot be caught");
}

void QuitOnTerminationSignal(bool again) {
    LOG_INFO(L"termination signal received, quitting");
    // A second signal means the orderly way did not end the program in time
    // (or a window held it open): the loop ends at once.
    if (again) {
        win::PostQuitMessage(0);
        return;
    }
    WindowRegistry& registry = WindowRegistry::Instance();
    // With a main window the registry ends the program; the sign-in window is looked up by class
    // only when there is none.
    if (registry.GetMainDlg() != nullptr) {
        registry.Terminate();
    } else if (const win::HWND signin = win::FindWindow(kSigninWndClass)) {
        // Posted, not sent, so the close runs from the loop after this handler returns.
        win::PostMessage(signin, win::WM_CLOSE, 0, 0);
    } else {
        win::PostQuitMessage(0);
    }
}

void InstallFatalErrorBoxes() {
    SetFatalErrorBox(&DuiLib::ShowSystemMessageBox);
}

// The program's entry: brings the client up in a fixed order, runs the UI
// thread's message loop and takes the pieces down in reverse.

#include <cstdio>

#include "app/CommandLine.h"
#include "app/CrashDumpFilter.h"
#include "app/InitSkin.h"
#include "app/RunningCopy.h"
#include "app/SingleInstance.h"
#include "app/StartupSettings.h"
#include "app/StartupSteps.h"
#include "app/WindowFactory.h"
#include "core/AllConfig.h"
#include "core/Logger.h"
#include "core/WindowRegistry.h"
#include "net/LogicController.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CWindowWnd.h"
#include "platform/win/MessageLoop.h"
#include "user/HistoryController.h"

namespace {

// The windows, the controller's version check and the message loop, from
// the display set-up to the quit message.
int RunInterface(win::MessageLoop& loop) {
    if (!SetUpDisplay()) return -1;
    if (!loop.AttachToGLib()) {
        LOG_ERROR(L"the message loop cannot join the display's main loop");
        return -1;
    }
    DuiLib::CWindowWnd::SetMessageLoop(&loop);
    const std::string language = ChooseInterfaceLanguage(*g_allConfig, g_languageValue, SkinHasStringTable);
    InitSkin(language);
    DuiLib::CWindowWnd::SetWindowIcon(L"logo52.png");
    ApplyProxySetting(*g_allConfig);
    WindowFactory windows;
    WindowRegistry::Instance().SetWindowFactory(&windows);
    InstallFatalErrorBoxes();
    LogicController::Instance().Init();
    CatchTerminationSignals(loop);
    loop.Run();
    loop.ReleaseTerminationSignals();
    // A record deleted just before the quit is still to be written; a
    // further termination signal ends the wait with the process.
    HistoryController::Instance().FlushWrites();
    WindowRegistry::Instance().SetWindowFactory(nullptr);
    DuiLib::CPaintManagerUI::Term();
    DuiLib::CWindowWnd::SetMessageLoop(nullptr);
    loop.DetachFromGLib();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!EnsureUserDataFolder()) return 0;
    StartLogger();
    const std::vector<std::wstring> arguments = ReadArguments(argc, argv);
    if (!ParseArguments(arguments)) return StopLogger(-1);
    if (g_exitValue != 0) {
        // Nothing to end is not an error, but whoever typed the switch must
        // learn that no copy heard it.
        if (!ExitRunningCopy()) std::printf("no running copy to exit\n");
        return StopLogger(0);
    }
    LoadConfiguration();
    win::MessageLoop loop;
    SingleInstance instance;
    if (!instance.Claim(g_allConfig->multi_open)) return StopLogger(-1);
    LogVersionAndSystem();
    ReadAdapterAddress();
    InstallCrashDumpFilter();
    return StopLogger(RunInterface(loop));
}

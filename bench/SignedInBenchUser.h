#pragma once

#include <memory>

#include "core/AllConfig.h"
#include "platform/win/MessageLoop.h"
#include "platform/dui/CWindowWnd.h"
#include "tests/support/ProgramSkin.h"
#include "tests/support/TempDir.h"
#include "user/UserController.h"

namespace bench {

// A user signed in with a data folder of their own, the program's skin and a
// UI message loop: what a window of the signed-in client needs around it.
class SignedInBenchUser {
public:
    SignedInBenchUser() {
        config_ = std::make_unique<AllConfig>(dir_.File("config"));
        config_->language = "en-US";
        g_allConfig = config_.get();
        test::LoadProgramSkin();
        DuiLib::CWindowWnd::SetMessageLoop(&loop_);
        auto user = std::make_shared<User>();
        user->id = "10001";
        UserController::Instance().SetUser(user);
    }
    ~SignedInBenchUser() {
        DuiLib::CWindowWnd::SetMessageLoop(nullptr);
        g_allConfig = nullptr;
    }
    SignedInBenchUser(const SignedInBenchUser&) = delete;
    SignedInBenchUser& operator=(const SignedInBenchUser&) = delete;

    win::MessageLoop& loop() { return loop_; }

private:
    test::TempDir dir_;
    test::ScopedEnv dataHome_{"XDG_DATA_HOME", dir_.path()};
    std::unique_ptr<AllConfig> config_;
    win::MessageLoop loop_;
};

}  // namespace bench

#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/AllConfig.h"
#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "net/FetchThreadRegistry.h"
#include "platform/win/MessageLoop.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/TempDir.h"
#include "user/HistoryController.h"
#include "user/UserController.h"

namespace usertest {

// A data folder of its own, a configuration in it and a UI-thread message
// loop on the test's thread. The two stores are process-wide, so whatever a
// test left in their lists is emptied on the way in and out.
class UserFixture : public ::testing::Test {
protected:
    UserFixture() {
        dataFolder_ = dir_.path() + "/Orvanta Subtivox/";
        CreateDirectories(Utf8ToWide(dataFolder_).c_str());
        config_ = std::make_unique<AllConfig>(dataFolder_ + "config");
        g_allConfig = config_.get();
        HistoryController::Instance().ClearHistory();
    }

    ~UserFixture() override {
        EXPECT_TRUE(FetchThreadRegistry::Instance().WaitForAll(std::chrono::seconds(15)));
        loop_.Pump();  // frees whatever the threads posted last
        HistoryController::Instance().ClearHistory();
        UserController::Instance().accountInfo = AccountInfo();
        g_allConfig = nullptr;
    }

    static std::shared_ptr<User> MakeUser(const std::string& id, const std::wstring& email = L"",
                                          const std::wstring& password = L"") {
        auto user = std::make_shared<User>();
        user->id = id;
        user->email = email;
        user->password = password;
        return user;
    }

    // Signs a user in and returns its folder as UTF-8.
    std::string SignIn(const std::string& id) {
        EXPECT_TRUE(UserController::Instance().SetUser(MakeUser(id)));
        return dataFolder_ + id + "/";
    }

    // Pumps the loop until done() holds or test::kPatience has passed.
    template <class Done>
    bool PumpUntil(Done done) {
        return test::PumpUntil(loop_, done);
    }

    test::TempDir dir_;
    test::ScopedEnv dataHome_{"XDG_DATA_HOME", dir_.path()};
    std::string dataFolder_;
    std::unique_ptr<AllConfig> config_;
    win::MessageLoop loop_;
};

}  // namespace usertest

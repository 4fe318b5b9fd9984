#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/AllConfig.h"
#include "core/StringUtil.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"
#include "speech/ServiceMessage.h"
#include "tests/fakes/FakeTranscriptionService.h"
#include "tests/support/Patience.h"
#include "tests/support/TempDir.h"
#include "transcription/ZhuanxieItem.h"

namespace test {

using Post = std::pair<win::WPARAM, win::LPARAM>;

// What a file-transcription task needs around it: a UI thread's message loop
// with a window standing in for the transcription dialog (it records every
// post of one message id), a configuration whose nrt_host points at the fake
// service, trust in the fake's authority, and a job in a folder of its own.
class TaskFixture : public ::testing::Test {
protected:
    explicit TaskFixture(win::UINT message) : message_(message) {
        config_ = std::make_unique<AllConfig>(dir_.File("config"));
        config_->service_key = "k3y9test0";
        g_allConfig = config_.get();
        window_ = win::CreateWindow(L"TaskTestDialog", nullptr,
                                    [this](win::HWND, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
                                        if (message == message_) posts_.emplace_back(wParam, lParam);
                                        return win::LRESULT{0};
                                    });
        item_ = MakeZhuanxieItem();
        item_->taskId = "win_task_1714987200123";
        item_->SetFolder(Utf8ToWide(dir_.path() + "/"));
        item_->SetResultPaths();
        item_->SetDuration(3);
        std::filesystem::create_directories(WideToUtf8(item_->folder));
    }

    ~TaskFixture() override {
        loop_.Pump();
        g_allConfig = nullptr;
    }

    void UseService(const fakes::FakeTranscriptionService& service) {
        service.WriteCaFile(dir_.File("ca.pem"));
        config_->nrt_host = service.Url("/nrt");
    }

    // Pumps the loop until count posts arrived; false after bound.
    bool WaitForPosts(size_t count, std::chrono::milliseconds bound = test::kPatience) {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (posts_.size() < count) {
            if (std::chrono::steady_clock::now() > end) return false;
            loop_.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Pumps for a while so that a post that should not come has its chance.
    void Settle(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end) {
            loop_.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The requests the service received, read back as replies so their
    // Action and Body can be checked.
    static std::vector<ServiceReply> Parsed(const fakes::FakeTranscriptionService& service) {
        std::vector<ServiceReply> parsed;
        for (const auto& request : service.Requests()) {
            ServiceReply reply;
            EXPECT_TRUE(ParseServiceMessage(request.text, reply)) << request.text;
            parsed.push_back(reply);
        }
        return parsed;
    }

    std::string File(const std::wstring& path) const { return ReadWholeFile(WideToUtf8(path)); }

    TempDir dir_;
    ScopedEnv caFile_{"SSL_CERT_FILE", dir_.File("ca.pem")};
    win::MessageLoop loop_;
    std::unique_ptr<AllConfig> config_;
    const win::UINT message_;
    win::HWND window_;
    std::vector<Post> posts_;
    std::shared_ptr<ZhuanxieItem> item_;
};

}  // namespace test

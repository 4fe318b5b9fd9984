#pragma once

#include <atomic>
#include <string>

#include "speech/ITransSink.h"

// A sink for benchmarks of the live link: it drops every result and tells
// only whether the link has opened its connection.
class LinkOpenedSink : public ITransSink {
public:
    void OnTransResult(const std::wstring&, std::wstring, bool, uint32_t, uint32_t) override {}
    void OnLinkClosed() override {}
    void OnLinkOpened() override { opened = true; }
    std::atomic<bool> opened{false};
};

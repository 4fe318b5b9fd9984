// What a log call costs the calling thread: formatting, one lock and one
// event signal; the file is written by the logger's own thread.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/Logger.h"
#include "core/StringUtil.h"

namespace {

void BM_FormatWide(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatWide(L"recv result %s sid:%hs idx:%d", L"你好，世界", "a1b2c3", 42));
    }
}
BENCHMARK(BM_FormatWide);

void BM_LoggerWrite(benchmark::State& state) {
    char folder[] = "/tmp/parlando-log-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    {
        Logger logger(0, folder);
        logger.Start();
        for (auto _ : state) {
            logger.Write(Logger::kInfo, __FILE__, __LINE__, L"recv result %s sid:%hs idx:%d", L"你好，世界", "a1b2c3", 42);
        }
        logger.Stop();
    }
    const std::string dir = folder;
    for (const char* name : {"/voice_translate.log", "/voice_translate.log.1", "/voice_translate.log.2",
                             "/voice_translate.log.3", "/voice_translate.log.4", "/voice_translate.log.5"}) {
        std::remove((dir + name).c_str());
    }
    ::rmdir(folder);
}
BENCHMARK(BM_LoggerWrite)->Threads(1)->Threads(4);

}  // namespace

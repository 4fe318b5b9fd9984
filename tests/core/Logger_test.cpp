/*
 * Tests for a logger that reads its threshold from a "[Log]" section of cfg.ini. It writes lines
 * to voice_translate.log through a writer thread run between Start and Stop, and rotates the file
 * into numbered backups once it passes a size limit. Write returns false for a level below the
 * threshold or when the file could not be opened. Lines written before Start wait and come out
 * ahead of the thread's own lines. Each test reads the file back after the logger is destroyed.
 */
#include "core/Logger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// getline leaves no empty element after a final newline, but a blank line in the middle becomes an
// empty element.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Section and key match without regard to case, and blanks and CRLF are ignored. A value keeps its
// leading digits ("3x" gives 3). A missing file, a key only in another section, an unclosed
// "[Log", garbage or an overflowing number all give 0.
TEST(LoggerThreshold, ReadFromCfgIni) {
    struct Case {
        const char* content;  // null: no "cfg.ini" at all
        int threshold;
    } cases[] = {
        {nullptr, 0},
        {"[Log]\nlevel=2\n", 2},
        {"; comment\r\n[log]\r\n  LEVEL = 1 \r\n", 1},
        {"[Log]\nlevel=garbage\n", 0},
        {"[Log]\nlevel=3x\n", 3},
        {"[Other]\nlevel=2\n[Log]\nsize=9\n", 0},
        {"\x01\xFF\xFE binary [Log\nlevel=2", 0},
        {"[Log]\nlevel=99999999999999999999\n", 0},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case keeps one case's cfg.ini out of the next.
        test::TempDir dir;
        if (c.content) test::WriteWholeFile(dir.File("cfg.ini"), c.content);
        EXPECT_EQ(Logger::ReadThreshold(dir.path()), c.threshold) << (c.content ? c.content : "(none)");
    }
}

TEST(Logger, DropsLinesBelowTheThresholdButAlwaysClosesTheLog) {
    test::TempDir dir;
    {
        Logger logger(Logger::kError, dir.path());
        ASSERT_TRUE(logger.Start());
        EXPECT_FALSE(logger.Write(Logger::kDebug, "x.cpp", 1, L"debug line"));
        EXPECT_FALSE(logger.Write(Logger::kInfo, "x.cpp", 2, L"info line"));
        EXPECT_TRUE(logger.Write(Logger::kError, "x.cpp", 3, L"error line"));
        // Level 7 is not below kError, so it is written, under the Fatal label.
        EXPECT_TRUE(logger.Write(7, "x.cpp", 4, L"odd level"));
        logger.Stop();
    }
    const std::string log = test::ReadWholeFile(dir.File("voice_translate.log"));
    EXPECT_EQ(log.find("debug line"), std::string::npos);
    EXPECT_EQ(log.find("info line"), std::string::npos);
    // The thread's "start log thread" line is Debug and falls below the threshold. "end log
    // thread" still appears with the Debug label, so the closing line ignores the threshold.
    EXPECT_EQ(log.find("start log thread"), std::string::npos);
    EXPECT_NE(log.find("[Error] "), std::string::npos);
    EXPECT_NE(log.find("[Fatal] "), std::string::npos);
    EXPECT_NE(log.find("[Debug] end log thread\n"), std::string::npos);
}

// Every recognised sentence may reach the log: owner-only whatever the
// umask, and a log an older run left readable to others is closed to them.
TEST(Logger, TheLogIsOwnerOnly) {
    test::TempDir dir;
    // With umask 0 a new file would take whatever mode is asked for; the old mask is restored
    // before the last check.
    const mode_t umask = ::umask(0);
    {
        Logger logger(Logger::kDebug, dir.path());
    }
    EXPECT_EQ(fs::status(dir.File("voice_translate.log")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // Opening others and group by hand stands for a log left by an earlier run; the next logger
    // must narrow it back to owner read and write.
    fs::permissions(dir.File("voice_translate.log"), fs::perms::others_read | fs::perms::group_read, fs::perm_options::add);
    {
        Logger logger(Logger::kDebug, dir.path());
    }
    ::umask(umask);
    EXPECT_EQ(fs::status(dir.File("voice_translate.log")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Logger, LineLayoutAndBlankLineBeforeTheFirstLineOfARun) {
    test::TempDir dir;
    // An existing log gets one blank line before this run's first line.
    test::WriteWholeFile(dir.File("voice_translate.log"), "earlier run\n");
    {
        // The trailing slash must not break the path; threshold 0 admits every level.
        Logger logger(0, dir.path() + "/");
        // Only the base name of the source path is kept, whether it is cut at '/' or '\\'. %s
        // takes a wide argument and %hs a narrow UTF-8 one, and both end up as UTF-8 in the file.
        EXPECT_TRUE(logger.Write(Logger::kInfo, "/src/a\\b/ui/SubtitleWnd.cpp", 42, L"wide %s narrow %hs n=%d",
                                 L"中文", "\xED\x95\x9C", 5));
        // A null source leaves only the line number in parentheses.
        logger.Write(Logger::kError, nullptr, 7, L"no source");
        ASSERT_TRUE(logger.Start());
        logger.Stop();
    }
    const std::vector<std::string> lines = Lines(test::ReadWholeFile(dir.File("voice_translate.log")));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "earlier run");
    EXPECT_EQ(lines[1], "");
    const std::string stamp = R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] )";
    // Each line has the process id followed by one more number.
    const std::string ids = std::to_string(getpid()) + R"( \d+ )";
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(stamp + R"(\[Info\] )" + ids +
                                                      "SubtitleWnd\\.cpp\\(42\\) wide 中文 narrow 한 n=5")))
        << lines[2];
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(stamp + R"(\[Error\] )" + ids + R"(\(7\) no source)")))
        << lines[3];
    EXPECT_TRUE(std::regex_match(lines[4], std::regex(stamp + R"(\[Debug\] )" + ids +
                                                      "Logger\\.cpp\\(\\d+\\) start log thread")))
        << lines[4];
    // The closing line has no ids or source, only the stamp, the level and the text.
    EXPECT_TRUE(std::regex_match(lines[5], std::regex(stamp + R"(\[Debug\] end log thread)"))) << lines[5];
}

TEST(Logger, CutsLongMessagesAt5119Characters) {
    test::TempDir dir;
    {
        Logger logger(0, dir.path());
        logger.Start();
        // 6000 characters are cut to 5119, and at three bytes each the message is 15357 bytes.
        const std::wstring longText(6000, L'字');
        logger.Write(Logger::kInfo, "x.cpp", 1, L"%s", longText.c_str());
        logger.Stop();
    }
    const std::string log = test::ReadWholeFile(dir.File("voice_translate.log"));
    const size_t start = log.find("x.cpp(1) ");
    ASSERT_NE(start, std::string::npos);
    const size_t end = log.find('\n', start);
    // 9 is the length of "x.cpp(1) ".
    const std::string message = log.substr(start + 9, end - start - 9);
    EXPECT_EQ(message.size(), 5119u * 3);  // each character is three UTF-8 bytes
}

TEST(Logger, AFileThatCannotBeOpenedLogsNothing) {
    test::TempDir dir;
    // A missing folder leaves no file: Write fails, yet Start still succeeds and Stop returns.
    Logger logger(0, dir.File("missing/folder"));
    EXPECT_FALSE(logger.Write(Logger::kError, "x.cpp", 1, L"lost"));
    EXPECT_TRUE(logger.Start());
    logger.Stop();
}

TEST(Logger, RotationShiftsExistingBackups) {
    test::TempDir dir;
    const std::string log = dir.File("voice_translate.log");
    test::WriteWholeFile(log, std::string(2000, 'L') + "\n");
    test::WriteWholeFile(log + ".1", "backup one");
    test::WriteWholeFile(log + ".2", "backup two");
    {
        // The 2000-byte log is already over the 1000-byte limit, so the queued line crosses it.
        // The file then rotates: .2 becomes .3, .1 becomes .2, the full log becomes .1, and the
        // thread's own lines start a new file.
        Logger logger(0, dir.path(), 1000);
        logger.Write(Logger::kInfo, "x.cpp", 1, L"crosses the limit");  // queued before the writer's own line
        logger.Start();
        logger.Stop();
    }
    EXPECT_EQ(test::ReadWholeFile(log + ".3"), "backup two");
    EXPECT_EQ(test::ReadWholeFile(log + ".2"), "backup one");
    // The full log became backup 1 right after the line that crossed the limit.
    const std::string first = test::ReadWholeFile(log + ".1");
    EXPECT_EQ(first.rfind(std::string(2000, 'L'), 0), 0u);
    EXPECT_NE(first.find("crosses the limit"), std::string::npos);
    const std::string current = test::ReadWholeFile(log);
    EXPECT_EQ(current.find("LLLL"), std::string::npos);
    EXPECT_NE(current.find("start log thread"), std::string::npos);
    EXPECT_NE(current.find("end log thread"), std::string::npos);
    EXPECT_FALSE(Exists(log + ".4"));
}

TEST(Logger, KeepsAtMostFiveBackups) {
    test::TempDir dir;
    const std::string log = dir.File("voice_translate.log");
    for (int n = 1; n <= 5; ++n) test::WriteWholeFile(log + "." + std::to_string(n), "old " + std::to_string(n));
    {
        // At a 100-byte limit each line passes the limit on its own. The many rotations push the
        // five earlier backups past .5, where they are dropped, so .6 never appears.
        Logger logger(0, dir.path(), 100);
        logger.Start();
        for (int i = 0; i < 20; ++i) logger.Write(Logger::kInfo, "x.cpp", i, L"line %d", i);
        logger.Stop();
    }
    EXPECT_FALSE(Exists(log + ".6"));
    for (int n = 1; n <= 5; ++n) EXPECT_TRUE(Exists(log + "." + std::to_string(n))) << n;
    // Every line made its own rotation, so all the old backups are gone.
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(test::ReadWholeFile(log + "." + std::to_string(n)).find("old "), std::string::npos) << n;
    }
}

TEST(Logger, ManyThreadsLoseNoLineAndKeepEachThreadsOrder) {
    test::TempDir dir;
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    {
        Logger logger(0, dir.path());
        logger.Start();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // Lines of different threads may interleave, but each thread's numbers must appear as
            // 0..399, in order, with no gap.
            threads.emplace_back([&logger, t] {
                for (int i = 0; i < kLines; ++i) logger.Write(Logger::kInfo, "w.cpp", t, L"thread %d line %d", t, i);
            });
        }
        for (std::thread& thread : threads) thread.join();
        logger.Stop();
    }
    const std::vector<std::string> lines = Lines(test::ReadWholeFile(dir.File("voice_translate.log")));
    std::vector<int> next(kThreads, 0);
    const std::regex pattern(R"(.*w\.cpp\(\d+\) thread (\d+) line (\d+))");
    for (const std::string& line : lines) {
        std::smatch match;
        // Lines that do not match, such as start, end or blank lines, are skipped.
        if (!std::regex_match(line, match, pattern)) continue;
        const int t = std::stoi(match[1]);
        // next[t] is the number expected next from thread t; it ends at kLines only if no line was
        // lost.
        EXPECT_EQ(std::stoi(match[2]), next[t]) << "thread " << t;
        next[t] = std::stoi(match[2]) + 1;
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines) << "thread " << t;
    // Everything queued before Stop precedes the closing line.
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("end log thread"), std::string::npos);
}

}  // namespace

/*
 * Checks ZhuanxieItem's derived paths and duration text. Also checks that releasing the last
 * shared reference to a job deletes its folder, unless the job was marked kept.
 */
#include "transcription/ZhuanxieItem.h"

#include <gtest/gtest.h>

#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "tests/support/TempDir.h"

namespace {

// SetFolder takes the parent with a trailing slash and appends the task id; the folder is created
// here and holds an out.pcm, which a removal must take along.
std::shared_ptr<ZhuanxieItem> MakeJob(const test::TempDir& dir) {
    auto item = MakeZhuanxieItem();
    item->taskId = "win_task_1714987200123";
    item->SetFolder(Utf8ToWide(dir.path() + "/"));
    EXPECT_EQ(1, CreateDirectories(item->folder.c_str()));
    test::WriteWholeFile(WideToUtf8(item->pcmPath), "pcm");
    return item;
}

TEST(ZhuanxieItemTest, PathsAndDurationTextFollowTheJob) {
    auto item = MakeZhuanxieItem();
    item->taskId = "win_task_1";
    item->SetFolder(L"/data/zhuanxie/");
    item->SetResultPaths();
    EXPECT_EQ(L"/data/zhuanxie/win_task_1/", item->folder);
    EXPECT_EQ(L"/data/zhuanxie/win_task_1/out.pcm", item->pcmPath);
    EXPECT_EQ(L"/data/zhuanxie/win_task_1/0.srt", item->srtPath);
    EXPECT_EQ(L"/data/zhuanxie/win_task_1/0.txt", item->txtPath);
    EXPECT_FALSE(item->kept);
    EXPECT_EQ(0, item->duration);

    // The duration text is hours, minutes and seconds with two digits each, except hours, which
    // grow: 3661 s is 01:01:01 and 360000 s is 100:00:00.
    const std::pair<int32_t, const wchar_t*> cases[] = {
        {0, L"00:00:00"}, {59, L"00:00:59"}, {3661, L"01:01:01"}, {100 * 3600, L"100:00:00"}};
    for (const auto& c : cases) {
        item->SetDuration(c.first);
        EXPECT_EQ(c.first, item->duration);
        EXPECT_EQ(c.second, item->durationText);
    }
}

TEST(ZhuanxieItemTest, LastReleaseRemovesTheFolderOfAJobThatWasNotKept) {
    test::TempDir dir;
    auto item = MakeJob(dir);
    const std::wstring folder = item->folder;
    // The second reference plays a task still using the job; only dropping it deletes the folder.
    auto taskReference = item;
    item.reset();
    EXPECT_TRUE(IsDirectory(folder)) << "a task still holds the job";
    taskReference.reset();
    EXPECT_FALSE(FileExists(folder));
}

TEST(ZhuanxieItemTest, KeptJobLeavesItsFolderToTheHistory) {
    test::TempDir dir;
    auto kept = MakeJob(dir);
    kept->kept = true;
    const std::wstring folder = kept->folder;
    kept.reset();
    EXPECT_TRUE(FileExists(folder + L"out.pcm"));
}

}  // namespace

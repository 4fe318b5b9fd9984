/*
 * Exercises the history singleton through a fixture that is already signed in as u1: records are
 * added, deleted and renamed, and then "reloaded" by clearing history and signing in again, which
 * rebuilds both lists from the JSON files. A recording observer captures each notification with
 * its kind, index and delivering thread, so tests can check the order of notifications and that
 * calls made on a worker only take effect after the fixture's loop is pumped. A parameterised
 * suite writes malformed files before sign-in and checks how many records load and whether the
 * unreadable file is copied to a ".bad" side file. File writes are queued, so files are read only
 * after FlushWrites.
 */
#include "user/HistoryController.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/user/UserTestSupport.h"

namespace {

using usertest::UserFixture;

// One notification as the observer saw it; equality includes the thread id, so every expected
// vector also pins which thread delivered it.
struct Told {
    int kind;   // 0, 1, or -1 for a title change
    int index;
    std::thread::id thread;
    bool operator==(const Told& other) const {
        return kind == other.kind && index == other.index && thread == other.thread;
    }
};

// Registers itself for its whole lifetime, so a test sees only notifications sent after the
// observer is constructed.
class RecordingObserver : public HistoryObserver {
public:
    RecordingObserver() { HistoryController::Instance().AddObserver(this); }
    ~RecordingObserver() { HistoryController::Instance().RemoveObserver(this); }
    void OnHistoryAdded(int kind, int index) override { told.push_back({kind, index, std::this_thread::get_id()}); }
    // Title changes are stored with kind -1, so they share one vector with additions and keep
    // their order relative to them.
    void OnZhuanxieTitleChanged(int oldIndex) override { told.push_back({-1, oldIndex, std::this_thread::get_id()}); }
    std::vector<Told> told;
};

class HistoryControllerTest : public UserFixture {
protected:
    HistoryController& history = HistoryController::Instance();

    // folder_ is used as a prefix with plain concatenation, so the path SignIn returns must end
    // with a separator.
    std::string LiveFile() const { return folder_ + "history.json"; }
    std::string ZhuanxieFile() const { return folder_ + "转写记录/history.json"; }
    // The live file once every write asked for has landed.
    std::string ReadLiveFile() {
        history.FlushWrites();
        return test::ReadWholeFile(LiveFile());
    }

    // Signs in again, so that the lists hold exactly what the files give.
    void Reload() {
        // ClearHistory acts as the sign-out, and SignIn then reads both files afresh.
        history.ClearHistory();
        SignIn("u1");
    }

    // Every test starts signed in as u1, and the folder returned here is the prefix for both
    // history files.
    std::string folder_ = SignIn("u1");
    // The thread that builds the fixture is the one every expectation names as the deliverer of
    // notifications.
    const std::thread::id ui_ = std::this_thread::get_id();
};

TEST_F(HistoryControllerTest, AddedLiveRecordsComeNewestFirstAndSurviveAReload) {
    RecordingObserver observer;
    // The constructor already registered this observer; if duplicates were kept, each add would be
    // reported twice and the check below would see four entries.
    history.AddObserver(&observer);  // a second registration is ignored
    EXPECT_TRUE(history.AddTongchuanRecord(L"字幕", L"first", 100, 160, L"a.txt"));
    EXPECT_TRUE(history.AddTongchuanRecord(L"subtitle", L"second", 200, 260, L"b.txt"));

    // Both notifications carry index 0 because each new record goes to the front of the list.
    EXPECT_EQ(observer.told, (std::vector<Told>{{0, 0, ui_}, {0, 0, ui_}}));
    const std::string text = ReadLiveFile();
    // Newest first in the file as well: "second" is written before "first".
    EXPECT_LT(text.find("\"second\""), text.find("\"first\""));
    EXPECT_LT(text.find("\"begin_time\""), text.find("\"title\""));  // the writer's key order

    Reload();
    ASSERT_EQ(history.tongchuanRecords.size(), 2u);
    const TongchuanRecord& newest = history.tongchuanRecords[0];
    EXPECT_EQ(newest.content, L"second");
    EXPECT_EQ(newest.begin_time, 200);
    EXPECT_EQ(newest.end_time, 260);
    EXPECT_EQ(newest.path, L"b.txt");
    EXPECT_EQ(history.tongchuanRecords[1].title, L"字幕");
}

TEST_F(HistoryControllerTest, DeletingTheOnlyRecordLeavesNullAndAnUnknownPathChangesNothing) {
    history.AddTongchuanRecord(L"t", L"c", 1, 2, L"only.txt");
    const std::string before = ReadLiveFile();

    // Paths are matched case-sensitively, so "ONLY.txt" finds nothing, returns false and leaves
    // the file byte-for-byte the same.
    EXPECT_FALSE(history.DeleteTongchuanRecord(L"ONLY.txt"));
    EXPECT_EQ(ReadLiveFile(), before);
    EXPECT_EQ(history.tongchuanRecords.size(), 1u);

    RecordingObserver observer;
    EXPECT_TRUE(history.DeleteTongchuanRecord(L"only.txt"));
    // Deleting a record notifies no observer.
    EXPECT_TRUE(observer.told.empty());
    // An emptied list is saved as JSON null, not as an empty array.
    EXPECT_EQ(ReadLiveFile(), "null\n");

    Reload();
    EXPECT_TRUE(history.tongchuanRecords.empty());
}

TEST_F(HistoryControllerTest, RenamingMovesTheRecordToTheFrontAndTellsItsOldIndex) {
    history.AddZhuanxieRecord(L"win_task_1", L"one", 10);
    history.AddZhuanxieRecord(L"win_task_2", L"two", 20);
    history.AddZhuanxieRecord(L"win_task_3", L"three", 30);
    // Setting every update time to 5 lets the GE check below prove that the rename stamped the
    // current time.
    for (ZhuanxieRecord& record : history.zhuanxieRecords) record.update_time = 5;

    RecordingObserver observer;
    // An unknown unique_name changes nothing and notifies no one.
    history.RenameZhuanxieRecord(L"win_task_404", L"nobody");
    EXPECT_TRUE(observer.told.empty());

    const int64_t before = std::time(nullptr);
    history.RenameZhuanxieRecord(L"win_task_1", L"renamed");
    // After three adds the order is 3, 2, 1, so win_task_1 was at index 2; that old index is what
    // the observer receives.
    EXPECT_EQ(observer.told, (std::vector<Told>{{-1, 2, ui_}}));
    ASSERT_EQ(history.zhuanxieRecords.size(), 3u);
    EXPECT_EQ(history.zhuanxieRecords[0].unique_name, L"win_task_1");
    EXPECT_EQ(history.zhuanxieRecords[0].title, L"renamed");
    EXPECT_GE(history.zhuanxieRecords[0].update_time, before);
    EXPECT_EQ(history.zhuanxieRecords[1].unique_name, L"win_task_3");
    // The other records keep their relative order behind the moved one.
    EXPECT_EQ(history.zhuanxieRecords[2].unique_name, L"win_task_2");

    history.RenameZhuanxieRecord(L"win_task_1", L"again");  // already first: still told
    EXPECT_EQ(observer.told.back(), (Told{-1, 0, ui_}));

    Reload();
    ASSERT_EQ(history.zhuanxieRecords.size(), 3u);
    EXPECT_EQ(history.zhuanxieRecords[0].title, L"again");
    // Durations survive both the rename and the reload: 10 for the renamed record, and 20 for
    // win_task_2, now last.
    EXPECT_EQ(history.zhuanxieRecords[0].duration, 10);
    EXPECT_EQ(history.zhuanxieRecords[2].duration, 20);
}

// A worker's calls are only queued, so neither the lists nor the observers change until the UI
// loop is pumped.
TEST_F(HistoryControllerTest, ChangesFromAnotherThreadHappenOnTheUiThread) {
    RecordingObserver observer;
    std::thread worker([this] {
        history.AddZhuanxieRecord(L"win_task_9", L"live session", 42);
        history.AddTongchuanRecord(L"t", L"c", 1, 2, L"x.txt");
        history.RenameZhuanxieRecord(L"win_task_9", L"renamed");
    });
    worker.join();
    EXPECT_TRUE(observer.told.empty());
    EXPECT_TRUE(history.zhuanxieRecords.empty());

    loop_.Pump();
    // Delivery follows the worker's call order: kind 1 add, kind 0 add, then the rename with old
    // index 0, because win_task_9 was the only kind 1 record.
    EXPECT_EQ(observer.told, (std::vector<Told>{{1, 0, ui_}, {0, 0, ui_}, {-1, 0, ui_}}));
    ASSERT_EQ(history.zhuanxieRecords.size(), 1u);
    EXPECT_EQ(history.zhuanxieRecords[0].title, L"renamed");
    EXPECT_EQ(history.tongchuanRecords.size(), 1u);
}

TEST_F(HistoryControllerTest, AnObserverThatLeavesWhileOthersAreToldIsNotCalledAgain) {
    struct Leaving : HistoryObserver {
        HistoryObserver* other = nullptr;
        int calls = 0;
        void OnHistoryAdded(int, int) override {
            ++calls;
            // first removes second before second's turn comes, so second is never called even
            // though it was registered when the add began.
            HistoryController::Instance().RemoveObserver(other);
        }
        void OnZhuanxieTitleChanged(int) override {}
    };
    Leaving first;
    Leaving second;
    first.other = &second;
    history.AddObserver(&first);
    history.AddObserver(&second);
    history.AddZhuanxieRecord(L"win_task_1", L"t", 1);
    // Leaving has no destructor that unregisters it, so first is removed here; second was already
    // removed by first during the add.
    history.RemoveObserver(&first);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);
}

// A well-formed kind 1 file with two records, used as the control while the kind 0 file varies.
const char kGoodZhuanxie[] =
    R"([{"duration":3,"title":"b","unique_name":"win_task_2","update_time":2},)"
    R"({"duration":1,"title":"a","unique_name":"win_task_1","update_time":1}])";
const char kGoodLive[] = R"([{"begin_time":1,"content":"c","end_time":2,"path":"p","title":"t"}])";

// What each case writes and expects: the count of records loaded from each file, and whether each
// file is copied to its ".bad" path.
struct LoadCase {
    const char* name;
    std::string live;        // content of the kind-0 file
    std::string zhuanxie;    // content of the kind-1 file
    size_t liveLoaded;
    size_t zhuanxieLoaded;
    bool liveKeptAside;
    bool zhuanxieKeptAside;
};

// Lets gtest print just the case name instead of the raw file contents.
void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class HistoryLoadTest : public HistoryControllerTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(HistoryLoadTest, LoadsWhatItCanAndKeepsTheRestAside) {
    const LoadCase& c = GetParam();
    // Clears the lists before the files are overwritten, so the sign-in below loads only the
    // contents this case writes.
    history.ClearHistory();
    test::WriteWholeFile(LiveFile(), c.live);
    test::WriteWholeFile(ZhuanxieFile(), c.zhuanxie);

    SignIn("u1");
    EXPECT_EQ(history.tongchuanRecords.size(), c.liveLoaded);
    EXPECT_EQ(history.zhuanxieRecords.size(), c.zhuanxieLoaded);

    const std::pair<std::string, std::pair<std::string, bool>> files[] = {
        {LiveFile(), {c.live, c.liveKeptAside}}, {ZhuanxieFile(), {c.zhuanxie, c.zhuanxieKeptAside}}};
    for (const auto& file : files) {
        struct stat info;
        // The set-aside copy sits at the original path plus ".bad", and its presence is checked
        // with stat.
        const bool aside = ::stat((file.first + ".bad").c_str(), &info) == 0;
        EXPECT_EQ(aside, file.second.second) << file.first;
        if (aside) {
            EXPECT_EQ(test::ReadWholeFile(file.first + ".bad"), file.second.first);
        }
    }

    // The next save writes what was loaded, never over what was kept aside.
    history.AddTongchuanRecord(L"t", L"new", 9, 9, L"n.txt");
    history.AddZhuanxieRecord(L"win_task_9", L"new", 9);
    Reload();
    // Each list grows by exactly one, so the save kept the records that were loaded and dropped
    // none of them.
    EXPECT_EQ(history.tongchuanRecords.size(), c.liveLoaded + 1);
    EXPECT_EQ(history.zhuanxieRecords.size(), c.zhuanxieLoaded + 1);
    // The side file still holds the original bytes after the save and the reload.
    if (c.liveKeptAside) {
        EXPECT_EQ(test::ReadWholeFile(LiveFile() + ".bad"), c.live);
    }
}

// For example, "TimeWrittenAsText" loads only its first element: loading stops at the text time,
// so the well-formed third element is lost and the file is set aside.
// "MissingMembersAndNullElements" loads two records from {} and null without setting anything
// aside.
const LoadCase kLoadCases[] = {
    {"Empty", "", kGoodZhuanxie, 0, 2, false, false},
    {"Null", "null\n", kGoodZhuanxie, 0, 2, false, false},
    {"Truncated", R"([{"begin_time":1,"content":"c")", kGoodZhuanxie, 0, 2, true, false},
    {"ObjectInsteadOfArray", R"({"begin_time":1,"title":"t"})", kGoodZhuanxie, 0, 2, true, false},
    {"NotJson", "\x01\x02 garbage", kGoodZhuanxie, 0, 2, true, false},
    {"TimeWrittenAsText",
     R"([{"begin_time":1,"title":"ok"},{"begin_time":"noon","title":"bad"},{"begin_time":3}])",
     kGoodZhuanxie, 1, 2, true, false},
    {"ElementNotAnObject", R"([{"title":"ok"},5,{"title":"lost"}])", kGoodZhuanxie, 1, 2, true, false},
    {"MissingMembersAndNullElements", R"([{},null])", kGoodZhuanxie, 2, 2, false, false},
    {"TranscriptionKindStopsAlone", kGoodLive,
     R"([{"unique_name":"win_task_1","duration":4},{"unique_name":["x"]}])", 1, 1, false, true},
    {"BothUnreadable", "[", "{", 0, 0, true, true},
    {"NestedPastTheReadersOwnLimit", std::string(100000, '[') + std::string(100000, ']'), kGoodZhuanxie, 0, 2, true,
     false},
};

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Files, HistoryLoadTest, ::testing::ValuesIn(kLoadCases),
                         [](const ::testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

// Under umask 000 the transcription folder is as closed as the user folder
// that holds it.
TEST_F(HistoryControllerTest, TheTranscriptionFolderIsOwnerOnlyWhateverTheUmask) {
    // With a zero umask only the modes the code asks for apply; the old mask is restored right
    // after the sign-in.
    const mode_t before = ::umask(0);
    const std::string user = SignIn("u2");  // the sign-in makes both folders
    ::umask(before);
    for (const std::string& made : {user, user + "转写记录"}) {
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0) << made;
        // The 07777 mask also takes in the setuid, setgid and sticky bits, so those must be clear
        // too.
        EXPECT_EQ(info.st_mode & 07777, 0700u) << made;
    }
}

TEST_F(HistoryControllerTest, ASecondUnreadableFileDoesNotReplaceTheFirstKeptAside) {
    // The first unreadable file is copied to history.json.bad; the second cannot replace that copy
    // and goes to history.json2.bad instead.
    test::WriteWholeFile(LiveFile(), "[{\"title\":");
    Reload();
    test::WriteWholeFile(LiveFile(), "{\"second\":true}");
    Reload();
    EXPECT_EQ(test::ReadWholeFile(LiveFile() + ".bad"), "[{\"title\":");
    EXPECT_EQ(test::ReadWholeFile(folder_ + "history.json2.bad"), "{\"second\":true}");
    EXPECT_TRUE(history.tongchuanRecords.empty());
}

TEST_F(HistoryControllerTest, SigningInAsAnotherUserReadsThatUsersFiles) {
    history.AddTongchuanRecord(L"t", L"of u1", 1, 2, L"u1.txt");
    history.ClearHistory();  // sign-out

    // u2's folder has no files yet, so nothing loads.
    SignIn("u2");
    EXPECT_TRUE(history.tongchuanRecords.empty());
    history.AddTongchuanRecord(L"t", L"of u2", 1, 2, L"u2.txt");

    history.ClearHistory();
    // u1's record was written to u1's own folder, so it is read back unchanged after u2's session.
    SignIn("u1");
    ASSERT_EQ(history.tongchuanRecords.size(), 1u);
    EXPECT_EQ(history.tongchuanRecords[0].content, L"of u1");
}

}  // namespace

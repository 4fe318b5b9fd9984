// GTK's own file chooser on an Xvfb display, answered with the mouse as a
// user answers it: a file double-clicked, or picked and then the Open
// button. The chooser is opened from a click on its owner, as the program
// opens it, and must hand the file over without GTK complaining about how it
// was used.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dui/CGtkWindowHost.h"
#include "platform/dui/FileDialog.h"
#include "platform/dui/UIAttribute.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/win/Window.h"
#include "tests/support/DisplayChild.h"
#include "tests/support/GLibCriticals.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"

using namespace DuiLib;

namespace {

// "<double|open>:<folder holding the one file to choose>"
const char kChildEnv[] = "PARLANDO_DUI_CHOOSER_PICK";
const char kFileName[] = "chosen.txt";
constexpr guint kStepMs = 100;
// Steps before the child gives up (30 s).
constexpr int kMaxSteps = 300;

const wchar_t kOwnerLayout[] =
    L"<Window size='240,120'><VerticalLayout bkcolor='#ffffffff'>"
    L"<Button name='btnOpen' text='Open' bkcolor='#ff3060c0'/></VerticalLayout></Window>";

// Opens the chooser from its button's click, as the program's windows do,
// so the chooser waits inside the owner's handling of that click.
class OwnerWnd : public WindowImplBase {
public:
    const wchar_t* GetWindowClassName() const override { return L"ChooserOwnerClass"; }
    CDuiString GetSkinFile() override { return kOwnerLayout; }
    void Notify(TNotifyUI& msg) override {
        WindowImplBase::Notify(msg);
        if (msg.sType != L"click" || msg.pSender == nullptr || msg.pSender->GetName() != L"btnOpen") return;
        FileDialog dialog;
        dialog.SetOwner(GetHWND());
        dialog.SetFilter(L"Text\0*.txt\0\0");
        if (dialog.GetOpenFileName()) chosen = dialog.GetFileName();
        answered = true;
        win::PostQuitMessage(0);
    }

    std::wstring chosen;
    bool answered = false;
};

GtkWidget* ShownChooser() {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* shown = nullptr;
    for (GList* at = windows; at != nullptr; at = at->next) {
        if (GTK_IS_FILE_CHOOSER_DIALOG(at->data) && gtk_widget_get_mapped(GTK_WIDGET(at->data))) {
            shown = GTK_WIDGET(at->data);
        }
    }
    g_list_free(windows);
    return shown;
}

// The chooser's list of files: its one tree view on screen.
void FindFileList(GtkWidget* widget, gpointer found) {
    auto* list = static_cast<GtkWidget**>(found);
    if (*list != nullptr) return;
    if (GTK_IS_TREE_VIEW(widget) && gtk_widget_is_drawable(widget)) {
        *list = widget;
        return;
    }
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), FindFileList, found);
}

// Where a point of a widget lies on the screen.
bool ScreenPoint(GtkWidget* widget, int x, int y, int& screenX, int& screenY) {
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int inTopX = 0;
    int inTopY = 0;
    if (!gtk_widget_translate_coordinates(widget, top, x, y, &inTopX, &inTopY)) return false;
    int originX = 0;
    int originY = 0;
    gdk_window_get_origin(gtk_widget_get_window(top), &originX, &originY);
    screenX = originX + inTopX;
    screenY = originY + inTopY;
    return true;
}

// The first row of the file list on the screen; false while the folder is
// not listed yet.
bool FirstRowPoint(GtkWidget* chooser, int& x, int& y) {
    GtkWidget* list = nullptr;
    FindFileList(chooser, &list);
    if (list == nullptr) return false;
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(list));
    if (model == nullptr || gtk_tree_model_iter_n_children(model, nullptr) < 1) return false;
    GtkTreePath* first = gtk_tree_path_new_first();
    GdkRectangle cell{};
    gtk_tree_view_get_cell_area(GTK_TREE_VIEW(list), first, nullptr, &cell);
    gtk_tree_path_free(first);
    if (cell.height <= 0) return false;
    int inListX = 0;
    int inListY = 0;
    gtk_tree_view_convert_bin_window_to_widget_coords(GTK_TREE_VIEW(list), cell.x + 20, cell.y + cell.height / 2,
                                                      &inListX, &inListY);
    return ScreenPoint(list, inListX, inListY, x, y);
}

// Walks the case a step per tick: clicks the owner's button once it shows,
// points the chooser at the folder once it is up, then answers it with the
// mouse. Runs as a GLib timeout on the UI thread, beside the nested loop
// that waits for the chooser.
class MouseUser {
public:
    MouseUser(OwnerWnd& owner, bool doubleClick, std::string folder)
        : owner_(owner), doubleClick_(doubleClick), folder_(std::move(folder)),
          source_(g_timeout_add(kStepMs, &MouseUser::Tick, this)) {}
    ~MouseUser() {
        g_source_remove(source_);
        for (pid_t pid : tools_) waitpid(pid, nullptr, 0);
    }
    MouseUser(const MouseUser&) = delete;
    MouseUser& operator=(const MouseUser&) = delete;

    bool gaveUp = false;

private:
    enum class State { kOwner, kChooser, kFolder, kDone };

    static gboolean Tick(gpointer self) {
        static_cast<MouseUser*>(self)->Step();
        return G_SOURCE_CONTINUE;
    }

    void Step() {
        if (++steps_ > kMaxSteps && !gaveUp) {
            gaveUp = true;
            if (GtkWidget* chooser = ShownChooser()) gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
            win::PostQuitMessage(1);
            return;
        }
        switch (state_) {
            case State::kOwner: ClickOwner(); break;
            case State::kChooser: ShowFolder(); break;
            case State::kFolder: ChooseFile(); break;
            case State::kDone: break;
        }
    }

    void ClickOwner() {
        auto* host = dynamic_cast<CGtkWindowHost*>(owner_.GetHost());
        if (host == nullptr || !gtk_widget_get_mapped(host->GetWidget()) || ++ownerTicks_ < 5) return;
        int x = 0;
        int y = 0;
        if (!ScreenPoint(host->GetWidget(), 320, 240, x, y)) return;
        Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
        state_ = State::kChooser;
    }

    // The chooser is made small enough for the screen, with the folder in it.
    void ShowFolder() {
        GtkWidget* chooser = ShownChooser();
        if (chooser == nullptr) return;
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder_.c_str());
        gtk_window_resize(GTK_WINDOW(chooser), 560, 400);
        gtk_window_move(GTK_WINDOW(chooser), 20, 20);
        state_ = State::kFolder;
    }

    void ChooseFile() {
        GtkWidget* chooser = ShownChooser();
        int rowX = 0;
        int rowY = 0;
        if (chooser == nullptr || ++folderTicks_ < 10 || !FirstRowPoint(chooser, rowX, rowY)) return;
        state_ = State::kDone;
        std::vector<std::string> args{"xdotool", "mousemove", std::to_string(rowX), std::to_string(rowY)};
        if (doubleClick_) {
            args.insert(args.end(), {"click", "--repeat", "2", "--delay", "80", "1"});
            Run(args);
            return;
        }
        GtkWidget* open = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
        int openX = 0;
        int openY = 0;
        if (open == nullptr || !ScreenPoint(open, 10, 10, openX, openY)) return;
        args.insert(args.end(), {"click", "1", "sleep", "0.3", "mousemove", std::to_string(openX),
                                 std::to_string(openY), "click", "1"});
        Run(args);
    }

    void Run(const std::vector<std::string>& args) {
        const pid_t pid = test::Spawn(args, {});
        if (pid > 0) tools_.push_back(pid);
    }

    OwnerWnd& owner_;
    const bool doubleClick_;
    const std::string folder_;
    const guint source_;
    State state_ = State::kOwner;
    int steps_ = 0;
    int ownerTicks_ = 0;
    int folderTicks_ = 0;
    std::vector<pid_t> tools_;
};

// Runs in a child process on the Xvfb display for the case its environment
// names.
TEST(FileDialogOnDisplayChild, HandsOverTheFileTheMouseChose) {
    const char* which = std::getenv(kChildEnv);
    if (which == nullptr) GTEST_SKIP() << "runs only inside the display test";
    const std::string spec(which);
    const std::string folder = spec.substr(spec.find(':') + 1);
    test::DisplayChild display;
    ASSERT_TRUE(display.ok());
    test::GLibCriticals criticals;
    OwnerWnd owner;
    ASSERT_TRUE(owner.Create(nullptr, L"", WS_POPUP, 0, 0, 0, 640, 480));
    owner.ShowWindow(true);
    {
        MouseUser user(owner, spec.rfind("double", 0) == 0, folder);
        EXPECT_EQ(0, display.loop().Run());
        EXPECT_FALSE(user.gaveUp);
    }
    // What GTK still has to deliver for the chooser comes after the answer.
    test::PumpDisplayFor(std::chrono::milliseconds(500));
    EXPECT_TRUE(owner.answered);
    EXPECT_EQ(owner.chosen, Utf8ToWide(folder + "/" + kFileName));
    EXPECT_EQ(ShownChooser(), nullptr);
    EXPECT_TRUE(criticals.messages().empty()) << criticals.text();
    win::DestroyWindow(owner.GetHWND());
}

TEST(FileDialogOnDisplay, HandsOverAFileChosenByDoubleClickOrOpenButtonWithoutCriticals) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is missing: run scripts/install-deps";
    for (const char* how : {"double", "open"}) {
        test::TempDir dir;
        test::WriteWholeFile(dir.File(kFileName), "words\n");
        EXPECT_TRUE(test::RunSelfOnXvfb("FileDialogOnDisplayChild.*",
                                        {std::string(kChildEnv) + "=" + how + ":" + dir.path(), "GTK_USE_PORTAL=0",
                                         "GIO_USE_VFS=local", "GSETTINGS_BACKEND=memory"}))
            << how;
    }
}

}  // namespace

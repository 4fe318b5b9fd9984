// Owns the X display's clipboard as another program does, for the tests of
// pasting: the text reaches the client through the X server from a process
// of its own, byte for byte as given ("\r\n", a lone "\r", bytes that are
// not UTF-8), and every answer comes late, as from a busy owner.
//
//   clipboard-owner [--delay MS] (TEXT | --no-text)
//
// With --no-text it offers only an image, which it never hands out. It
// prints "owned" once it holds the clipboard. It exits 0 when another
// program takes the clipboard, 1 without a display or the clipboard, 2 on
// wrong arguments.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/prctl.h>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Options {
    std::chrono::milliseconds delay{0};
    bool hasText = true;
    std::string text;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    int i = 1;
    if (i + 1 < argc && std::string(argv[i]) == "--delay") {
        options.delay = std::chrono::milliseconds(std::atoi(argv[i + 1]));
        i += 2;
    }
    if (i + 1 != argc) return false;
    if (std::string(argv[i]) == "--no-text") {
        options.hasText = false;
    } else {
        options.text = argv[i];
    }
    return true;
}

struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

class Owner {
public:
    Owner(Display* display, Options options)
        : display_(display),
          options_(std::move(options)),
          window_(XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)),
          clipboard_(XInternAtom(display, "CLIPBOARD", False)),
          targets_(XInternAtom(display, "TARGETS", False)),
          utf8_(XInternAtom(display, "UTF8_STRING", False)),
          image_(XInternAtom(display, "image/png", False)) {}

    bool Own() {
        XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
        return XGetSelectionOwner(display_, clipboard_) == window_;
    }

    // Until another program takes the clipboard.
    void Serve() {
        for (;;) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == SelectionClear) return;
            if (event.type == SelectionRequest) Answer(event.xselectionrequest);
        }
    }

private:
    void Answer(const XSelectionRequestEvent& request) {
        std::this_thread::sleep_for(options_.delay);
        // A requestor older than the conventions names no property: the
        // answer then goes into one named as the target.
        const Atom property = request.property != None ? request.property : request.target;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = Convert(request.requestor, request.target, property) ? property : None;
        XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
        XFlush(display_);
    }

    // Writes the target's data into the requestor's property; false when it
    // is not offered.
    bool Convert(Window requestor, Atom target, Atom property) {
        if (target == targets_) {
            const std::vector<Atom> offered = {targets_, options_.hasText ? utf8_ : image_};
            XChangeProperty(display_, requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered.data()), static_cast<int>(offered.size()));
            return true;
        }
        if (target != utf8_ || !options_.hasText) return false;
        XChangeProperty(display_, requestor, property, utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(options_.text.data()),
                        static_cast<int>(options_.text.size()));
        return true;
    }

    Display* display_;
    Options options_;
    Window window_;
    Atom clipboard_;
    Atom targets_;
    Atom utf8_;
    Atom image_;
};

}  // namespace

int main(int argc, char** argv) {
    // A test that dies (a sanitizer's report ends it) leaves no owner behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: clipboard-owner [--delay MS] (TEXT | --no-text)\n");
        return 2;
    }
    const std::unique_ptr<Display, CloseDisplay> display(XOpenDisplay(nullptr));
    if (!display) {
        std::fprintf(stderr, "clipboard-owner: no X display\n");
        return 1;
    }
    Owner owner(display.get(), std::move(options));
    if (!owner.Own()) {
        std::fprintf(stderr, "clipboard-owner: the clipboard was not given\n");
        return 1;
    }
    std::printf("owned\n");
    std::fflush(stdout);
    owner.Serve();
    return 0;
}

#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace fakes {

// Another program owning the clipboard of the X display this process uses
// (the clipboard-owner program, started here and stopped when this goes):
// its text comes over the X server as any other program's does, and each
// request is answered `delay` after it came. Without a text it offers only
// an image.
class ClipboardOwner {
public:
    ClipboardOwner(std::optional<std::string> text, std::chrono::milliseconds delay);
    ~ClipboardOwner();
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    // Waits until the program holds the clipboard; false when it did not
    // start or could not take it.
    bool Owns();

private:
    // What the program has printed so far.
    const std::string& Output();
    // True once the program has ended (and been waited for).
    bool Exited();

    pid_t pid_ = -1;
    int output_ = -1;
    std::string printed_;
};

}  // namespace fakes

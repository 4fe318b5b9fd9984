#pragma once

#include <memory>
#include <string>

namespace win {
class RemoteWindowServer;
class SingleInstanceLock;
}  // namespace win

// This copy's place among the program's running copies: the single-instance
// mark "kemra_parlando" and the listener through which a later copy reaches
// this one's sign-in and main windows. Both are held until the object goes.
class SingleInstance {
public:
    // folder: where the mark and the listeners live; empty means the user's
    // runtime folder.
    explicit SingleInstance(std::string folder = std::string());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the mark unless multiOpen is set, then starts listening. False
    // when this copy must end: another copy holds the mark (its window has
    // been asked to come to the front), or the mark cannot be made at all (no
    // private runtime folder), which the user is told in the system's
    // message box.
    bool Claim(bool multiOpen);

private:
    void RefuseWithoutMark() const;

    std::string folder_;
    std::unique_ptr<win::SingleInstanceLock> lock_;
    std::unique_ptr<win::RemoteWindowServer> server_;
};

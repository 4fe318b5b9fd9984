#pragma once

#include <memory>

namespace win {

// Tells whether the object a callback was posted for still exists. It is
// checked on the UI thread at delivery, where such objects are also
// destroyed, so the answer cannot change between the check and the call.
class WeakGuard {
public:
    WeakGuard() = default;
    explicit WeakGuard(std::weak_ptr<const void> token) : token_(std::move(token)) {}

    bool alive() const { return !token_.expired(); }

private:
    std::weak_ptr<const void> token_;
};

// Base of an object that callbacks posted to the UI thread may outlive (a
// window, a panel, a controller). A task posted with this object's guard is
// dropped, not run, once the object has been destroyed.
class HasWeakGuard {
public:
    HasWeakGuard() : token_(std::make_shared<char>()) {}
    // A copy is another object: it gets its own guard, and the guards handed
    // out for the original keep following the original.
    HasWeakGuard(const HasWeakGuard&) : HasWeakGuard() {}
    HasWeakGuard& operator=(const HasWeakGuard&) { return *this; }
    ~HasWeakGuard() = default;

    WeakGuard weakGuard() const { return WeakGuard(token_); }

private:
    std::shared_ptr<const void> token_;
};

}  // namespace win

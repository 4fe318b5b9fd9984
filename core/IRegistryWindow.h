#pragma once

// What the window registry asks of every top-level window it remembers. The
// windows live in the layers above; each deletes itself when its native
// window is gone and then tells the registry (WindowRegistry::OnWindowDestroyed).
// UI thread only.
class IRegistryWindow {
public:
    // Whether its native window still exists.
    virtual bool IsLive() const = 0;
    virtual bool IsMinimized() const = 0;
    virtual void Restore() = 0;
    // Shows it with the focus and brings it to the foreground.
    virtual void BringToFront() = 0;
    // Posts WM_CLOSE with wParam 1.
    virtual void PostClose() = 0;

protected:
    ~IRegistryWindow() = default;
};

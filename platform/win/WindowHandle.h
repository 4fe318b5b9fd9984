#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace win {

// Names one window of this process. A handle is a serial number that is never
// handed out twice, so a handle kept after its window was destroyed can never
// reach a newer window: it simply stops being a window (see IsWindow).
class WindowHandle {
public:
    constexpr WindowHandle() = default;
    constexpr WindowHandle(std::nullptr_t) {}

    static constexpr WindowHandle FromValue(std::uint64_t value) { return WindowHandle(value); }
    constexpr std::uint64_t value() const { return value_; }

    constexpr explicit operator bool() const { return value_ != 0; }
    friend constexpr bool operator==(WindowHandle a, WindowHandle b) { return a.value_ == b.value_; }
    friend constexpr bool operator!=(WindowHandle a, WindowHandle b) { return a.value_ != b.value_; }
    friend constexpr bool operator<(WindowHandle a, WindowHandle b) { return a.value_ < b.value_; }

private:
    constexpr explicit WindowHandle(std::uint64_t value) : value_(value) {}

    std::uint64_t value_ = 0;
};

}  // namespace win

template <>
struct std::hash<win::WindowHandle> {
    std::size_t operator()(win::WindowHandle handle) const noexcept {
        return std::hash<std::uint64_t>()(handle.value());
    }
};

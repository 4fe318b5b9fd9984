#pragma once

#include <memory>
#include <typeinfo>
#include <utility>

namespace win {

// The heap object that travels with a posted message (a result record, a reply
// body, a path). The queue owns it until the receiver takes it, so a message
// that can never be delivered (its window was destroyed first, the loop ended)
// still frees what it carried. A receiver takes it with the type it expects;
// asking for another type gets nothing and leaves the object to the queue.
class Payload {
public:
    Payload() = default;

    template <class T>
    explicit Payload(std::unique_ptr<T> object)
        : object_(object.release(), &Delete<T>), type_(&typeid(T)) {}

    Payload(Payload&&) noexcept = default;
    Payload& operator=(Payload&&) noexcept = default;
    Payload(const Payload&) = delete;
    Payload& operator=(const Payload&) = delete;

    explicit operator bool() const { return object_ != nullptr; }

    template <class T>
    bool Holds() const {
        return object_ && *type_ == typeid(T);
    }

    // The object, now owned by the caller; null when empty or of another type.
    template <class T>
    std::unique_ptr<T> Take() {
        if (!Holds<T>()) {
            return nullptr;
        }
        type_ = nullptr;
        return std::unique_ptr<T>(static_cast<T*>(object_.release()));
    }

private:
    template <class T>
    static void Delete(void* object) {
        delete static_cast<T*>(object);
    }

    std::unique_ptr<void, void (*)(void*)> object_{nullptr, nullptr};
    const std::type_info* type_ = nullptr;
};

template <class T, class... Args>
Payload MakePayload(Args&&... args) {
    return Payload(std::make_unique<T>(std::forward<Args>(args)...));
}

}  // namespace win

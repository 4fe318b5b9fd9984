#pragma once

#include <string>

// A window that follows configuration changes. AllConfig calls it on the UI
// thread after a setter stored a new value, with the change tag: the JSON key,
// or "font", "code", "hosts", "hosts_index". Observers are not owned: an
// observer adds itself when it is created and removes itself before it goes.
class ConfigObserver {
public:
    virtual void OnConfigChanged(const std::string& tag) = 0;

protected:
    ~ConfigObserver() = default;
};

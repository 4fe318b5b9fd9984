#pragma once

// Counts the criticals GLib, GDK and GTK log while it lives (a failed
// assertion of theirs), so a display test fails when the program misuses GTK. Header only, for the
// test programs that link GLib.

#include <glib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace test {

// Takes GLib's default log handler from its making to its end (a handler of
// its own for one domain would still have it) and keeps the text of every
// critical; the rest goes on to GLib's own handler. UI thread:
// GTK logs from there.
class GLibCriticals {
public:
    GLibCriticals() : previous_(g_log_set_default_handler(&GLibCriticals::Log, this)) {}
    ~GLibCriticals() { g_log_set_default_handler(previous_, nullptr); }
    GLibCriticals(const GLibCriticals&) = delete;
    GLibCriticals& operator=(const GLibCriticals&) = delete;

    const std::vector<std::string>& messages() const { return messages_; }
    // Every critical kept, a line each, for a failure's message.
    std::string text() const {
        std::string all;
        for (const std::string& line : messages_) all += line + "\n";
        return all;
    }

private:
    static void Log(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self) {
        if ((level & G_LOG_LEVEL_CRITICAL) == 0) {
            g_log_default_handler(domain, level, message, nullptr);
            return;
        }
        const std::string line = std::string(domain != nullptr ? domain : "") + ": " + (message != nullptr ? message : "");
        std::fprintf(stderr, "%s\n", line.c_str());
        static_cast<GLibCriticals*>(self)->messages_.push_back(line);
    }

    GLogFunc previous_;
    std::vector<std::string> messages_;
};

}  // namespace test

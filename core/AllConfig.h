#pragma once

#include <json/value.h>

#include <mutex>
#include <string>
#include <vector>

class ConfigObserver;

// Every user and engine setting of the program, loaded once from the JSON file
// "config" in the application-data folder and written back after each change.
// There is one instance, reached through g_allConfig.
//
// Settings are read straight from the public fields. Only the setters change
// them; each setter ignores an unchanged value, otherwise stores it, tells the
// observers and rewrites the file. Members the program does not know and
// comments in the file are kept through every save.
class AllConfig {
public:
    // Loads "config" from the application-data folder.
    AllConfig();
    // Loads the given file (tests, tools).
    explicit AllConfig(std::string path);
    ~AllConfig();
    AllConfig(const AllConfig&) = delete;
    AllConfig& operator=(const AllConfig&) = delete;

    void SetAlpha(int percent);
    void SetFontSize(int index);
    void SetSrcColor(int index);
    void SetDestColor(int index);
    void SetVoiceFrom(int source);
    void SetSubtitleShow(int mode);
    void SetLangCode(int sourceIndex, int targetIndex);
    // Takes effect at the next start; tells nobody.
    void SetLanguage(const std::string& code);
    // Refused for an index that is not below the number of hosts.
    void SetCurrentHostIndex(unsigned index);
    // The engine routes of the web API. Ignored when the file supplied hosts.
    void SetHosts(const std::vector<std::string>& routes, int defaultIndex);

    // Settings written by their owners, which no observer follows.
    void SetSlientTime(int index);
    void SetAutoSignin(bool on);
    void SetHideTrayTip(bool on);

    // The speech server in use; the built-in one when the index is out of
    // range. Safe on any thread.
    std::string GetCurrentHost() const;
    std::vector<std::string> GetHosts() const;

    // Replaces the file with the whole document at once; false (logged once
    // per run) when it cannot, the values in memory staying changed. A file
    // that could not be read or parsed is first moved aside to "config.bad".
    bool Save();

    void AddObserver(ConfigObserver* observer);
    void RemoveObserver(ConfigObserver* observer);

    const std::string& path() const { return path_; }

    static const char kBuiltInHost[];

    int alpha = 80;
    int font_size = 1;
    int slient_time = 0;
    int src_color = 0;
    int dest_color = 1;
    int voice_from = 0;
    int subtitle_show = 0;
    bool auto_signin = true;
    int src_code = 1;
    int dest_code = 0;
    std::string language = "en-US";
    bool hide_tray_tip = true;
    std::vector<std::string> hosts;  // guarded by hostsLock_ against other threads
    int current_host_index = -1;
    int default_route_index = 0;
    float fFrtLen = 0.3f;
    float fFrtThd = 0.93f;
    float fEndLen = 1.61f;
    float fEndThd = 0.9f;
    bool vad = true;
    std::vector<std::string> language_codes;
    int vad_valid_count = 16;
    int vad_invalid_count = 100;
    bool show_middle = true;
    bool write_pcm = false;
    bool tcp_reconnect = false;
    int thread_num = 10;
    bool proxy_http = false;
    std::string api_host;
    bool multi_open = false;
    std::string rt_host;
    std::string nrt_host;
    // The transcription service's access key, sent in every request of its
    // sessions; never logged.
    std::string service_key;
    // The live-translation link's subscription prefix and key, from which
    // each session's subscription key is derived; never logged.
    std::string subscription_prefix;
    std::string subscription_key;

private:
    void Load();
    bool ParseDocument(const std::string& bytes);
    void ReadMembers();
    void ReadHosts();
    void FixUp();
    void SetMember(const char* key, const Json::Value& value);
    // A setter with a change tag: store, tell the observers, save.
    void StoreAndTell(int& field, int value, const char* key, const char* tag);
    // A setting no observer follows: store and save.
    template <typename T>
    void WriteDirectly(T& field, const T& value, const char* key);
    void Notify(const std::string& tag);
    bool KeepUnreadableFileAside();
    bool IsWriteProtected() const;
    void ReportSaveFailure(const char* reason);

    std::string path_;
    std::string credentialKey_;  // never logged
    Json::Value document_;
    bool hostsFromFile_ = false;
    // Set when the file held something that is not a JSON object; it is moved
    // aside before the first save so that nothing of it is lost.
    bool keepFileAside_ = false;
    bool saveFailureLogged_ = false;
    std::vector<ConfigObserver*> observers_;
    mutable std::mutex hostsLock_;
};

// The one configuration object, created at start-up and deleted at exit by
// the program entry, which owns it.
extern AllConfig* g_allConfig;

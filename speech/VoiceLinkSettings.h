#pragma once

#include <string>

class AllConfig;

// What the live-translation link reads from the configuration, taken as one
// copy when the link starts, so that the link's threads never read settings
// that the UI thread may be changing.
struct VoiceLinkSettings {
    std::string host;  // the current speech server: an address, ":" and a port
    std::string srcCode = "en-US";
    std::string dstCode = "zh-CN";
    float fFrtLen = 0.3f;
    float fFrtThd = 0.93f;
    float fEndLen = 1.61f;
    float fEndThd = 0.9f;
    bool vad = true;
    int vadValidCount = 16;
    int vadInvalidCount = 100;
    bool writePcm = false;
    // The signed-in user's folder, ending with "/", when writePcm is set.
    std::string dumpFolder;
    int threadNum = 10;
    // "subscription_prefix" and "subscription_key" of the configuration.
    std::string subscriptionPrefix;
    std::string subscriptionKey;
    // How long an utterance task waits without any event before it gives up.
    int paragraphQuietMs = 10000;

    // The configuration's values: the current server, the language pair from
    // the language-code list, the voice-activity tuning, the dump switch, the
    // pool size and the subscription settings. Called on the UI thread.
    static VoiceLinkSettings FromConfig(const AllConfig& config);
};

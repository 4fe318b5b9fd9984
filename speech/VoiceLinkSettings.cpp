/*
 * Copies the configuration into a settings snapshot. A field keeps its default only where a
 * language index does not name an entry in the code list.
 */
#include "speech/VoiceLinkSettings.h"

#include <vector>

#include "core/AllConfig.h"
#include "core/StringUtil.h"
#include "user/UserController.h"

namespace {

// An index outside the list, for example -1 or one past its end, yields the fallback, which is the
// struct's own default code.
std::string CodeAt(const std::vector<std::string>& codes, int index, const std::string& fallback) {
    if (index < 0 || static_cast<size_t>(index) >= codes.size()) {
        return fallback;
    }
    return codes[static_cast<size_t>(index)];
}

}  // namespace

VoiceLinkSettings VoiceLinkSettings::FromConfig(const AllConfig& config) {
    VoiceLinkSettings settings;
    settings.host = config.GetCurrentHost();
    settings.srcCode = CodeAt(config.language_codes, config.src_code, settings.srcCode);
    settings.dstCode = CodeAt(config.language_codes, config.dest_code, settings.dstCode);
    // The voice-activity tuning and counts are copied as they are; VoiceFrameBuffer raises counts
    // below 1 to 1 when it reads them.
    settings.fFrtLen = config.fFrtLen;
    settings.fFrtThd = config.fFrtThd;
    settings.fEndLen = config.fEndLen;
    settings.fEndThd = config.fEndThd;
    settings.vad = config.vad;
    settings.vadValidCount = config.vad_valid_count;
    settings.vadInvalidCount = config.vad_invalid_count;
    settings.writePcm = config.write_pcm;
    // Only a dump needs the user's folder, which exists only after sign-in.
    if (settings.writePcm) {
        settings.dumpFolder = WideToUtf8(UserController::Instance().GetUserDataPath());
    }
    settings.threadNum = config.thread_num;
    settings.subscriptionPrefix = config.subscription_prefix;
    settings.subscriptionKey = config.subscription_key;
    return settings;
}

/*
 * Keeps every setting in public fields, mirrored by document_, which is the parsed file edited
 * member by member and written back whole. Construction sets compiled-in defaults, then Load
 * reads, parses and round-trips the file. ReadMembers copies each member whose JSON kind fits,
 * FixUp pulls indices back into range, and the file's credential key goes to the cipher module.
 * Setters compare, store the field and its member, then notify and save or only save. Host changes
 * happen under hostsLock_, and Save writes atomically after moving an unreadable original aside.
 */
#include "core/AllConfig.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "core/AesUtil.h"
#include "core/ConfigObserver.h"
#include "core/FileUtil.h"
#include "core/Logger.h"
#include "core/StringUtil.h"
#include "core/StyledJson.h"
#include "core/UntrustedJson.h"
#include "platform/win/UserFolders.h"

AllConfig* g_allConfig = nullptr;

const char AllConfig::kBuiltInHost[] = "speech.orvanta.example:7890";

namespace {

// FixUp splits this on ';' into language_codes, and src_code and dest_code are indices into that
// list. Reordering the entries therefore changes which language every stored index names.
const char kLanguageCodes[] =
    "zh-CN;en-US;es-ES;ja-JP;fr-FR;de-DE;id-ID;ko-KR;ru-RU;th-TH;vi-VN;it-IT;zh-HK;km-KH;lo-LA;my-MM;ne-NP;uk-UA;tr-"
    "TR;pt-BR";
const char kDefaultApiHost[] = "https://api.orvanta.example:30013/svox";
const char kDefaultRtHost[] = "wss://asr.orvanta.example/rt";
const char kDefaultNrtHost[] = "wss://asr.orvanta.example/nrt";
const char kDefaultServiceKey[] = "orvsvx7k2";
// The live-translation service knows these two; a service of one's own may
// want others.
const char kDefaultSubscriptionPrefix[] = "5A0C3E19B7D24F68A1C09E7B3D5F2A84.";
const char kDefaultSubscriptionKey[] = "orvantasubtx";
// The credential-and-log key; absent, the program's default serves.
const char kCredentialKeyMember[] = "credential_key";

// The members are read only when their JSON kind is exactly the expected one:
// 50.0 is not a whole number, 1 is not a fraction and 0 is not a flag.
void ReadInt(const Json::Value& document, const char* key, int& field) {
    // The const operator[] yields a null value for a member the file lacks, and that value matches
    // none of the readers' types, so the field keeps its default.
    const Json::Value& value = document[key];
    const bool whole = value.type() == Json::intValue || value.type() == Json::uintValue;
    // isInt turns away a whole number beyond int's range, such as 3000000000, which also keeps the
    // default.
    if (whole && value.isInt()) {
        field = value.asInt();
    }
}

void ReadFloat(const Json::Value& document, const char* key, float& field) {
    const Json::Value& value = document[key];
    if (value.type() == Json::realValue) {
        field = static_cast<float>(value.asDouble());
    }
}

void ReadBool(const Json::Value& document, const char* key, bool& field) {
    const Json::Value& value = document[key];
    if (value.type() == Json::booleanValue) {
        field = value.asBool();
    }
}

void ReadString(const Json::Value& document, const char* key, std::string& field) {
    const Json::Value& value = document[key];
    if (value.type() == Json::stringValue) {
        field = value.asString();
    }
}

// An empty file counts as blank too, because all_of holds over no bytes. Load then treats it like
// a missing file, and nothing is kept aside.
bool IsBlank(const std::string& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

std::string DefaultPath() {
    const std::wstring folder = GetUserDataFolder();
    // The folder is joined to "config" with no separator added. An empty folder gives an empty
    // path, on which Load reads nothing and Save writes nothing.
    return folder.empty() ? std::string() : WideToUtf8(folder) + "config";
}

}  // namespace

AllConfig::AllConfig() : AllConfig(DefaultPath()) {}

AllConfig::AllConfig(std::string path) : path_(std::move(path)) {
    hosts.push_back(kBuiltInHost);
    api_host = kDefaultApiHost;
    rt_host = kDefaultRtHost;
    nrt_host = kDefaultNrtHost;
    service_key = kDefaultServiceKey;
    subscription_prefix = kDefaultSubscriptionPrefix;
    subscription_key = kDefaultSubscriptionKey;
    // Defaults are set first, so only members the file supplies override them. FixUp runs
    // afterwards, so its range checks cover defaults and file values alike.
    Load();
    FixUp();
    SetCredentialKey(credentialKey_);  // empty keeps the program's default
}

AllConfig::~AllConfig() = default;

void AllConfig::Load() {
    // A missing file leaves the defaults in place and keepFileAside_ false; the first Save creates
    // the file.
    if (path_.empty() || !FileExists(Utf8ToWide(path_))) {
        return;
    }
    std::string bytes;
    if (!ReadFileBytes(Utf8ToWide(path_), bytes)) {
        LOG_ERROR(L"AllConfig cannot read %hs, running on defaults", path_.c_str());
        // document_ stays null here. Save replaces it with an empty object once the unreadable
        // file has been moved aside.
        keepFileAside_ = true;
        return;
    }
    if (IsBlank(bytes)) {
        return;  // nothing in it to lose
    }
    if (!ParseDocument(bytes)) {
        keepFileAside_ = true;
        // Whatever the failed parse left in document_ is dropped, so no part of the refused file
        // reaches the next save.
        document_ = Json::Value(Json::objectValue);
        return;
    }
    ReadMembers();
}

bool AllConfig::ParseDocument(const std::string& bytes) {
    UntrustedJsonOptions options;
    options.collectComments = true;
    // Text after the object would be dropped by the next save; rather keep
    // the whole file aside.
    options.failIfExtra = true;
    std::string errors;
    if (!ParseUntrustedJson(bytes, document_, &errors, options)) {
        LOG_ERROR(L"AllConfig from json err :%hs", errors.c_str());
        return false;
    }
    // A file holding, for example, [1,2] or a bare string parses, but it has no members to read by
    // name.
    if (!document_.isObject()) {
        LOG_ERROR(L"AllConfig from json err :%hs", "the top level is not an object");
        return false;
    }
    // The reader lets a few malformed texts pass (a comment left open at the
    // very end) that it refuses once the next save has written them back;
    // such a file is refused now, while it can still be kept aside whole.
    Json::Value again;
    if (!ParseUntrustedJson(WriteStyledJson(document_), again, &errors, options) || again != document_) {
        LOG_ERROR(L"AllConfig from json err :%hs", "the file would not read back as saved");
        return false;
    }
    return true;
}

void AllConfig::ReadMembers() {
    const Json::Value& d = document_;
    ReadInt(d, "alpha", alpha);
    ReadInt(d, "font_size", font_size);
    ReadInt(d, "src_color", src_color);
    ReadInt(d, "dest_color", dest_color);
    // These keys are the names stored in existing files, "slient_time" included. Renaming one here
    // makes earlier files lose that setting.
    ReadInt(d, "slient_time", slient_time);
    ReadInt(d, "voice_from", voice_from);
    ReadInt(d, "subtitle_show", subtitle_show);
    ReadInt(d, "src_code", src_code);
    ReadInt(d, "dest_code", dest_code);
    ReadHosts();
    ReadFloat(d, "fFrtLen", fFrtLen);
    ReadFloat(d, "fFrtThd", fFrtThd);
    ReadFloat(d, "fEndLen", fEndLen);
    ReadFloat(d, "fEndThd", fEndThd);
    ReadBool(d, "vad", vad);
    ReadBool(d, "auto_signin", auto_signin);
    ReadString(d, "language", language);
    ReadInt(d, "vad_valid_count", vad_valid_count);
    ReadInt(d, "vad_invalid_count", vad_invalid_count);
    ReadBool(d, "show_middle", show_middle);
    ReadBool(d, "write_pcm", write_pcm);
    ReadBool(d, "tcp_reconnect", tcp_reconnect);
    ReadInt(d, "thread_num", thread_num);
    ReadBool(d, "hide_tray_tip", hide_tray_tip);
    ReadBool(d, "proxy_http", proxy_http);
    ReadString(d, "api_host", api_host);
    ReadString(d, "rt_host", rt_host);
    ReadString(d, "nrt_host", nrt_host);
    ReadString(d, "service_key", service_key);
    ReadString(d, "subscription_prefix", subscription_prefix);
    ReadString(d, "subscription_key", subscription_key);
    ReadBool(d, "multi_open", multi_open);

    // The credential key goes to a private member, not a public field, and reaches the cipher
    // module only through the constructor.
    ReadString(d, kCredentialKeyMember, credentialKey_);
}

void AllConfig::ReadHosts() {
    std::string joined;
    ReadString(document_, "hosts", joined);
    // An absent or empty "hosts" keeps the built-in host, and hostsFromFile_ stays false so
    // SetHosts may replace the list later. For example, "a:1;b:2" gives two hosts.
    if (!joined.empty()) {
        hosts = SplitString(joined, ";");
        hostsFromFile_ = true;
    }
    ReadInt(document_, "current_host_index", current_host_index);
    const bool outOfRange = current_host_index < 0 || current_host_index >= static_cast<int>(hosts.size());
    // Only a list from the file resets a bad index to 0. Otherwise -1 may remain, and
    // GetCurrentHost returns the built-in host until SetHosts finds the index out of range and
    // selects its default route.
    if (hostsFromFile_ && outOfRange) {
        current_host_index = 0;
    }
}

void AllConfig::FixUp() {
    // Colours and the silent time are kept to 0..4; a stored 7, for example, becomes 0.
    for (int* colourOrTime : {&src_color, &dest_color, &slient_time}) {
        if (*colourOrTime < 0 || *colourOrTime > 4) {
            *colourOrTime = 0;
        }
    }
    language_codes = SplitString(kLanguageCodes, ";");
    const int codeCount = static_cast<int>(language_codes.size());
    for (int* code : {&src_code, &dest_code}) {
        if (*code < 0 || *code >= codeCount) {
            *code = 0;
        }
    }
    if (font_size < 0 || font_size > 14) {
        font_size = 1;
    }
}

void AllConfig::SetMember(const char* key, const Json::Value& value) {
    // Swapping only the payload keeps a comment the file had on this member.
    Json::Value fresh(value);
    // The non-const operator[] adds the member when the file lacked it. swapPayload then exchanges
    // only the value, and the old value left in fresh is discarded.
    document_[key].swapPayload(fresh);
}

void AllConfig::Notify(const std::string& tag) {
    // An observer may remove itself, or another, while it is told.
    const std::vector<ConfigObserver*> snapshot = observers_;
    for (ConfigObserver* observer : snapshot) {
        if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
            observer->OnConfigChanged(tag);
        }
    }
}

// Duplicates are not checked. An observer added twice is told twice, and RemoveObserver takes away
// one entry per call.
void AllConfig::AddObserver(ConfigObserver* observer) { observers_.push_back(observer); }

void AllConfig::RemoveObserver(ConfigObserver* observer) {
    auto found = std::find(observers_.begin(), observers_.end(), observer);
    if (found != observers_.end()) {
        observers_.erase(found);
    }
}

void AllConfig::StoreAndTell(int& field, int value, const char* key, const char* tag) {
    if (field == value) {
        return;
    }
    // Observers are told before the save, so they see the new field while the file still holds the
    // old value. SetCurrentHostIndex saves first instead.
    field = value;
    SetMember(key, value);
    Notify(tag);
    Save();
}

void AllConfig::SetAlpha(int percent) { StoreAndTell(alpha, percent, "alpha", "alpha"); }
void AllConfig::SetFontSize(int index) { StoreAndTell(font_size, index, "font_size", "font"); }
void AllConfig::SetSrcColor(int index) { StoreAndTell(src_color, index, "src_color", "src_color"); }
void AllConfig::SetDestColor(int index) { StoreAndTell(dest_color, index, "dest_color", "dest_color"); }
void AllConfig::SetVoiceFrom(int source) { StoreAndTell(voice_from, source, "voice_from", "voice_from"); }
void AllConfig::SetSubtitleShow(int mode) { StoreAndTell(subtitle_show, mode, "subtitle_show", "subtitle_show"); }

void AllConfig::SetLangCode(int sourceIndex, int targetIndex) {
    // Both indices are compared together, so changing either gives one "code" notice and one save.
    // No range check applies here, since FixUp runs only at load.
    if (src_code == sourceIndex && dest_code == targetIndex) {
        return;
    }
    src_code = sourceIndex;
    dest_code = targetIndex;
    SetMember("src_code", sourceIndex);
    SetMember("dest_code", targetIndex);
    Notify("code");
    Save();
}

template <typename T>
void AllConfig::WriteDirectly(T& field, const T& value, const char* key) {
    if (field == value) {
        return;
    }
    field = value;
    SetMember(key, Json::Value(value));
    Save();
}

void AllConfig::SetLanguage(const std::string& code) { WriteDirectly(language, code, "language"); }
void AllConfig::SetSlientTime(int index) { WriteDirectly(slient_time, index, "slient_time"); }
void AllConfig::SetAutoSignin(bool on) { WriteDirectly(auto_signin, on, "auto_signin"); }
void AllConfig::SetHideTrayTip(bool on) { WriteDirectly(hide_tray_tip, on, "hide_tray_tip"); }

void AllConfig::SetCurrentHostIndex(unsigned index) {
    {
        std::lock_guard<std::mutex> lock(hostsLock_);
        // The index is unsigned, so only values that are too large, or equal to the current one,
        // are refused. The lock is released before the save and the notice, so an observer calling
        // GetCurrentHost or GetHosts does not block on the non-recursive mutex.
        if (index >= hosts.size() || static_cast<int>(index) == current_host_index) {
            return;
        }
        current_host_index = static_cast<int>(index);
    }
    SetMember("current_host_index", static_cast<int>(index));
    // The file first: an observer may reconnect and read it.
    Save();
    Notify("hosts_index");
}

void AllConfig::SetHosts(const std::vector<std::string>& routes, int defaultIndex) {
    // A list supplied by the file wins over routes from the web API. An empty list or an
    // out-of-range default index is dropped.
    if (hostsFromFile_ || routes.empty() || defaultIndex < 0 || defaultIndex >= static_cast<int>(routes.size())) {
        return;
    }
    std::vector<std::string> old;
    {
        std::lock_guard<std::mutex> lock(hostsLock_);
        if (hosts == routes && default_route_index == defaultIndex) {
            return;
        }
        // The previous list is kept so the route at the current index can be compared afterwards.
        old = hosts;
        hosts = routes;
        default_route_index = defaultIndex;
    }
    Notify("hosts");
    const int index = current_host_index;
    // An index outside the new list, including the initial -1, moves to defaultIndex through
    // SetCurrentHostIndex. That call saves and sends "hosts_index".
    if (index < 0 || index >= static_cast<int>(routes.size())) {
        SetCurrentHostIndex(static_cast<unsigned>(defaultIndex));
        return;
    }
    // An index that stays valid but now names another route still tells listeners. With old {a,
    // b}, new {a, c} and index 1, "hosts_index" is sent although the index is unchanged; with
    // index 0 only "hosts" was sent.
    if (index < static_cast<int>(old.size()) && old[index] != routes[index]) {
        Notify("hosts_index");
    }
}

std::string AllConfig::GetCurrentHost() const {
    std::lock_guard<std::mutex> lock(hostsLock_);
    if (current_host_index < 0 || current_host_index >= static_cast<int>(hosts.size())) {
        return kBuiltInHost;
    }
    return hosts[current_host_index];
}

std::vector<std::string> AllConfig::GetHosts() const {
    std::lock_guard<std::mutex> lock(hostsLock_);
    return hosts;
}

bool AllConfig::Save() {
    if (path_.empty()) {
        return false;
    }
    if (IsWriteProtected()) {
        ReportSaveFailure("the file is read-only");
        return false;
    }
    // The unreadable original is moved before the write, so the write cannot overwrite it. If the
    // move fails, nothing is written.
    if (keepFileAside_ && !KeepUnreadableFileAside()) {
        ReportSaveFailure("the unreadable file could not be kept aside");
        return false;
    }
    // document_ is null when the file was missing, blank or unreadable and no member has been set
    // since; an empty object is then written.
    if (document_.isNull()) {
        document_ = Json::Value(Json::objectValue);  // nothing changed yet: still an object
    }
    // The file may hold the credential key and the service keys.
    if (!WriteFileAtomic(Utf8ToWide(path_), WriteStyledJson(document_), FileMode::kOwnerOnly)) {
        ReportSaveFailure("the file could not be written");
        return false;
    }
    return true;
}

bool AllConfig::IsWriteProtected() const {
    // The file is replaced by a rename, which a read-only file would not stop;
    // the user's choice to protect it is honoured here instead.
    std::error_code error;
    // The error_code form does not throw. An error or a missing file counts as writable, so the
    // first save can create the file.
    const auto status = std::filesystem::status(path_, error);
    if (error || !std::filesystem::exists(status)) {
        return false;
    }
    return (status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
}

bool AllConfig::KeepUnreadableFileAside() {
    const std::wstring path = Utf8ToWide(path_);
    if (FileExists(path)) {
        std::wstring aside = path + L".bad";
        if (FileExists(aside)) {
            // The folder part runs up to and including the last '/'. With no '/', npos + 1 wraps
            // to 0 and the folder part is empty.
            const size_t slash = path.rfind(L'/');
            aside = MakeUniqueFileName(path.substr(0, slash + 1), L"config.bad");
        }
        if (aside.empty() || !MoveTo(path, aside)) {
            return false;
        }
        LOG_ERROR(L"AllConfig kept the unreadable config as %s", aside.c_str());
    }
    // The flag is cleared only after a successful move, so a failed move is retried at the next
    // Save.
    keepFileAside_ = false;
    return true;
}

void AllConfig::ReportSaveFailure(const char* reason) {
    // Once per run: every later change would only repeat it.
    if (saveFailureLogged_) {
        // The flag is never reset, so a failure that follows a later successful save is not logged
        // either.
        return;
    }
    saveFailureLogged_ = true;
    LOG_ERROR(L"AllConfig cannot save %hs: %hs; changes stay in memory", path_.c_str(), reason);
}

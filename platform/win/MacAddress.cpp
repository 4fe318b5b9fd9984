/*
 * Chooses the hardware address of a network adapter by reading sysfs. ListAdapters reads every
 * entry of class/net (its ifindex, its address and where its link resolves) and sorts them by
 * index, then by name. GetMacAddressFrom goes through that list, copying each address of 6 to 8
 * bytes into the buffer, and stops at the first physical one.
 */
#include "platform/win/MacAddress.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

struct Adapter {
    long index = 0;
    std::string name;
    std::vector<unsigned char> address;
    bool physical = false;
};

// A missing or unreadable file gives an empty line.
std::string ReadFirstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// "aa:bb:cc:dd:ee:ff" into bytes; empty for anything else.
std::vector<unsigned char> ParseAddress(const std::string& text) {
    std::vector<unsigned char> bytes;
    size_t pos = 0;
    // Tracing "aa:bb": "aa" is taken, the colon is skipped at 2, "bb" is taken and the text ends
    // at 5, giving two bytes. "aa:" ends the loop with a trailing colon and gives nothing.
    while (pos + 2 <= text.size()) {
        const std::string pair = text.substr(pos, 2);
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) ||
            !std::isxdigit(static_cast<unsigned char>(pair[1]))) {
            return {};
        }
        bytes.push_back(static_cast<unsigned char>(std::stoul(pair, nullptr, 16)));
        pos += 2;
        if (pos == text.size()) return bytes;
        if (text[pos] != ':') return {};
        ++pos;
    }
    return {};
}

std::string RealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    // Empty when the path cannot be resolved.
    return resolved ? std::string(resolved.get()) : std::string();
}

bool IsUnder(const std::string& path, const std::string& folder) {
    // The appended slash makes "/sys/devices/virtualx" not count as under "/sys/devices/virtual";
    // an unresolved (empty) folder matches nothing.
    return !folder.empty() && path.compare(0, folder.size() + 1, folder + "/") == 0;
}

std::vector<Adapter> ListAdapters(const std::string& sysRoot) {
    const std::string netFolder = sysRoot + "/class/net";
    const std::string virtualFolder = RealPath(sysRoot + "/devices/virtual");
    std::vector<Adapter> adapters;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(netFolder.c_str()));
    if (!dir) return adapters;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string folder = netFolder + "/" + name;
        Adapter adapter;
        adapter.name = name;
        // An unreadable ifindex reads as 0, which sorts that adapter first.
        adapter.index = std::atol(ReadFirstLine(folder + "/ifindex").c_str());
        adapter.address = ParseAddress(ReadFirstLine(folder + "/address"));
        const std::string device = RealPath(folder);
        // An adapter whose link cannot be resolved is not physical.
        adapter.physical = name != "lo" && !device.empty() && !IsUnder(device, virtualFolder);
        adapters.push_back(std::move(adapter));
    }
    std::sort(adapters.begin(), adapters.end(), [](const Adapter& a, const Adapter& b) {
        return a.index != b.index ? a.index < b.index : a.name < b.name;
    });
    return adapters;
}

}  // namespace

int GetMacAddressFrom(const std::string& sysRoot, unsigned char* buffer) {
    if (!buffer) return 0;
    int length = 0;
    for (const Adapter& adapter : ListAdapters(sysRoot)) {
        const size_t size = adapter.address.size();
        // Empty or unparsed addresses and lengths outside 6 to 8 bytes are skipped.
        if (size < 6 || size > 8) continue;
        std::memcpy(buffer, adapter.address.data(), size);
        length = static_cast<int>(size);
        // Without a break each later candidate overwrites the buffer, so when none is physical the
        // last one stays.
        if (adapter.physical) break;
    }
    return length;
}

int GetMacAddress(unsigned char* buffer) {
    return GetMacAddressFrom("/sys", buffer);
}

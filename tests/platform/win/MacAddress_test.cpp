/*
 * Checks GetMacAddressFrom against a fake sysfs tree built in a temporary folder, so adapter
 * choice is tested without real hardware. MakeSysfs writes each adapter's ifindex and address
 * files and links it under class/net, placing virtual adapters under devices/virtual/net. The
 * returned bytes are turned into uppercase hex and compared with the expected text, where an empty
 * string stands for no result.
 */
#include "platform/win/MacAddress.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// isVirtual picks which device folder the adapter is placed in.
struct FakeAdapter {
    const char* name;
    int index;
    const char* address;
    bool isVirtual;
};

// Lays out <root>/class/net/<name> as a link to the device folder, under
// devices/virtual/net or under a PCI device, as the kernel does.
void MakeSysfs(const std::string& root, const std::vector<FakeAdapter>& adapters) {
    fs::create_directories(root + "/class/net");
    fs::create_directories(root + "/devices/virtual/net");
    for (const FakeAdapter& a : adapters) {
        const std::string device = a.isVirtual ? root + "/devices/virtual/net/" + a.name
                                               : root + "/devices/pci0000:00/0000:00:03.0/net/" + a.name;
        fs::create_directories(device);
        // Both files end in a newline, as sysfs files do, so the reader has to accept one.
        test::WriteWholeFile(device + "/ifindex", std::to_string(a.index) + "\n");
        test::WriteWholeFile(device + "/address", std::string(a.address) + "\n");
        // Only the class/net entry is a link; where its target lies is what tells a virtual
        // adapter from a physical one.
        fs::create_directory_symlink(device, root + "/class/net/" + a.name);
    }
}

// A length of 0 gives an empty string, which is how cases without a result are written.
std::string Hex(const unsigned char* bytes, int length) {
    std::string text;
    char part[3];
    for (int i = 0; i < length; ++i) {
        // part holds two hex digits and the terminator.
        std::snprintf(part, sizeof part, "%02X", bytes[i]);
        text += part;
    }
    return text;
}

TEST(MacAddress, ChoosesTheFirstPhysicalAdapter) {
    struct Case {
        const char* what;
        std::vector<FakeAdapter> adapters;
        std::string expected;
    } cases[] = {
        {"physical after loopback and a bridge",
         {{"lo", 1, "00:00:00:00:00:00", true},
          {"docker0", 2, "02:42:ac:11:00:01", true},
          {"enp0s3", 3, "08:00:27:aa:bb:cc", false},
          {"wlan0", 4, "10:20:30:40:50:60", false}},
         "080027AABBCC"},
        {"index order, not name order",
         {{"zeth", 2, "aa:00:00:00:00:01", false}, {"aeth", 5, "bb:00:00:00:00:02", false}},
         "AA0000000001"},
        {"no physical one: the last usable address",
         {{"lo", 1, "00:00:00:00:00:00", true},
          {"veth1", 2, "de:ad:be:ef:00:01", true},
          {"tun0", 3, "", true}},
         "DEADBEEF0001"},
        {"an eight-byte address",
         {{"ib0", 2, "01:02:03:04:05:06:07:08", false}},
         "0102030405060708"},
        {"addresses of other lengths are skipped",
         {{"odd", 2, "01:02:03:04:05", false}, {"ip6tnl", 3, "fe:80:00:00:00:00:00:00:00:00", false},
          {"eth0", 4, "0a:0b:0c:0d:0e:0f", false}},
         "0A0B0C0D0E0F"},
        {"garbage in the address file", {{"eth0", 2, "zz:zz:zz:zz:zz:zz", false}}, ""},
        {"no adapters", {}, ""},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        MakeSysfs(dir.path(), c.adapters);
        // 64 bytes is well above the longest address the cases accept, which has 8.
        unsigned char buffer[64] = {};
        // The returned length is the number of address bytes written; 0 means none was chosen.
        const int length = GetMacAddressFrom(dir.path(), buffer);
        EXPECT_EQ(Hex(buffer, length), c.expected) << c.what;
    }
}

TEST(MacAddress, MissingSysfsGivesNothing) {
    unsigned char buffer[8] = {};
    // A missing root gives 0, and a null buffer gives 0 even for a real /sys.
    EXPECT_EQ(GetMacAddressFrom("/nonexistent-sysfs", buffer), 0);
    EXPECT_EQ(GetMacAddressFrom("/sys", nullptr), 0);
}

}  // namespace

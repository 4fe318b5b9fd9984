#pragma once

#include <string>

// The hardware address of the first physical network adapter, sent to the
// web API to tell one computer from another. Adapters are read from
// /sys/class/net in interface-index order; loopback and every adapter that
// lives under /sys/devices/virtual (bridges, tunnels, containers' veth pairs)
// is not physical. When none is physical, the last adapter with an address of
// 6 to 8 bytes is taken.

// Copies the address bytes into buffer (at least 8 bytes) and returns their
// count; 0 when there is no adapter with an address.
int GetMacAddress(unsigned char* buffer);

// The same, reading "<sysRoot>/class/net" and "<sysRoot>/devices/virtual"
// instead of "/sys", so tests can lay out a fake one.
int GetMacAddressFrom(const std::string& sysRoot, unsigned char* buffer);

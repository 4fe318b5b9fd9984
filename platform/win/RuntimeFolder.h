#pragma once

#include <string>

namespace win {

// The folder for this user's single-instance lock and the sockets through
// which a second copy reaches the running one: "Orvanta Subtivox/" inside
// $XDG_RUNTIME_DIR, or inside a private "/tmp/parlando-<uid>" where there is
// no runtime folder. It is created owner-only; a folder that another user owns
// or others may enter is refused. Ends with "/"; empty on failure.
std::string GetRuntimeFolder();

// The same checks and creation for a given folder (tests use their own).
bool MakePrivateFolder(const std::string& folder);

}  // namespace win

#pragma once

#include <string>

namespace win {

// The folder for this user's single-instance lock and the sockets through
// which a second copy reaches the running one: "Orvanta Subtivox/" inside
// $XDG_RUNTIME_DIR, or inside a private "parlando-<uid>" in the temporary
// folder ($TMPDIR, default /tmp) where there is no runtime folder. It is
// created owner-only; a folder that another user owns, that others may enter
// or that is a link is refused. Ends with "/"; empty on failure, with the
// folder that was refused in *refused when given.
std::string GetRuntimeFolder(std::string* refused = nullptr);

// The same checks and creation for a given folder (tests use their own).
bool MakePrivateFolder(const std::string& folder);

}  // namespace win

#pragma once

#include <cstddef>

namespace skin {

// The bytes of the skin zip that the build links into the executable.
struct SkinResource {
    const void* data = nullptr;
    size_t size = 0;
};

// Finds the skin zip in the executable, the way the Windows build found, loaded
// and locked its "ZIPRES" 129 resource. The bytes live as long as the process;
// an empty result (size 0) means the build linked no skin.
SkinResource LoadSkinResource();

}  // namespace skin

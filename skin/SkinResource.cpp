#include "skin/SkinResource.h"

#include <cstdint>

// Defined by the generated SkinZipBytes.cpp.
extern "C" const unsigned char parlando_skin_zip_begin[];
extern "C" const unsigned char parlando_skin_zip_end[];

namespace skin {

SkinResource LoadSkinResource() {
    SkinResource resource;
    // Two separate symbols, so compare addresses rather than subtract pointers.
    const auto begin = reinterpret_cast<uintptr_t>(parlando_skin_zip_begin);
    const auto end = reinterpret_cast<uintptr_t>(parlando_skin_zip_end);
    if (end <= begin) return resource;
    resource.data = parlando_skin_zip_begin;
    resource.size = static_cast<size_t>(end - begin);
    return resource;
}

}  // namespace skin

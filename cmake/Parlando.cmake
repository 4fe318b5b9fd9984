# Compiler settings shared by every target of ours. Third-party headers come in
# through imported targets, which CMake marks as system headers, so their
# warnings never reach us.

add_library(parlando_options INTERFACE)
add_library(Parlando::options ALIAS parlando_options)

target_compile_options(parlando_options INTERFACE -Wall -Wextra)
if(PARLANDO_WERROR)
  target_compile_options(parlando_options INTERFACE -Werror)
endif()

if(PARLANDO_SANITIZE AND PARLANDO_TSAN)
  message(FATAL_ERROR "PARLANDO_SANITIZE and PARLANDO_TSAN cannot be combined")
endif()

if(PARLANDO_SANITIZE)
  set(_sanitizers -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${_sanitizers})
  add_link_options(${_sanitizers})
endif()

if(PARLANDO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# parlando_library(<name> [sources...])
# Declares the static library of one folder. Every library sees the source
# root as its include root, so code includes "core/Logger.h".
function(parlando_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE Parlando::options)
endfunction()

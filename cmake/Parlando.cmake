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

# parlando_library(<name> [EXCLUDE <files...>] [PUBLIC <targets...>] [PRIVATE <targets...>])
# The static library of the calling folder, made of every .cpp file in it (a
# folder is one layer, so the folder is the list) except the EXCLUDE files,
# named relative to the folder (a program's main, which its executable
# builds). Every library sees the source root as its include root, so code
# includes "core/Logger.h". A folder without sources yet becomes an interface
# target with the same links.
function(parlando_library name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;PUBLIC;PRIVATE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC} ${ARG_PRIVATE})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE} Parlando::options)
endfunction()

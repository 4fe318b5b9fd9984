# Every third-party library, found once for the whole tree. The packages are
# installed by scripts/install-deps.

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS system random)
find_package(CURL REQUIRED)
find_package(PkgConfig REQUIRED)

pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PANGO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)

# websocketpp is header-only and ships a CMake package without a target.
find_path(WEBSOCKETPP_INCLUDE_DIR websocketpp/client.hpp REQUIRED)
add_library(websocketpp INTERFACE)
target_include_directories(websocketpp SYSTEM INTERFACE ${WEBSOCKETPP_INCLUDE_DIR})
target_link_libraries(websocketpp INTERFACE Boost::system Boost::random OpenSSL::SSL Threads::Threads)
add_library(websocketpp::websocketpp ALIAS websocketpp)

if(PARLANDO_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(PARLANDO_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

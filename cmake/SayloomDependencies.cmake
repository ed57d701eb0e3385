# Every library of the stack, found once, exposed as the interface targets
# sayloom::deps (everything sayloom_lib needs) and sayloom::gtk (the GTK/WebKit shell).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(spdlog REQUIRED)
find_package(fmt REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(Eigen3 REQUIRED NO_MODULE)

pkg_check_modules(KISSFFT REQUIRED IMPORTED_TARGET kissfft-float)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xtst xkbcommon xext)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 ayatana-appindicator3-0.1 libnotify)
pkg_check_modules(VULKAN IMPORTED_TARGET vulkan)
find_library(ONIG_LIBRARY onig REQUIRED)

find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)

# whisper.cpp, built once per machine by scripts/lib/build-whisper.sh into SAYLOOM_WHISPER_PREFIX.
if(NOT SAYLOOM_WHISPER_PREFIX OR NOT EXISTS "${SAYLOOM_WHISPER_PREFIX}/.complete")
  message(FATAL_ERROR "SAYLOOM_WHISPER_PREFIX must point at a finished whisper.cpp build; run scripts/test or scripts/run, which build it")
endif()
add_library(sayloom_whisper INTERFACE)
target_include_directories(sayloom_whisper SYSTEM INTERFACE ${SAYLOOM_WHISPER_PREFIX}/include)
set(_wlib ${SAYLOOM_WHISPER_PREFIX}/lib)
set(_whisper_libs ${_wlib}/libwhisper.a ${_wlib}/libggml.a)
set(SAYLOOM_HAVE_VULKAN OFF)
if(EXISTS ${_wlib}/libggml-vulkan.a)
  list(APPEND _whisper_libs ${_wlib}/libggml-vulkan.a)
  set(SAYLOOM_HAVE_VULKAN ON)
endif()
list(APPEND _whisper_libs ${_wlib}/libggml-cpu.a ${_wlib}/libggml-base.a)
target_link_libraries(sayloom_whisper INTERFACE -Wl,--start-group ${_whisper_libs} -Wl,--end-group)
if(SAYLOOM_HAVE_VULKAN)
  target_link_libraries(sayloom_whisper INTERFACE PkgConfig::VULKAN)
  target_compile_definitions(sayloom_whisper INTERFACE SAYLOOM_HAVE_VULKAN=1)
endif()
set(SAYLOOM_WHISPER_CLI ${SAYLOOM_WHISPER_PREFIX}/bin/whisper-cli)

add_library(sayloom_deps INTERFACE)
add_library(sayloom::deps ALIAS sayloom_deps)
target_include_directories(sayloom_deps SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_link_libraries(sayloom_deps INTERFACE
  nlohmann_json::nlohmann_json spdlog::spdlog fmt::fmt CURL::libcurl OpenSSL::Crypto
  ICU::uc ICU::i18n Eigen3::Eigen
  PkgConfig::KISSFFT PkgConfig::UUID PkgConfig::SODIUM PkgConfig::ARCHIVE PkgConfig::BROTLI
  PkgConfig::PULSE PkgConfig::SECRET PkgConfig::X11
  sayloom_whisper Threads::Threads ${CMAKE_DL_LIBS})

add_library(sayloom_gtk INTERFACE)
add_library(sayloom::gtk ALIAS sayloom_gtk)
target_link_libraries(sayloom_gtk INTERFACE PkgConfig::GTK)

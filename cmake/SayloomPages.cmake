# The two web pages (ui/) are built into the build folder whenever one of their sources changed;
# the embedding step takes them from SAYLOOM_DIST_DIR.
set(SAYLOOM_PAGES_DIR ${CMAKE_BINARY_DIR}/ui-dist)
set(SAYLOOM_PAGES_STAMP ${SAYLOOM_PAGES_DIR}/index.html)

file(GLOB_RECURSE SAYLOOM_PAGES_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/ui/main/*
  ${CMAKE_SOURCE_DIR}/ui/pill/*
  ${CMAKE_SOURCE_DIR}/ui/shared/*)
list(APPEND SAYLOOM_PAGES_SOURCES
  ${CMAKE_SOURCE_DIR}/ui/index.html
  ${CMAKE_SOURCE_DIR}/ui/pill.html
  ${CMAKE_SOURCE_DIR}/ui/package.json
  ${CMAKE_SOURCE_DIR}/ui/package-lock.json
  ${CMAKE_SOURCE_DIR}/ui/vite.config.ts
  ${CMAKE_SOURCE_DIR}/scripts/lib/build-pages.sh)

add_custom_command(OUTPUT ${SAYLOOM_PAGES_STAMP}
  COMMAND ${CMAKE_COMMAND} -E env SAYLOOM_WEB_SERVICE_ORIGIN=${SAYLOOM_WEB_SERVICE_ORIGIN}
          bash ${CMAKE_SOURCE_DIR}/scripts/lib/build-pages.sh ${SAYLOOM_PAGES_DIR} ${CMAKE_BINARY_DIR}/logs
  DEPENDS ${SAYLOOM_PAGES_SOURCES}
  COMMENT "Building the web pages"
  VERBATIM)
add_custom_target(sayloom_pages ALL DEPENDS ${SAYLOOM_PAGES_STAMP})

# The built pages replace the default folder; an explicit other choice is kept.
if(NOT SAYLOOM_DIST_DIR OR SAYLOOM_DIST_DIR STREQUAL "${CMAKE_SOURCE_DIR}/dist")
  set(SAYLOOM_DIST_DIR ${SAYLOOM_PAGES_DIR} CACHE PATH "Folder of the built web pages that the executable embeds" FORCE)
endif()

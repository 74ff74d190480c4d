# The browser build, configured with Debian's emscripten (emcmake cmake):
# the core and the web front end as WebAssembly, the page around it, and the
# core's tests run under node. Included by the top CMakeLists.txt in place of
# the desktop targets; scripts/web.sh and scripts/test-web.sh drive it.

# This libc++ has no <coroutine>, only <experimental/coroutine>: our own
# header maps one onto the other, on the web build's include path only.
set(QUIBBIX_WEB_INCLUDE ${CMAKE_SOURCE_DIR}/web/include)
# nlohmann-json by its own folder: -isystem /usr/include would put the host's
# C library headers before the wasm sysroot's.
set(QUIBBIX_NLOHMANN ${CMAKE_BINARY_DIR}/nlohmann-include)
file(MAKE_DIRECTORY ${QUIBBIX_NLOHMANN})
file(CREATE_LINK /usr/include/nlohmann ${QUIBBIX_NLOHMANN}/nlohmann SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${QUIBBIX_NLOHMANN})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

# Wasm's own exception handling: smaller and quicker than the JavaScript
# emulation, and in every current browser and node.
add_compile_options(-fwasm-exceptions)
# emscripten's JavaScript optimiser loads acorn, which Debian keeps in node's
# folder for Debian packages, where another node may not look.
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")
add_link_options(-fwasm-exceptions)
# Whatever the build type: clang 14 crashes at -O2 and -O3 splitting a
# coroutine that loops (tests/engine/RoutineTest.cpp) with wasm exceptions,
# and -Os makes the smaller download. Link-time optimisation takes another
# 15 kB gzipped off the page.
add_compile_options(-Os -flto)
add_link_options(-Os -flto)
include_directories(BEFORE SYSTEM ${QUIBBIX_WEB_INCLUDE})
add_compile_options(-Wno-deprecated-experimental-coroutine)

set(QUIBBIX_INSTALL_DATADIR /usr/share/quibbix)
include(cmake/Folders.cmake)
# The web front end: the glue over the host and the browser's services.
quibbix_folder_library(quibbix_web web)
target_link_libraries(quibbix_web PUBLIC quibbix_headless)

# The direction, checked by wasm-ld as by the native linker
# (cmake/Folders.cmake). Every function is exported, or the link would drop
# the unreachable ones, and their undefined calls with them, before looking;
# unoptimised, since only the resolution matters. The tests' build makes
# them (scripts/test-web.sh).
set(QUIBBIX_LINK_CHECKS)
if(QUIBBIX_TESTS)
  set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE "-Wl,--whole-archive" "<LINK_ITEM>" "-Wl,--no-whole-archive")
  set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)
  quibbix_link_checks("-O0;-Wl,--lto-O0;-Wl,--export-all"
    quibbix_engine quibbix_services quibbix_game quibbix_host quibbix_headless quibbix_web)
endif()

# The page, in build-web/page: index.html, its scripts, quibbix.js and
# quibbix.wasm (the scenes and settings inside), and the two faces cut to
# the glyphs the game shows.
set(QUIBBIX_PAGE ${CMAKE_BINARY_DIR}/page)
file(GLOB_RECURSE QUIBBIX_SCENE_FILES CONFIGURE_DEPENDS assets/scenes/*.json)
add_executable(quibbix_page src/web/WebMain.cpp)
set_target_properties(quibbix_page PROPERTIES OUTPUT_NAME quibbix RUNTIME_OUTPUT_DIRECTORY ${QUIBBIX_PAGE})
# Found before any command names it: a command first made without it and
# then with it would be remade, and the page linked again, for nothing.
find_program(QUIBBIX_DEBIAN_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
# The scenes embedded without their layout whitespace: the same JSON, smaller.
set(QUIBBIX_PACKED_SCENES ${CMAKE_BINARY_DIR}/packed-scenes)
add_custom_command(OUTPUT ${QUIBBIX_PACKED_SCENES}/stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QUIBBIX_PACKED_SCENES}
  COMMAND ${QUIBBIX_DEBIAN_PYTHON} ${CMAKE_SOURCE_DIR}/web/pack-json.py
    ${CMAKE_SOURCE_DIR}/assets/scenes ${QUIBBIX_PACKED_SCENES}/scenes
  COMMAND ${QUIBBIX_DEBIAN_PYTHON} ${CMAKE_SOURCE_DIR}/web/pack-json.py
    ${CMAKE_SOURCE_DIR}/config/app.json ${QUIBBIX_PACKED_SCENES}/app.json
  COMMAND ${CMAKE_COMMAND} -E touch ${QUIBBIX_PACKED_SCENES}/stamp
  DEPENDS ${CMAKE_SOURCE_DIR}/web/pack-json.py ${QUIBBIX_SCENE_FILES} ${CMAKE_SOURCE_DIR}/config/app.json
  VERBATIM)
add_custom_target(web_packed_scenes DEPENDS ${QUIBBIX_PACKED_SCENES}/stamp)
add_dependencies(quibbix_page web_packed_scenes)
set_property(TARGET quibbix_page PROPERTY LINK_DEPENDS ${QUIBBIX_PACKED_SCENES}/stamp)
target_link_libraries(quibbix_page PRIVATE quibbix_web)
# -Oz for the download: binaryen's smallest, a few kB under -Os.
target_link_options(quibbix_page PRIVATE -Oz
  -sMODULARIZE=1 -sEXPORT_NAME=createQuibbix -sMALLOC=emmalloc -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_FUNCTIONS=_malloc,_free -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString
  # No fallbacks for old browsers.
  -sTEXTDECODER=2 -sDYNAMIC_EXECUTION=0 -sSUPPORT_LONGJMP=0
  "SHELL:--embed-file ${QUIBBIX_PACKED_SCENES}/scenes@/scenes"
  "SHELL:--embed-file ${QUIBBIX_PACKED_SCENES}/app.json@/config/app.json")

# binaryen's -Oz again until nothing changes: 2 kB gzipped past emcc's one round.
find_program(QUIBBIX_WASM_OPT NAMES wasm-opt REQUIRED)
add_custom_command(TARGET quibbix_page POST_BUILD
  COMMAND ${QUIBBIX_WASM_OPT} --enable-exception-handling --enable-bulk-memory --enable-sign-ext
    --enable-mutable-globals -Oz --converge ${QUIBBIX_PAGE}/quibbix.wasm -o ${QUIBBIX_PAGE}/quibbix.wasm
  VERBATIM)
# esbuild's minifier on emscripten's glue, which emscripten leaves with its
# local names and layout without closure: 3 kB gzipped. ES2020 as the
# target, so that minifying brings in no newer syntax than the sources'.
find_program(QUIBBIX_ESBUILD NAMES esbuild REQUIRED)
add_custom_command(TARGET quibbix_page POST_BUILD
  COMMAND ${QUIBBIX_ESBUILD} --minify --target=es2020 --log-level=warning --allow-overwrite ${QUIBBIX_PAGE}/quibbix.js
    --outfile=${QUIBBIX_PAGE}/quibbix.js
  VERBATIM)

set(QUIBBIX_PAGE_FILES index.html page.js renderer.js)
set(QUIBBIX_PAGE_OUTPUTS)
foreach(file IN LISTS QUIBBIX_PAGE_FILES)
  if(file MATCHES "\\.js$")
    # Without comments and layout, local names shortened (1 kB gzipped).
    add_custom_command(OUTPUT ${QUIBBIX_PAGE}/${file}
      COMMAND ${QUIBBIX_ESBUILD} --minify --target=es2020 --log-level=warning ${CMAKE_SOURCE_DIR}/web/${file}
        --outfile=${QUIBBIX_PAGE}/${file}
      DEPENDS ${CMAKE_SOURCE_DIR}/web/${file}
      VERBATIM)
  else()
    add_custom_command(OUTPUT ${QUIBBIX_PAGE}/${file}
      COMMAND ${QUIBBIX_DEBIAN_PYTHON} ${CMAKE_SOURCE_DIR}/web/minify-html.py ${CMAKE_SOURCE_DIR}/web/${file}
        ${QUIBBIX_PAGE}/${file}
      DEPENDS ${CMAKE_SOURCE_DIR}/web/${file} ${CMAKE_SOURCE_DIR}/web/minify-html.py
      VERBATIM)
  endif()
  list(APPEND QUIBBIX_PAGE_OUTPUTS ${QUIBBIX_PAGE}/${file})
endforeach()
# Every character of the scenes, the settings and the sources the texts come from.
file(GLOB_RECURSE QUIBBIX_TEXT_SOURCES CONFIGURE_DEPENDS src/game/*.cpp)
file(GLOB QUIBBIX_LOCAL_SERVICE_SOURCES CONFIGURE_DEPENDS src/services/local/*.cpp)
list(APPEND QUIBBIX_TEXT_SOURCES ${QUIBBIX_SCENE_FILES} ${CMAKE_SOURCE_DIR}/config/app.json
  ${QUIBBIX_LOCAL_SERVICE_SOURCES})
add_custom_command(OUTPUT ${QUIBBIX_PAGE}/fonts/fonts.css
  COMMAND ${QUIBBIX_DEBIAN_PYTHON} ${CMAKE_SOURCE_DIR}/web/subset-fonts.py --out ${QUIBBIX_PAGE}/fonts
    ${QUIBBIX_TEXT_SOURCES}
  DEPENDS ${CMAKE_SOURCE_DIR}/web/subset-fonts.py ${QUIBBIX_TEXT_SOURCES}
  COMMENT "Cutting the DejaVu faces to the game's glyphs"
  VERBATIM)
# Each file also as NAME.gz, for a server to send as it is (web/serve.py).
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/page-precompressed.stamp
  COMMAND ${QUIBBIX_DEBIAN_PYTHON} ${CMAKE_SOURCE_DIR}/web/precompress.py ${QUIBBIX_PAGE}
    ${CMAKE_BINARY_DIR}/page-precompressed.stamp
  DEPENDS ${CMAKE_SOURCE_DIR}/web/precompress.py ${QUIBBIX_PAGE_OUTPUTS} ${QUIBBIX_PAGE}/fonts/fonts.css quibbix_page
  COMMENT "Compressing the page's files"
  VERBATIM)
add_custom_target(web_page ALL DEPENDS ${QUIBBIX_PAGE_OUTPUTS} ${QUIBBIX_PAGE}/fonts/fonts.css quibbix_page
  ${CMAKE_BINARY_DIR}/page-precompressed.stamp)

if(QUIBBIX_TESTS)
  enable_testing()
  # GoogleTest from Debian's sources, built with em++.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  file(GLOB_RECURSE QUIBBIX_TEST_SOURCES CONFIGURE_DEPENDS tests/*.cpp)
  # Left out, as few as can be: what needs SDL, a JVM, the game's own
  # executable as another process (which the browser has not), or file
  # locks and special files (which node's file system under emscripten has
  # not). Whole files where every test does; single tests otherwise.
  set(QUIBBIX_NOT_ON_WEB
    "tests/desktop/.*"                       # SDL: the window and its services
    "tests/jni/.*"                           # a JVM
    "tests/server/.*"                        # PostgreSQL and the server's HTTP
    "tests/support/LeaderboardFixture\\.cpp"   # ...
    "tests/support/Legibility\\.cpp"         # SDL_ttf's glyph shapes
    "tests/game/screens/LooksTest\\.cpp"      # ... which these check
    "tests/MainTest\\.cpp"                   # the executable, picking its front end
    "tests/host/PreferenceKillTest\\.cpp"      # the executable, killed
    "tests/host/BadInputTest\\.cpp"            # the executable's exit statuses
    "tests/host/GameQuitProcessTest\\.cpp"     # ...
    "tests/headless/HostileAddressTest\\.cpp"      # ... its stderr
    "tests/headless/ReplayProcessTest\\.cpp"       # ... its replays
    "tests/headless/ReplayFileTest\\.cpp"          # ... and their files
    "tests/headless/ScreensProcessTest\\.cpp"      # ... its runs one after another
  )
  set(QUIBBIX_TESTS_NOT_ON_WEB
    "BotRuns.*"                                # the executable
    "ControlProcess.*"                         # ...
    "DataFiles.TheGameStartsFromAnyWorkingFolder"
    "DataFiles.ThePreferencesNeverLandUnderTheWorkingFolder"
    "FilePreferenceStoreTest.AFileThatCannotBeReadIsLeftAloneAndNeverWrittenOver"  # a FIFO
    "FilePreferenceStoreTest.ASecondStoreOnTheSameFileFindsItInUseAndTouchesNothing"  # a lock
    "FilePreferenceStoreTest.TwoStoresStartedBeforeTheFolderExistsWriteOneAtATime"  # ...
    "LocalLeaderboard.GamesEndingTogetherOnOneFolderLoseNoReport"  # locks, and threads
    "LocalLeaderboard.AReportThatFindsTheLockHeldIsKeptAndTriedAgainLater"  # a lock
    "LocalLeaderboard.ALockHeldForAMomentIsWaitedFor"  # ... and a thread
    "LocalLeaderboard.KeptReportsGetOneMoreTryAtTheEnd"  # ...
  )
  foreach(pattern IN LISTS QUIBBIX_NOT_ON_WEB)
    list(FILTER QUIBBIX_TEST_SOURCES EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${pattern}$")
  endforeach()
  list(JOIN QUIBBIX_TESTS_NOT_ON_WEB ":" QUIBBIX_WEB_TEST_FILTER)
  add_executable(quibbix_tests ${QUIBBIX_TEST_SOURCES})
  target_include_directories(quibbix_tests PRIVATE tests)
  # With src/web's own classes, on a stand-in for the page's `web` object.
  target_link_libraries(quibbix_tests PRIVATE quibbix_web gtest gtest_main)
  target_link_options(quibbix_tests PRIVATE "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/tests/web/page-stand-in.js")
  set_property(TARGET quibbix_tests PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/tests/web/page-stand-in.js)
  add_dependencies(quibbix_tests ${QUIBBIX_LINK_CHECKS})
  target_compile_definitions(quibbix_tests PRIVATE QUIBBIX_BINARY="")
  # The real file system under node, for the scene files and temporary folders.
  target_link_options(quibbix_tests PRIVATE -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1)
  # node 20 has fetch(), which emscripten 3.1.6 would take a file path to.
  set_target_properties(quibbix_tests PROPERTIES
    CROSSCOMPILING_EMULATOR "${QUIBBIX_NODE};--no-experimental-fetch")
  # The whole suite in one node process: far quicker than ctest's process a
  # test (scripts/test-web.sh runs this).
  add_custom_target(check_web
    COMMAND ${QUIBBIX_NODE} --no-experimental-fetch $<TARGET_FILE:quibbix_tests> "--gtest_filter=-${QUIBBIX_WEB_TEST_FILTER}"
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    DEPENDS quibbix_tests
    USES_TERMINAL
    VERBATIM)
  include(GoogleTest)
  gtest_discover_tests(quibbix_tests WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} DISCOVERY_TIMEOUT 120
    TEST_FILTER "-${QUIBBIX_WEB_TEST_FILTER}")
endif()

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
add_link_options(-fwasm-exceptions)
# Whatever the build type: clang 14 crashes at -O2 and -O3 splitting a
# coroutine that loops (tests/engine/RoutineTest.cpp) with wasm exceptions,
# and -Os makes the smaller download.
add_compile_options(-Os)
add_link_options(-Os)
include_directories(BEFORE SYSTEM ${QUIBBIX_WEB_INCLUDE})
add_compile_options(-Wno-deprecated-experimental-coroutine)

file(GLOB_RECURSE QUIBBIX_SOURCES CONFIGURE_DEPENDS
  src/engine/*.cpp src/services/*.cpp src/game/*.cpp src/headless/*.cpp src/app/*.cpp)
list(FILTER QUIBBIX_SOURCES EXCLUDE REGEX ".*/src/app/main\\.cpp$")
list(FILTER QUIBBIX_SOURCES EXCLUDE REGEX ".*/src/services/jni/.*")
add_library(quibbix_core STATIC ${QUIBBIX_SOURCES})
target_include_directories(quibbix_core PUBLIC src)
target_link_libraries(quibbix_core PUBLIC nlohmann_json::nlohmann_json)
target_compile_definitions(quibbix_core PUBLIC
  QUIBBIX_VERSION="${PROJECT_VERSION}"
  QUIBBIX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  QUIBBIX_INSTALL_DATADIR="/usr/share/quibbix")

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
    "tests/support/Legibility\\.cpp"         # SDL_ttf's glyph shapes
    "tests/game/screens/LooksTest\\.cpp"      # ... which these check
    "tests/app/PreferenceKillTest\\.cpp"      # the executable, killed
    "tests/app/BadInputTest\\.cpp"            # the executable's exit statuses
    "tests/app/GameQuitProcessTest\\.cpp"     # ...
    "tests/app/HostileAddressTest\\.cpp"      # ... its stderr
    "tests/app/ReplayProcessTest\\.cpp"       # ... its replays
    "tests/app/ScreensProcessTest\\.cpp"      # ... its runs one after another
  )
  set(QUIBBIX_TESTS_NOT_ON_WEB
    "BotRuns.*"                                # the executable
    "ControlProcess.*"                         # ...
    "DataFiles.TheGameStartsFromAnyWorkingFolder"
    "DataFiles.ThePreferencesNeverLandUnderTheWorkingFolder"
    "FilePreferenceStoreTest.AFileThatCannotBeReadIsLeftAloneAndNeverWrittenOver"  # a FIFO
    "FilePreferenceStoreTest.ASecondStoreOnTheSameFileFindsItInUseAndTouchesNothing"  # a lock
    "FilePreferenceStoreTest.TwoStoresStartedBeforeTheFolderExistsWriteOneAtATime"  # ...
  )
  foreach(pattern IN LISTS QUIBBIX_NOT_ON_WEB)
    list(FILTER QUIBBIX_TEST_SOURCES EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${pattern}$")
  endforeach()
  list(JOIN QUIBBIX_TESTS_NOT_ON_WEB ":" QUIBBIX_WEB_TEST_FILTER)
  add_executable(quibbix_tests ${QUIBBIX_TEST_SOURCES})
  target_include_directories(quibbix_tests PRIVATE tests)
  target_link_libraries(quibbix_tests PRIVATE quibbix_core gtest gtest_main)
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

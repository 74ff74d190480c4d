# One library per folder of src/, each linking only the folders below it, so
# that a call against the direction fails to link: engine, then services and
# game, then host, then the front ends. The native build (CMakeLists.txt) and
# the browser's (web/Web.cmake) both include this; each adds its own front
# ends. QUIBBIX_INSTALL_DATADIR is where an installed game finds its data.
function(quibbix_folder_library name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  # Android's, built only where a JDK is (CMakeLists.txt).
  list(FILTER sources EXCLUDE REGEX ".*/src/services/jni/.*")
  # The page's exports are the page's own executable.
  list(FILTER sources EXCLUDE REGEX ".*/src/web/WebMain\\.cpp$")
  # The page has no command line (nor CLI11).
  if(EMSCRIPTEN)
    list(FILTER sources EXCLUDE REGEX ".*/src/headless/CommandLine\\.cpp$")
  endif()
  add_library(${name} STATIC ${sources})
endfunction()
quibbix_folder_library(quibbix_engine engine)
target_include_directories(quibbix_engine PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(quibbix_engine PUBLIC nlohmann_json::nlohmann_json)
target_compile_definitions(quibbix_engine PUBLIC
  QUIBBIX_VERSION="${PROJECT_VERSION}"
  QUIBBIX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  QUIBBIX_INSTALL_DATADIR="${QUIBBIX_INSTALL_DATADIR}")
quibbix_folder_library(quibbix_services services)
target_link_libraries(quibbix_services PUBLIC quibbix_engine)
quibbix_folder_library(quibbix_game game)
target_link_libraries(quibbix_game PUBLIC quibbix_services quibbix_engine)
quibbix_folder_library(quibbix_host host)
target_link_libraries(quibbix_host PUBLIC quibbix_game)
quibbix_folder_library(quibbix_headless headless)
target_link_libraries(quibbix_headless PUBLIC quibbix_host)
# Everything but the window and the page: what the executable, benchmarks,
# fuzzers and the tests under node use.
add_library(quibbix_core INTERFACE)
target_link_libraries(quibbix_core INTERFACE quibbix_headless)

# The direction, enforced by the linker: each folder's library, every object
# of it, is linked into a program of its own with only what it may use. A
# call against the direction (the engine into the game, the host into a front
# end) is an undefined reference there, and the build fails. `options` are
# the build's link options for these programs.
function(quibbix_link_checks options)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/link-check.cpp CONTENT "int main() { return 0; }\n")
  set(checks)
  foreach(checked IN LISTS ARGN)
    add_executable(${checked}_link_check ${CMAKE_BINARY_DIR}/link-check.cpp)
    target_link_libraries(${checked}_link_check PRIVATE ${checked})
    target_link_options(${checked}_link_check PRIVATE ${options})
    set_target_properties(${checked}_link_check PROPERTIES LINK_LIBRARY_OVERRIDE_${checked} WHOLE_ARCHIVE)
    list(APPEND checks ${checked}_link_check)
  endforeach()
  set(QUIBBIX_LINK_CHECKS ${checks} PARENT_SCOPE)
endfunction()

# Helpers shared by every module and test folder.

# tallowyn_library(<name> SOURCES ... [DEPS ...])
# A static library for one folder below src/; its headers are included as
# "<folder path below src>/<file>.h", e.g. "platform/ui/navigator.h".
function(tallowyn_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# tallowyn_test(<name> SOURCES ... [DEPS ...] [LABELS ...] [XVFB] [TIMEOUT s])
# One GoogleTest executable with the shared Qt-aware main (tests/support).
# Widgets run under the offscreen platform; XVFB tests (OpenGL) run under
# xvfb-run instead. Registered with add_test (not gtest_discover_tests) so
# the build never has to start a QApplication.
function(tallowyn_test name)
  cmake_parse_arguments(ARG "XVFB" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE test_support ${ARG_DEPS})
  if(ARG_XVFB)
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}>)
    set(_env "QT_QPA_PLATFORM=xcb")
  else()
    add_test(NAME ${name} COMMAND ${name})
    set(_env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${_env};TALLOWYN_SOURCE_DIR=${PROJECT_SOURCE_DIR};TALLOWYN_BINARY_DIR=${PROJECT_BINARY_DIR};ASAN_OPTIONS=detect_leaks=0"
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${ARG_LABELS}")
endfunction()

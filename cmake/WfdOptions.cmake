# Project-wide compile settings, applied through an interface target so that
# nothing leaks into global flags.
add_library(wfd_options INTERFACE)
target_compile_options(wfd_options INTERFACE -Wall -Wextra -Wpedantic)
if(WFD_WERROR)
  target_compile_options(wfd_options INTERFACE -Werror)
endif()
if(WFD_SANITIZE)
  target_compile_options(wfd_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                               -fno-sanitize-recover=undefined)
  target_link_options(wfd_options INTERFACE -fsanitize=address,undefined)
endif()

if(WFD_BUILD_FUZZ)
  # Instrument the library code for coverage; the fuzz programs link libFuzzer.
  target_compile_options(wfd_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                               -fno-omit-frame-pointer)
  target_link_options(wfd_options INTERFACE -fsanitize=address,undefined)
endif()

# wfd_component(NAME [LIBS ...]): a static, position-independent library built
# from every .cpp in the current directory. The shared library wfdprint is
# made of all components; tests link the components they exercise directly.
function(wfd_component name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _srcs)
    return()  # nothing written here yet
  endif()
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(${name} PRIVATE WFDPRINT_BUILDING)
  target_link_libraries(${name} PUBLIC wfd_options ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY WFD_COMPONENTS ${name})
endfunction()

# wfd_test(NAME SOURCES ... LIBS ... [PROPERTIES ...]): one GoogleTest program,
# its cases registered with CTest when the tests run (not at build time).
function(wfd_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} wfd_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ${ARG_PROPERTIES})
endfunction()

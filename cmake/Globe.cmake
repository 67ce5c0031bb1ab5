# Shared build helpers: warnings, sanitizers, and the test registration used by every folder.

add_library(globe_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(globe_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
  if(GLOBE_WERROR)
    target_compile_options(globe_warnings INTERFACE -Werror)
  endif()
endif()
# AddressSanitizer and UBSan; undefined behaviour ends the program, so a test cannot pass over it.
if(GLOBE_ASAN)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
  # Programs that load the GL driver link this (see the file for why).
  add_library(globe_sanitizer_support OBJECT ${PROJECT_SOURCE_DIR}/tools/sanitizers/KeepLibrariesLoaded.cpp)
endif()

# globe_sanitized_program(target): what a program needs to run clean under the sanitizers.
function(globe_sanitized_program target)
  if(GLOBE_ASAN)
    target_link_libraries(${target} PRIVATE globe_sanitizer_support)
  endif()
endfunction()

# globe_library(name SOURCES ... DEPS ...): a static library of the engine or the app.
function(globe_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE globe_warnings ${ARG_PRIVATE_DEPS})
endfunction()

# globe_test(name LABEL unit|integration|render|e2e SOURCES ... DEPS ... [NEEDS target ...])
# One GoogleTest executable; its cases are registered with CTest one by one. DEPS are linked,
# NEEDS are programs the test runs (built before it). Anything missing fails the configure with
# the test's name: a test that quietly drops out of the build looks the same as one that passes.
function(globe_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;DEPS;NEEDS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  foreach(src ${ARG_SOURCES})
    if(NOT IS_ABSOLUTE ${src})
      set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    if(NOT EXISTS ${src})
      message(FATAL_ERROR "test ${name}: source ${src} is missing")
    endif()
  endforeach()
  foreach(dep ${ARG_DEPS} ${ARG_NEEDS})
    if(NOT TARGET ${dep})
      message(FATAL_ERROR "test ${name}: ${dep} is not built in this configuration "
                          "(a package that was not found, or a module that was not added)")
    endif()
  endforeach()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} globe_test_main GTest::gtest globe_warnings)
  globe_sanitized_program(${name})
  if(ARG_NEEDS)
    add_dependencies(${name} ${ARG_NEEDS})
  endif()
  target_compile_definitions(${name} PRIVATE
    GLOBE_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/data"
    GLOBE_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    GLOBE_TEST_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # ENVIRONMENT: variables each case runs with, over the preset's (e.g. sanitizer options for
  # a test that hosts a runtime the sanitizer cannot follow).
  set(_env)
  if(ARG_ENVIRONMENT)
    set(_env ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} ${_env}
    DISCOVERY_TIMEOUT 60)
endfunction()

include(GoogleTest)

# globe_fuzz(name SOURCES ... DEPS ... [CORPUS dir]): a libFuzzer target plus a short CTest run of it.
function(globe_fuzz name)
  cmake_parse_arguments(ARG "" "CORPUS;RUNS" "SOURCES;DEPS" ${ARGN})
  foreach(dep ${ARG_DEPS})
    if(NOT TARGET ${dep})
      message(FATAL_ERROR "fuzz target ${name}: ${dep} is not built in this configuration")
    endif()
  endforeach()
  if(NOT ARG_RUNS)
    set(ARG_RUNS 20000)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY GLOBE_FUZZ_TARGETS ${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set(_args -runs=${ARG_RUNS} -max_total_time=30 -rss_limit_mb=2048)
  if(ARG_CORPUS)
    # Copy the seed corpus so that the run may add to it without touching the source tree.
    set(_work ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
    list(JOIN _args " " _args)
    add_test(NAME ${name}_short
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
              sh -c "mkdir -p '${_work}' && cp -r '${ARG_CORPUS}'/. '${_work}'/ && '$<TARGET_FILE:${name}>' ${_args} '${_work}'")
  else()
    add_test(NAME ${name}_short COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:${name}> ${_args})
  endif()
  set_tests_properties(${name}_short PROPERTIES LABELS fuzz TIMEOUT 120)
endfunction()

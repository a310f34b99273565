# Shared build helpers.

# GAME_SKIP (a list of folders, e.g. -DGAME_SKIP="server;engine/room") leaves
# folders out of a build, for working on one area while another is mid-edit.
function(game_add_subdirectory_if_present dir)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  if(rel IN_LIST GAME_SKIP)
    return()
  endif()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Adds every immediate subfolder that has a CMakeLists.txt (tests/, bench/, tools/).
function(game_add_all_subdirectories)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${child})
    if(rel IN_LIST GAME_SKIP)
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Warnings are errors in the project's own code.
function(game_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-error=deprecated-declarations
    # GCC 12 reports false overlaps inside std::string at -O3.
    -Wno-error=restrict)
endfunction()

# game_add_test(NAME name SOURCES ... LIBS ...)
# A GoogleTest executable whose tests ctest lists one by one. Tests run with the
# offscreen platform and never open a window.
function(game_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/TestEnvironment.cpp)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  # GAME_BUILD_DIR / GAME_SOURCE_DIR reach the tests as environment variables
  # (set by TestEnvironment.cpp) and as compile definitions.
  target_compile_definitions(${T_NAME} PRIVATE GAME_BUILD_DIR="${CMAKE_BINARY_DIR}" GAME_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  game_warnings(${T_NAME})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# game_add_sanitized_test(NAME name SOURCES ... FROM lib... LIBS ...)
# The same tests built once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, together with the sources of the project
# libraries named in FROM (so those run instrumented too); LIBS are linked as
# they are. ctest lists its cases with the prefix "Sanitized."; the
# sanitizers' settings are in SanitizerOptions.cpp.
function(game_add_sanitized_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;FROM;LIBS" ${ARGN})
  set(all ${T_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/TestEnvironment.cpp ${PROJECT_SOURCE_DIR}/cmake/SanitizerOptions.cpp)
  set(includes)
  foreach(lib ${T_FROM})
    get_target_property(srcs ${lib} SOURCES)
    get_target_property(dir ${lib} SOURCE_DIR)
    foreach(src ${srcs})
      if(src MATCHES "\\.cpp$")
        if(NOT IS_ABSOLUTE ${src})
          set(src ${dir}/${src})
        endif()
        list(APPEND all ${src})
      endif()
    endforeach()
    get_target_property(inc ${lib} INTERFACE_INCLUDE_DIRECTORIES)
    if(inc)
      list(APPEND includes ${inc})
    endif()
  endforeach()
  add_executable(${T_NAME} ${all})
  target_include_directories(${T_NAME} PRIVATE ${includes})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${T_NAME} PRIVATE GAME_BUILD_DIR="${CMAKE_BINARY_DIR}" GAME_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(${T_NAME} PRIVATE ${sanitize} -O1)
  target_link_options(${T_NAME} PRIVATE ${sanitize})
  game_warnings(${T_NAME})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${T_NAME}
    TEST_PREFIX "Sanitized."
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# game_add_benchmark(NAME name SOURCES ... LIBS ...): built, never run by ctest.
function(game_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
  game_warnings(${B_NAME})
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# game_add_fuzzer(NAME name SOURCES ... [INCLUDES ...] [CORPUS dir] ARGS ...)
# A libFuzzer target run briefly by ctest (test name FUZZ_TEST, default name).
# The project builds with g++, so the fuzzer is compiled by a direct clang++
# call; without clang++ it is left out. New inputs go to a scratch folder,
# never into the committed seeds.
find_program(GAME_FUZZ_CLANGXX NAMES clang++-14 clang++)
function(game_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;TEST;CORPUS" "SOURCES;INCLUDES;ARGS" ${ARGN})
  if(NOT GAME_FUZZ_CLANGXX)
    message(STATUS "clang++ not found: fuzzer ${F_NAME} is not built")
    return()
  endif()
  if(NOT F_TEST)
    set(F_TEST ${F_NAME})
  endif()
  set(exe ${CMAKE_BINARY_DIR}/tests/${F_NAME})
  set(flags)
  set(deps ${F_SOURCES})
  foreach(inc ${F_INCLUDES})
    list(APPEND flags -I${inc})
  endforeach()
  foreach(src ${F_SOURCES})
    string(REGEX REPLACE "\\.cpp$" ".h" hdr ${src})
    if(EXISTS ${hdr})
      list(APPEND deps ${hdr})
    endif()
  endforeach()
  add_custom_command(OUTPUT ${exe}
    COMMAND ${GAME_FUZZ_CLANGXX} -std=c++20 -O1 -g -Wall -Wextra -Werror
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
            ${flags} ${F_SOURCES} -o ${exe}
    DEPENDS ${deps}
    COMMENT "Building fuzzer ${F_NAME} with clang++"
    VERBATIM)
  add_custom_target(${F_NAME} ALL DEPENDS ${exe})
  set(scratch ${CMAKE_BINARY_DIR}/tests/${F_NAME}_scratch)
  file(MAKE_DIRECTORY ${scratch})
  add_test(NAME ${F_TEST}
    COMMAND ${exe} ${F_ARGS} -artifact_prefix=${scratch}/ ${scratch} ${F_CORPUS})
endfunction()

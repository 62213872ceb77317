# Build helpers shared by every folder.

# Adds each direct subfolder of DIR that has a CMakeLists.txt, in name order.
function(kavelin_add_subfolders dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/${dir} ${PROJECT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${PROJECT_SOURCE_DIR}/${dir}/${child} ${PROJECT_BINARY_DIR}/${dir}/${child})
    endif()
  endforeach()
endfunction()

# kavelin_library(NAME SOURCES... [DEPS libs...]) makes the static library kavelin_NAME.
# Headers are included as "NAME/file.h" from src/.
function(kavelin_library name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
  add_library(kavelin_${name} STATIC ${L_SOURCES})
  target_include_directories(kavelin_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(kavelin_${name} PUBLIC ${L_DEPS})
  set_property(GLOBAL APPEND PROPERTY KAVELIN_LIBRARIES kavelin_${name})
endfunction()

# add_kavelin_test(NAME SOURCES... [LIBS libs...] [LABELS labels...] [TIMEOUT seconds])
# One GoogleTest program run by CTest with the headless environment: no display, no audio device,
# HOME and the XDG folders inside the build tree so no test touches the user's files.
function(add_kavelin_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    KAVELIN_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    KAVELIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KAVELIN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set(home ${PROJECT_BINARY_DIR}/test-home/${name})
  file(MAKE_DIRECTORY ${home})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_DATA_HOME=${home}/.local/share;XDG_RUNTIME_DIR=${home};ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()

# add_kavelin_fuzz_target(NAME SOURCE file LIBS libs... CORPUS folder)
# A libFuzzer entry point (LLVMFuzzerTestOneInput). Every build replays the committed corpus through
# it as a CTest entry; with clang and -DKAVELIN_FUZZ=ON it is also built as a real fuzzer NAME_fuzzer.
function(add_kavelin_fuzz_target name)
  cmake_parse_arguments(F "" "SOURCE;CORPUS" "LIBS" ${ARGN})
  add_executable(${name}_replay ${F_SOURCE} ${PROJECT_SOURCE_DIR}/tests/support/fuzz_replay_main.cpp)
  target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
  add_test(NAME ${name}_replay COMMAND ${name}_replay ${F_CORPUS})
  set_tests_properties(${name}_replay PROPERTIES TIMEOUT 300)
  if(KAVELIN_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name}_fuzzer ${F_SOURCE})
    target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name}_fuzzer PRIVATE ${F_LIBS})
  endif()
endfunction()

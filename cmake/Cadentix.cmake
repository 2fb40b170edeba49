# Settings every Cadentix target shares.

# Folders that need Qt's GUI modules, left out when CADENTIX_GUI is OFF, and those of the sound
# service, left out when CADENTIX_SOUND is OFF (mingw has no PortAudio, libsndfile or libsamplerate).
set(CADENTIX_GUI_FOLDERS app controls options widgets resources x11)
set(CADENTIX_SOUND_FOLDERS sound fuzz)

# cadentix_add_folders(dir...): adds each named folder of the current directory that has a
# CMakeLists.txt (one not written yet is skipped), except those the options above leave out.
macro(cadentix_add_folders)
  foreach(cadentix_folder ${ARGN})
    if(NOT CADENTIX_GUI AND cadentix_folder IN_LIST CADENTIX_GUI_FOLDERS)
      continue()
    endif()
    if(NOT CADENTIX_SOUND AND cadentix_folder IN_LIST CADENTIX_SOUND_FOLDERS)
      continue()
    endif()
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${cadentix_folder}/CMakeLists.txt")
      add_subdirectory(${cadentix_folder})
    endif()
  endforeach()
endmacro()

# CADENTIX_SANITIZE as the compiler's list: ON stands for address and undefined behaviour.
set(CADENTIX_SANITIZERS "${CADENTIX_SANITIZE}")
if(CADENTIX_SANITIZE AND CADENTIX_SANITIZE MATCHES "^(ON|on|On|TRUE|true|1|YES|yes)$")
  set(CADENTIX_SANITIZERS "address,undefined")
elseif(NOT CADENTIX_SANITIZE)
  set(CADENTIX_SANITIZERS "")
endif()

# Applies the project's warning level (and -Werror when asked) to a target.
function(cadentix_target_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${CADENTIX_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${CADENTIX_WERROR}>:-Werror>)
    if(CADENTIX_SANITIZERS)
      # Every report fails its test: none is only printed and passed over.
      target_compile_options(${target} PRIVATE -fsanitize=${CADENTIX_SANITIZERS}
        -fno-sanitize-recover=all -fno-omit-frame-pointer)
      target_link_options(${target} PRIVATE -fsanitize=${CADENTIX_SANITIZERS})
    endif()
    if(CADENTIX_FUZZ)
      # Coverage for libFuzzer in all of our code; only the fuzz targets link its main.
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
  endif()
endfunction()

# cadentix_add_test(NAME SOURCES src... LIBS lib... [LABELS l...] [MAIN lib])
# One GoogleTest executable, its cases registered with CTest one by one. Its main
# (tests/support/TestMain.cpp, unless MAIN names another) makes every run headless and silent.
function(cadentix_add_test name)
  cmake_parse_arguments(T "" "MAIN" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_MAIN)
    set(T_MAIN cadentix_test_main)
  endif()
  add_executable(${name} ${T_SOURCES})
  cadentix_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${T_MAIN})
  # A test never reads or writes the user's own registry: each gets a temporary store.
  if(TARGET cadentix_temporary_registry)
    target_link_libraries(${name} PRIVATE cadentix_temporary_registry)
  endif()
  if(T_LABELS)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

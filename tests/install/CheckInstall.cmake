# cmake -DBUILD_DIR=... -DWORK_DIR=... -DVERSION=... -P CheckInstall.cmake
# Installs the build under an unusual prefix and checks what the desktop and a user meet.
set(prefix "${WORK_DIR}/opt/cadentix")
file(REMOVE_RECURSE "${WORK_DIR}")

function(must_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${result}):\n${out}${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

must_run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

set(files
  bin/cadentix bin/cadentix-reg
  share/cadentix/Sound1.wav share/cadentix/Sound2.wav share/cadentix/Sound3.wav share/cadentix/Sound4.wav
  share/applications/cadentix.desktop
  share/metainfo/example.vorna.cadentix.metainfo.xml
  share/icons/hicolor/scalable/apps/cadentix.svg
  share/man/man1/cadentix.1 share/man/man1/cadentix-reg.1
  share/doc/cadentix/LICENSE)
foreach(file IN LISTS files)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# Each icon is a PNG of its folder's size (width and height follow the signature and IHDR).
foreach(size 16 22 24 32 48 64 128 256)
  set(icon "${prefix}/share/icons/hicolor/${size}x${size}/apps/cadentix.png")
  if(NOT EXISTS "${icon}")
    message(FATAL_ERROR "not installed: the ${size} px icon")
  endif()
  file(READ "${icon}" header OFFSET 16 LIMIT 8 HEX)
  math(EXPR expected "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" expected "${expected}")
  string(LENGTH "${expected}" length)
  math(EXPR padding "8 - ${length}")
  string(REPEAT "0" ${padding} zeros)
  if(NOT header STREQUAL "${zeros}${expected}${zeros}${expected}")
    message(FATAL_ERROR "the ${size} px icon is not ${size} x ${size}: ${header}")
  endif()
endforeach()

file(READ "${prefix}/share/applications/cadentix.desktop" entry)
foreach(line "Name=Cadentix\n" "Name[ja]=" "GenericName=Metronome\n" "Categories=AudioVideo;Audio;Music;\n"
             "Icon=cadentix\n" "StartupWMClass=cadentix\n")
  string(FIND "${entry}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the desktop entry lacks ${line}")
  endif()
endforeach()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  must_run(${DESKTOP_FILE_VALIDATE} "${prefix}/share/applications/cadentix.desktop")
else()
  message(STATUS "desktop-file-validate not installed: the desktop entry is not validated")
endif()
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
  must_run(${APPSTREAMCLI} validate --no-net "${prefix}/share/metainfo/example.vorna.cadentix.metainfo.xml")
else()
  message(STATUS "appstreamcli not installed: the metainfo is not validated")
endif()

# The installed programs run from there.
must_run("${prefix}/bin/cadentix" --version)
if(NOT output STREQUAL "cadentix ${VERSION}\n")
  message(FATAL_ERROR "cadentix --version said: ${output}")
endif()
set(ENV{CADENTIX_REGISTRY} "${WORK_DIR}/registry.db")
must_run("${prefix}/bin/cadentix-reg" add "HKCU\\Software\\Vorna\\Cadentix\\config" /v tempo /d 96 /f)
must_run("${prefix}/bin/cadentix-reg" query "HKCU\\Software\\Vorna\\Cadentix\\config" /v tempo)
if(NOT output MATCHES "tempo +REG_SZ +96")
  message(FATAL_ERROR "cadentix-reg query said: ${output}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")

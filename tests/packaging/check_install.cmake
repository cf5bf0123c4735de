# cmake -DBUILD_DIR=DIR -DSTAGE=DIR -DVERSION=V -P check_install.cmake
# Installs the build under /usr into STAGE (DESTDIR) and checks what a desktop finds there.
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE}
                        ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()

set(id com.mirelotavrin.zerovo)
set(expected
    usr/bin/mirelo-zerovo
    usr/share/man/man1/mirelo-zerovo.1
    usr/share/applications/${id}.desktop
    usr/share/icons/hicolor/32x32/apps/${id}.png
    usr/share/icons/hicolor/128x128/apps/${id}.png
    usr/share/icons/hicolor/256x256/apps/${id}.png
    usr/share/metainfo/${id}.metainfo.xml)
file(GLOB_RECURSE found RELATIVE ${STAGE} ${STAGE}/*)
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "installed files:\n  ${found}\nexpected:\n  ${expected}")
endif()
execute_process(COMMAND test -x ${STAGE}/usr/bin/mirelo-zerovo RESULT_VARIABLE executable)
if(NOT executable EQUAL 0)
  message(FATAL_ERROR "the installed program is not executable")
endif()

# Each icon is a PNG picture of its size (the width and height of its IHDR chunk).
foreach(size 32 128 256)
  file(READ ${STAGE}/usr/share/icons/hicolor/${size}x${size}/apps/${id}.png header HEX LIMIT 24)
  math(EXPR side "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" side "${side}")
  string(LENGTH "${side}" digits)
  math(EXPR padding "8 - ${digits}")
  string(REPEAT "0" ${padding} zeros)
  set(side "${zeros}${side}")
  if(NOT header MATCHES "^89504e470d0a1a0a0000000d49484452${side}${side}$")
    message(FATAL_ERROR "the ${size}x${size} icon is not a PNG of that size: ${header}")
  endif()
endforeach()

file(READ ${STAGE}/usr/share/metainfo/${id}.metainfo.xml metainfo)
if(NOT metainfo MATCHES "<release version=\"${VERSION}\" date=\"[0-9]+-[0-9]+-[0-9]+\"/>")
  message(FATAL_ERROR "the metainfo has no release entry for ${VERSION}:\n${metainfo}")
endif()
file(READ ${STAGE}/usr/share/applications/${id}.desktop entry)
foreach(line "Name=MIRELO ZEROVO" "Exec=mirelo-zerovo" "Icon=${id}" "StartupWMClass=${id}")
  string(FIND "${entry}" "\n${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the desktop entry has no line ${line}")
  endif()
endforeach()

foreach(check "desktop-file-validate;${STAGE}/usr/share/applications/${id}.desktop"
              "appstreamcli;validate;--no-net;${STAGE}/usr/share/metainfo/${id}.metainfo.xml")
  execute_process(COMMAND ${check} RESULT_VARIABLE valid OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT valid EQUAL 0)
    message(FATAL_ERROR "${check} failed:\n${out}")
  endif()
endforeach()
file(REMOVE_RECURSE ${STAGE})

# Turns the message-box JPEG pictures into byte arrays held in the program.
# Used at configure time by this folder's CMakeLists.txt.
function(quorvel_embed_icons output_dir)
  set(header "// Generated from src/imaging/ui/icons; do not edit.\n#pragma once\n")
  set(source "// Generated from src/imaging/ui/icons; do not edit.\n#include \"imaging/ui/quorvel_icon_data.h\"\n")
  foreach(pair "info.jpg;kInfoJpgData" "WarningIcon.jpg;kWarningIconJpgData"
               "erroicon.jpg;kErroiconJpgData")
    list(GET pair 0 file)
    list(GET pair 1 symbol)
    set(path ${CMAKE_CURRENT_SOURCE_DIR}/icons/${file})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    file(READ ${path} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND header "extern const unsigned char ${symbol}[];\n")
    string(APPEND source "const unsigned char ${symbol}[] = {${bytes}};\n")
  endforeach()
  file(MAKE_DIRECTORY ${output_dir}/imaging/ui)
  file(WRITE ${output_dir}/imaging/ui/quorvel_icon_data.h.tmp "${header}")
  file(WRITE ${output_dir}/imaging/ui/quorvel_icon_data.cpp.tmp "${source}")
  configure_file(${output_dir}/imaging/ui/quorvel_icon_data.h.tmp
                 ${output_dir}/imaging/ui/quorvel_icon_data.h COPYONLY)
  configure_file(${output_dir}/imaging/ui/quorvel_icon_data.cpp.tmp
                 ${output_dir}/imaging/ui/quorvel_icon_data.cpp COPYONLY)
endfunction()

# uchardet tells the code page of the text a tag calls ISO-8859-1 in id3sniff-batch --decode.
# Only the decoder links it, so id3sniff itself goes without; where the programs are linked
# statically, it is too (libuchardet.a). A build that cannot link it for its target (-m32: Debian
# has no 32-bit uchardet beside the 64-bit one) is made without it, and says so: its --decode
# then reads UTF-8 text under ISO-8859-1 as UTF-8, and other text as ISO-8859-1 unless --charset
# names its code page.
# Defines the target id3sniff_uchardet, empty when there is no uchardet, and ID3SNIFF_HAVE_UCHARDET.
option(ID3SNIFF_UCHARDET "Detect legacy code pages with uchardet in id3sniff-batch --decode" ON)
add_library(id3sniff_uchardet INTERFACE)
set(ID3SNIFF_HAVE_UCHARDET OFF)
if(ID3SNIFF_UCHARDET)
  if(ID3SNIFF_LINK STREQUAL "dynamic")
    find_library(ID3SNIFF_UCHARDET_LIBRARY NAMES uchardet)
  else()
    find_library(ID3SNIFF_UCHARDET_LIBRARY NAMES libuchardet.a uchardet)
  endif()
  find_path(ID3SNIFF_UCHARDET_INCLUDE_DIR uchardet/uchardet.h)
  if(ID3SNIFF_UCHARDET_LIBRARY AND ID3SNIFF_UCHARDET_INCLUDE_DIR)
    id3sniff_check_library(ID3SNIFF_UCHARDET_LINKS "${ID3SNIFF_UCHARDET_LIBRARY}"
                           "${ID3SNIFF_UCHARDET_INCLUDE_DIR}"
                           "#include <uchardet/uchardet.h>\nint main() { uchardet_delete(uchardet_new()); }")
    set(ID3SNIFF_HAVE_UCHARDET ${ID3SNIFF_UCHARDET_LINKS})
  endif()
endif()
if(ID3SNIFF_HAVE_UCHARDET)
  target_include_directories(id3sniff_uchardet INTERFACE ${ID3SNIFF_UCHARDET_INCLUDE_DIR})
  target_link_libraries(id3sniff_uchardet INTERFACE ${ID3SNIFF_UCHARDET_LIBRARY})
  target_compile_definitions(id3sniff_uchardet INTERFACE ID3SNIFF_HAVE_UCHARDET)
  message(STATUS "id3sniff: code pages detected with ${ID3SNIFF_UCHARDET_LIBRARY}")
else()
  message(WARNING "id3sniff: no uchardet that links for this target (Debian: libuchardet-dev): "
          "id3sniff-batch --decode will not detect legacy code pages")
endif()

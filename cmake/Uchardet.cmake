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
  set(id3sniff_uchardet_probe
      "#include <uchardet/uchardet.h>\nint main() { uchardet_delete(uchardet_new()); }")
  id3sniff_link_library(id3sniff_uchardet PREFIX ID3SNIFF_UCHARDET HAVE ID3SNIFF_HAVE_UCHARDET
                        NAMES uchardet STATIC_NAMES libuchardet.a HEADER uchardet/uchardet.h
                        SOURCE id3sniff_uchardet_probe)
endif()
if(ID3SNIFF_HAVE_UCHARDET)
  message(STATUS "id3sniff: code pages detected with ${ID3SNIFF_UCHARDET_LIBRARY}")
else()
  message(WARNING "id3sniff: no uchardet that links for this target (Debian: libuchardet-dev): "
          "id3sniff-batch --decode will not detect legacy code pages")
endif()

# zlib inflates the compressed frames id3sniff-batch --decode meets. Only the decoder links it,
# so id3sniff itself goes without. Where the programs are linked statically, zlib is too
# (libz.a): they then need no libz.so where they run. A build that cannot link zlib for its
# target (-m32 without the 32-bit library, Debian's lib32z1-dev) is made without it, and says
# so: its --decode then skips compressed frames with a warning, as it did before zlib.
# Defines the target id3sniff_zlib, empty when there is no zlib, and ID3SNIFF_HAVE_ZLIB.
option(ID3SNIFF_ZLIB "Inflate compressed frames with zlib in id3sniff-batch --decode" ON)
add_library(id3sniff_zlib INTERFACE)
set(ID3SNIFF_HAVE_ZLIB OFF)
if(ID3SNIFF_ZLIB)
  # Debian's CMake does not look in /usr/lib32 for a 32-bit build (it counts on multiarch
  # folders, which lib32z1-dev does not use).
  set(id3sniff_zlib_paths "")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(id3sniff_zlib_paths /usr/lib32)
  endif()
  set(id3sniff_zlib_probe "#include <zlib.h>\nint main() { z_stream s{}; return inflateInit(&s); }")
  id3sniff_link_library(id3sniff_zlib PREFIX ID3SNIFF_ZLIB HAVE ID3SNIFF_HAVE_ZLIB
                        NAMES z STATIC_NAMES libz.a PATHS ${id3sniff_zlib_paths} HEADER zlib.h
                        SOURCE id3sniff_zlib_probe)
endif()
if(ID3SNIFF_HAVE_ZLIB)
  message(STATUS "id3sniff: compressed frames inflated with ${ID3SNIFF_ZLIB_LIBRARY}")
else()
  message(WARNING "id3sniff: no zlib that links for this target (Debian: zlib1g-dev, and "
          "lib32z1-dev for -m32): id3sniff-batch --decode will skip compressed frames")
endif()

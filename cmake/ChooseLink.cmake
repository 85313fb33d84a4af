# Picks how the programs are linked: the fastest way this machine can do, chosen once at
# configure time. Loading libstdc++ dynamically costs a run more instructions than all its own
# work, so the order is: a static position-independent binary (-static-pie); else libstdc++ and
# libgcc linked in with glibc dynamic (distributions that ship no static glibc); else plain
# dynamic. ID3SNIFF_STATIC=OFF, and the sanitizer and fuzzer builds, link dynamically.
# Sets ID3SNIFF_LINK to static-pie, static-libstdc++ or dynamic, and ID3SNIFF_LINK_OPTIONS.
include(CheckCXXSourceCompiles)

set(id3sniff_link_probe [[
#include <cstdio>
#include <string>
int main(int argc, char**) { std::string s(static_cast<std::size_t>(argc), 'x'); std::puts(s.c_str()); }
]])

# Sets result to TRUE when the probe links with the given options.
function(id3sniff_check_link result flags)
  set(CMAKE_REQUIRED_FLAGS "-fPIE")
  set(CMAKE_REQUIRED_LINK_OPTIONS ${flags})
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("${id3sniff_link_probe}" ${result})
  set(${result} ${${result}} PARENT_SCOPE)
endfunction()

if(NOT ID3SNIFF_STATIC OR ID3SNIFF_SANITIZE OR ID3SNIFF_TSAN OR ID3SNIFF_FUZZ)
  set(ID3SNIFF_LINK dynamic)
  set(ID3SNIFF_LINK_OPTIONS "")
else()
  id3sniff_check_link(ID3SNIFF_CAN_LINK_STATIC_PIE "-static-pie")
  if(ID3SNIFF_CAN_LINK_STATIC_PIE)
    set(ID3SNIFF_LINK static-pie)
    set(ID3SNIFF_LINK_OPTIONS -static-pie)
  else()
    id3sniff_check_link(ID3SNIFF_CAN_LINK_STATIC_LIBSTDCXX "-static-libstdc++;-static-libgcc")
    if(ID3SNIFF_CAN_LINK_STATIC_LIBSTDCXX)
      set(ID3SNIFF_LINK static-libstdc++)
      set(ID3SNIFF_LINK_OPTIONS -static-libstdc++ -static-libgcc)
    else()
      set(ID3SNIFF_LINK dynamic)
      set(ID3SNIFF_LINK_OPTIONS "")
    endif()
  endif()
endif()
set(ID3SNIFF_LINK ${ID3SNIFF_LINK} CACHE INTERNAL "How the programs are linked")
message(STATUS "id3sniff: programs linked ${ID3SNIFF_LINK}")

# A static-pie program needs all its code position-independent. The flag is given here, not
# through POSITION_INDEPENDENT_CODE, because CMake then adds -pie or -no-pie to the link of an
# executable, and either undoes -static-pie.
if(ID3SNIFF_LINK STREQUAL "static-pie")
  target_compile_options(id3sniff_options INTERFACE -fPIE)
endif()

# Links a program as chosen.
function(id3sniff_link_program target)
  target_link_options(${target} PRIVATE ${ID3SNIFF_LINK_OPTIONS})
endfunction()

# Looks for a library the decoder links, as the programs are linked (its static archive where
# they are static: STATIC_NAMES first), in PATHS too, with its HEADER; and whether the program in
# the variable SOURCE (named, as its semicolons would split an argument) links with it for this
# target: found is not enough, as a 64-bit library does not link into a -m32
# program. Sets <PREFIX>_LIBRARY and <PREFIX>_INCLUDE_DIR (cached) and HAVE; where it links, the
# interface library target gets them, and the definition named HAVE.
function(id3sniff_link_library target)
  cmake_parse_arguments(arg "" "PREFIX;HAVE;HEADER;SOURCE" "NAMES;STATIC_NAMES;PATHS" ${ARGN})
  if(ID3SNIFF_LINK STREQUAL "dynamic")
    find_library(${arg_PREFIX}_LIBRARY NAMES ${arg_NAMES} PATHS ${arg_PATHS})
  else()
    find_library(${arg_PREFIX}_LIBRARY NAMES ${arg_STATIC_NAMES} ${arg_NAMES} PATHS ${arg_PATHS})
  endif()
  find_path(${arg_PREFIX}_INCLUDE_DIR ${arg_HEADER})
  set(library ${${arg_PREFIX}_LIBRARY})
  set(include_dir ${${arg_PREFIX}_INCLUDE_DIR})
  set(have OFF)
  if(library AND include_dir)
    set(CMAKE_REQUIRED_INCLUDES ${include_dir})
    set(CMAKE_REQUIRED_LIBRARIES ${library})
    set(CMAKE_REQUIRED_LINK_OPTIONS ${ID3SNIFF_LINK_OPTIONS})
    if(ID3SNIFF_LINK STREQUAL "static-pie")
      set(CMAKE_REQUIRED_FLAGS "-fPIE")
    endif()
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_compiles("${${arg_SOURCE}}" ${arg_PREFIX}_LINKS)
    set(have ${${arg_PREFIX}_LINKS})
  endif()
  if(have)
    target_include_directories(${target} INTERFACE ${include_dir})
    target_link_libraries(${target} INTERFACE ${library})
    target_compile_definitions(${target} INTERFACE ${arg_HAVE})
  endif()
  set(${arg_HAVE} ${have} PARENT_SCOPE)
endfunction()

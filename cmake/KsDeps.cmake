# Third-party libraries as imported targets:
#   ks::zlib ks::png ks::jpeg ks::ogg ks::vorbis ks::vorbisfile (and natively ks::vorbisenc)
# Windows build: the static libraries scripts/deps.sh cross-builds into
# ${KS_DEPS_DIR}/mingw64 (default /var/cache/kestrune-deps, or the KS_DEPS_DIR
# environment variable), zlib from Debian's MinGW package.
# Native build: the host's Debian -dev packages, where installed; a missing one
# leaves its target undefined, so callers test `if(TARGET ks::png)`.

if(KS_WINDOWS)
  if(DEFINED ENV{KS_DEPS_DIR} AND NOT "$ENV{KS_DEPS_DIR}" STREQUAL "")
    set(_ks_deps_default "$ENV{KS_DEPS_DIR}")
  else()
    set(_ks_deps_default /var/cache/kestrune-deps)
  endif()
  set(KS_DEPS_DIR "${_ks_deps_default}" CACHE PATH "Cache folder of scripts/deps.sh")
  set(_ks_prefix "${KS_DEPS_DIR}/mingw64")
  set(_ks_mingw_root /usr/x86_64-w64-mingw32)

  # name  library file  include folder  dependencies
  function(_ks_static_dep name file incdir)
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "${file} is missing: run scripts/deps.sh "
                          "(or configure with -DKS_DEPS_DIR=<its cache folder>)")
    endif()
    add_library(ks::${name} STATIC IMPORTED GLOBAL)
    set_target_properties(ks::${name} PROPERTIES
      IMPORTED_LOCATION "${file}"
      INTERFACE_INCLUDE_DIRECTORIES "${incdir}"
      INTERFACE_LINK_LIBRARIES "${ARGN}")
  endfunction()

  _ks_static_dep(zlib ${_ks_mingw_root}/lib/libz.a ${_ks_mingw_root}/include)
  _ks_static_dep(png ${_ks_prefix}/lib/libpng16.a ${_ks_prefix}/include ks::zlib)
  _ks_static_dep(jpeg ${_ks_prefix}/lib/libjpeg.a ${_ks_prefix}/include)
  _ks_static_dep(ogg ${_ks_prefix}/lib/libogg.a ${_ks_prefix}/include)
  _ks_static_dep(vorbis ${_ks_prefix}/lib/libvorbis.a ${_ks_prefix}/include ks::ogg)
  _ks_static_dep(vorbisfile ${_ks_prefix}/lib/libvorbisfile.a ${_ks_prefix}/include ks::vorbis)
else()
  # name  header  library names  dependencies
  function(_ks_host_dep name header libnames)
    find_path(KS_${name}_INCLUDE_DIR ${header})
    find_library(KS_${name}_LIBRARY NAMES ${libnames})
    if(NOT KS_${name}_INCLUDE_DIR OR NOT KS_${name}_LIBRARY)
      return()
    endif()
    foreach(dep ${ARGN})
      if(NOT TARGET ${dep})
        return()
      endif()
    endforeach()
    add_library(ks::${name} UNKNOWN IMPORTED GLOBAL)
    set_target_properties(ks::${name} PROPERTIES
      IMPORTED_LOCATION "${KS_${name}_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${KS_${name}_INCLUDE_DIR}"
      INTERFACE_LINK_LIBRARIES "${ARGN}")
  endfunction()

  _ks_host_dep(zlib zlib.h z)
  _ks_host_dep(png png.h "png16;png" ks::zlib)
  _ks_host_dep(jpeg jpeglib.h jpeg)
  _ks_host_dep(ogg ogg/ogg.h ogg)
  _ks_host_dep(vorbis vorbis/codec.h vorbis ks::ogg)
  _ks_host_dep(vorbisfile vorbis/vorbisfile.h vorbisfile ks::vorbis)
  # The encoder only makes test inputs (the fuzzers' Ogg seeds).
  _ks_host_dep(vorbisenc vorbis/vorbisenc.h vorbisenc ks::vorbis)
endif()

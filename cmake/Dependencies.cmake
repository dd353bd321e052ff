# Finds every library the project links. A missing one stops the configure
# step with the Debian package that provides it; scripts/install-deps
# installs them all.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# The linker: lld links the large sanitizer test binaries in a fraction of
# GNU ld's time.
find_program(TURNOVA_LLD ld.lld)
if(NOT TURNOVA_LLD)
  message(FATAL_ERROR "Missing linker 'ld.lld': install the Debian package lld (scripts/install-deps does it)")
endif()
add_link_options(-fuse-ld=lld)

# turnova_pkg(<target suffix> <pkg-config module> <debian package>)
# Defines the imported target PkgConfig::<target suffix>.
macro(turnova_pkg name module package)
  pkg_check_modules(${name} QUIET IMPORTED_TARGET GLOBAL ${module})
  if(NOT ${name}_FOUND)
    message(FATAL_ERROR "Missing library '${module}': install the Debian package ${package} (scripts/install-deps does it)")
  endif()
endmacro()

# turnova_config_package(<package> <debian package> [find_package args...])
macro(turnova_config_package package debian)
  find_package(${package} ${ARGN} QUIET)
  if(NOT ${package}_FOUND)
    message(FATAL_ERROR "Missing library '${package}': install the Debian package ${debian} (scripts/install-deps does it)")
  endif()
endmacro()

turnova_pkg(SDL2 sdl2 libsdl2-dev)
turnova_pkg(AVFORMAT libavformat libavformat-dev)
turnova_pkg(AVCODEC libavcodec libavcodec-dev)
turnova_pkg(SWRESAMPLE libswresample libswresample-dev)
turnova_pkg(AVUTIL libavutil libavutil-dev)
turnova_pkg(MPG123 libmpg123 libmpg123-dev)
turnova_pkg(TAGLIB taglib libtag1-dev)
turnova_pkg(FFTW3F fftw3f libfftw3-dev)
turnova_pkg(JACK jack libjack-jackd2-dev)
turnova_pkg(PNG libpng libpng-dev)
turnova_pkg(JPEG libjpeg libjpeg62-turbo-dev)
turnova_pkg(FREETYPE freetype2 libfreetype-dev)
turnova_pkg(FONTCONFIG fontconfig libfontconfig-dev)
turnova_pkg(CURL libcurl libcurl4-openssl-dev)
turnova_pkg(VORBIS vorbis libvorbis-dev)
turnova_pkg(VORBISENC vorbisenc libvorbis-dev)
turnova_pkg(OGG ogg libogg-dev)
# Decodes exported Ogg files in the tests.
turnova_pkg(VORBISFILE vorbisfile libvorbis-dev)
turnova_pkg(LIBXML2 libxml-2.0 libxml2-dev)
turnova_pkg(ZLIB zlib zlib1g-dev)
turnova_pkg(TINYXML tinyxml libtinyxml-dev)
turnova_pkg(RUBBERBAND rubberband librubberband-dev)
turnova_pkg(EGL egl libegl-dev)
turnova_pkg(GLESV2 glesv2 libgles-dev)
turnova_pkg(OPENSSL openssl libssl-dev)
turnova_pkg(DLIB dlib-1 libdlib-dev)
# Unicode case folding and normalisation of the library's search and sort texts.
turnova_pkg(ICU_UC icu-uc libicu-dev)

turnova_config_package(Boost libboost-all-dev 1.74 CONFIG COMPONENTS
  filesystem iostreams date_time serialization system thread chrono locale)
turnova_config_package(cpprestsdk libcpprest-dev CONFIG)
turnova_config_package(websocketpp libwebsocketpp-dev CONFIG)

# The XML-RPC server library ships no pkg-config module on Debian, only its
# own configuration script.
find_program(XMLRPC_C_CONFIG xmlrpc-c-config)
if(NOT XMLRPC_C_CONFIG)
  message(FATAL_ERROR "Missing library 'xmlrpc-c': install the Debian package libxmlrpc-c++8-dev (scripts/install-deps does it)")
endif()
execute_process(COMMAND ${XMLRPC_C_CONFIG} c++2 abyss-server --libs
  OUTPUT_VARIABLE _xmlrpc_libs OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${XMLRPC_C_CONFIG} c++2 abyss-server --cflags
  OUTPUT_VARIABLE _xmlrpc_cflags OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(_xmlrpc_libs UNIX_COMMAND "${_xmlrpc_libs}")
separate_arguments(_xmlrpc_cflags UNIX_COMMAND "${_xmlrpc_cflags}")
add_library(turnova_xmlrpc INTERFACE)
target_link_libraries(turnova_xmlrpc INTERFACE ${_xmlrpc_libs})
target_compile_options(turnova_xmlrpc INTERFACE ${_xmlrpc_cflags})
add_library(XmlRpc::server ALIAS turnova_xmlrpc)

if(TURNOVA_BUILD_TESTS)
  turnova_config_package(GTest libgtest-dev)
endif()
if(TURNOVA_BUILD_BENCH)
  turnova_config_package(benchmark libbenchmark-dev)
endif()

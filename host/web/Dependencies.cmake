# The libraries of the browser build, from the sysroot scripts/web/sysroot makes, under the
# target names the rest of the build links (so engine/, game/ and protocol/ build unchanged).
# Archives are named by their paths: emcc turns -lSDL2 and the like into its own SDL "ports",
# which it would download.
if(NOT ZORBOLT_WEB_SYSROOT OR NOT EXISTS "${ZORBOLT_WEB_SYSROOT}/.complete")
  message(FATAL_ERROR "ZORBOLT_WEB_SYSROOT must name a finished sysroot (scripts/web/sysroot prints it)")
endif()
set(sysroot "${ZORBOLT_WEB_SYSROOT}")

function(zorbolt_web_library name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set(archives)
  foreach(archive IN LISTS ARGN)
    list(APPEND archives "${sysroot}/lib/${archive}")
  endforeach()
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${sysroot}/include;${sysroot}/include/SDL2"
                                           INTERFACE_LINK_LIBRARIES "${archives}")
endfunction()

zorbolt_web_library(PkgConfig::SDL2 libSDL2_mixer.a libSDL2_ttf.a libfreetype.a libSDL2_image.a libpng16.a libz.a
                    libSDL2.a)
zorbolt_web_library(ZLIB::ZLIB libz.a)
zorbolt_web_library(Nettle::Nettle libnettle.a)
set(ZORBOLT_SETTINGS_LIBS ZLIB::ZLIB)
# The browser has no fontconfig (engine/render/web/ stands in) and the build runs one thread.
add_library(PkgConfig::FONTCONFIG INTERFACE IMPORTED GLOBAL)
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)

# Header-only RapidJSON and the JDK's JNI headers come from the machine, without the rest of
# its /usr/include (glibc's headers must not mix with emscripten's).
set(ZORBOLT_JDK "/usr/lib/jvm/java-17-openjdk-amd64" CACHE PATH "JDK whose jni.h the bridge compiles against")
set(JNI_INCLUDE_DIRS ${ZORBOLT_JDK}/include ${ZORBOLT_JDK}/include/linux)
set(web_include "${CMAKE_BINARY_DIR}/machine-headers")
file(MAKE_DIRECTORY "${web_include}")
file(CREATE_LINK /usr/include/rapidjson "${web_include}/rapidjson" SYMBOLIC)
include_directories(SYSTEM "${web_include}")

# libc++ 14's missing ranges algorithms, so the shared code builds as written.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_SOURCE_DIR}/host/web/LibcxxRanges.h>")

# The drawing layer writes and reads PNG files, draws fonts with FreeType
# matched through fontconfig, and prints to PDF with cairo. None is linked:
# their headers are used here and each library is bound on first use
# (qxplat/hostlib.h), so a run that draws nothing never maps them.
find_package(PNG REQUIRED)
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-pdf cairo-ft)
target_include_directories(qxplat PRIVATE ${PNG_INCLUDE_DIRS} ${FREETYPE_INCLUDE_DIRS} ${Fontconfig_INCLUDE_DIRS}
                                          ${CAIRO_INCLUDE_DIRS})
target_compile_definitions(qxplat PRIVATE ${PNG_DEFINITIONS})
target_compile_options(qxplat PRIVATE ${CAIRO_CFLAGS_OTHER})
qx_host_library(PNG "${PNG_LIBRARY}")
qx_host_library(FREETYPE "${FREETYPE_LIBRARY}")
qx_host_library(FONTCONFIG "${Fontconfig_LIBRARY}")

# The drawing layer writes and reads PNG files, draws fonts with FreeType
# matched through fontconfig, and prints to PDF with cairo (bound when the
# first document starts: only its headers are used here).
find_package(PNG REQUIRED)
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-pdf cairo-ft)
target_link_libraries(qxplat PRIVATE PNG::PNG Freetype::Freetype Fontconfig::Fontconfig)
target_include_directories(qxplat PRIVATE ${CAIRO_INCLUDE_DIRS})
target_compile_options(qxplat PRIVATE ${CAIRO_CFLAGS_OTHER})

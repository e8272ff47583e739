# The drawing layer writes and reads PNG files, draws fonts with FreeType
# matched through fontconfig, and prints to PDF with cairo.
find_package(PNG REQUIRED)
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-pdf cairo-ft)
target_link_libraries(qxplat PRIVATE PNG::PNG Freetype::Freetype Fontconfig::Fontconfig PkgConfig::CAIRO)

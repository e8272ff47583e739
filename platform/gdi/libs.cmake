# The drawing layer writes and reads PNG files and draws fonts with FreeType
# matched through fontconfig.
find_package(PNG REQUIRED)
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
target_link_libraries(qxplat PRIVATE PNG::PNG Freetype::Freetype Fontconfig::Fontconfig)

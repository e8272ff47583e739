# The drawing layer writes and reads PNG files.
find_package(PNG REQUIRED)
target_link_libraries(qxplat PRIVATE PNG::PNG)

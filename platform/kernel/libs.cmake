# Host libraries of the layers above that the platform layer binds on first
# use (qxplat/hostlib.h): the password hash of the file engine (libsodium)
# and the typed calls into outside libraries (libffi).
find_library(QX_SODIUM_LIBRARY sodium REQUIRED)
find_path(QX_SODIUM_INCLUDE_DIR sodium.h REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFI REQUIRED IMPORTED_TARGET libffi)
qx_host_library(SODIUM "${QX_SODIUM_LIBRARY}")
find_library(QX_FFI_LIBRARY NAMES ffi HINTS ${FFI_LIBRARY_DIRS} REQUIRED)
qx_host_library(FFI "${QX_FFI_LIBRARY}")

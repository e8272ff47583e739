// libpng, bound on first use: screenshots and the built-in pictures.
// A user declares the pointers in its own namespace and binds there:
//   namespace mine { QX_HOSTLIB_POINTERS(QX_PNG_FUNCTIONS) }
//   ... if (!QX_PNG_BIND()) return false;   // as a file that does not load
#pragma once
#include <png.h>

#include "qxplat/hostlib.h"

#define QX_PNG_FUNCTIONS(X) \
    X(png_create_info_struct) \
    X(png_create_write_struct) \
    X(png_destroy_write_struct) \
    X(png_image_begin_read_from_file) \
    X(png_image_begin_read_from_memory) \
    X(png_image_finish_read) \
    X(png_image_free) \
    X(png_init_io) \
    X(png_set_IHDR) \
    X(png_set_longjmp_fn) \
    X(png_write_end) \
    X(png_write_info) \
    X(png_write_row)

#define QX_PNG_BIND() \
    QX_HOSTLIB_BIND(::qxplat::hostlib::soname(::qxplat::hostlib::Library::png), QX_PNG_FUNCTIONS)

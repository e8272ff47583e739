// libffi, bound on the first typed call into an outside library. The type
// descriptions are data: their pointers are their addresses, so
// `&ffi_type_sint16` is written `ffi_type_sint16`.
// A user declares the pointers in its own namespace and binds there:
//   namespace mine { QX_HOSTLIB_POINTERS(QX_FFI_SYMBOLS) }
//   ... if (!QX_FFI_BIND()) return 166;   // as a call that cannot be made
#pragma once
#include <ffi.h>

#include "qxplat/hostlib.h"

#define QX_FFI_SYMBOLS(X) \
    X(ffi_call) \
    X(ffi_prep_cif) \
    X(ffi_type_double) \
    X(ffi_type_pointer) \
    X(ffi_type_sint16) \
    X(ffi_type_sint32) \
    X(ffi_type_uint16) \
    X(ffi_type_uint32) \
    X(ffi_type_void)

#define QX_FFI_BIND() QX_HOSTLIB_BIND(::qxplat::hostlib::soname(::qxplat::hostlib::Library::ffi), QX_FFI_SYMBOLS)

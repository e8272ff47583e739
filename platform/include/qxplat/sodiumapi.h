// libsodium, bound on first use: the password hash of data files.
// A user declares the pointers in its own namespace and binds there:
//   namespace mine { QX_HOSTLIB_POINTERS(QX_SODIUM_FUNCTIONS) }
//   ... if (!QX_SODIUM_BIND()) return 88;   // as a failed library start
#pragma once
#include <sodium.h>

#include "qxplat/hostlib.h"

#define QX_SODIUM_FUNCTIONS(X) \
    X(crypto_generichash) \
    X(crypto_pwhash) \
    X(randombytes_buf) \
    X(sodium_init) \
    X(sodium_memcmp) \
    X(sodium_memzero)

#define QX_SODIUM_BIND() \
    QX_HOSTLIB_BIND(::qxplat::hostlib::soname(::qxplat::hostlib::Library::sodium), QX_SODIUM_FUNCTIONS)

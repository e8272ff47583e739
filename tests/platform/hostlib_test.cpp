// Host libraries bound on first use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qxplat/ffiapi.h"
#include "qxplat/hostlib.h"
#include "qxplat/pngapi.h"
#include "qxplat/sodiumapi.h"

// A function no library defines; only its type is used.
extern "C" int qx_test_no_such_function(int);

namespace pngtest {
// Declares in this namespace one pointer for each name the png list gives, so
// pngtest::png_image_free is this table's own pointer, filled only by this namespace's bind.
QX_HOSTLIB_POINTERS(QX_PNG_FUNCTIONS)
bool bind() { return QX_PNG_BIND(); }
}  // namespace pngtest
namespace sodiumtest {
QX_HOSTLIB_POINTERS(QX_SODIUM_FUNCTIONS)
bool bind() { return QX_SODIUM_BIND(); }
}  // namespace sodiumtest
namespace ffitest {
QX_HOSTLIB_POINTERS(QX_FFI_SYMBOLS)
bool bind() { return QX_FFI_BIND(); }
}  // namespace ffitest
namespace missing {
// A one-entry list naming the function no library defines, so any bind over it must fail at the
// symbol lookup.
#define QX_TEST_MISSING(X) X(qx_test_no_such_function)
QX_HOSTLIB_POINTERS(QX_TEST_MISSING)
}  // namespace missing

using qxplat::hostlib::Library;

TEST(HostlibTest, EveryTableBindsInTheLibraryTheBuildFound) {
    // Every soname must look like a versioned shared-object name, starting with "lib" and holding
    // ".so.", and must open.
    for (Library lib : {Library::png, Library::freetype, Library::fontconfig, Library::sodium, Library::ffi}) {
        const std::string name = qxplat::hostlib::soname(lib);
        EXPECT_EQ(name.compare(0, 3, "lib"), 0) << name;
        EXPECT_NE(name.find(".so."), std::string::npos) << name;
        EXPECT_NE(qxplat::hostlib::open(name.c_str()), nullptr) << name;
    }
    ASSERT_TRUE(pngtest::bind());
    EXPECT_NE(pngtest::png_image_free, nullptr);
    ASSERT_TRUE(sodiumtest::bind());
    // sodium_init returns 0 on its first success and 1 when already initialised, so both pass.
    EXPECT_GE(sodiumtest::sodium_init(), 0);
    ASSERT_TRUE(ffitest::bind());
    // Data is bound by its address.
    EXPECT_EQ(ffitest::ffi_type_sint16->size, 2u);
    EXPECT_EQ(ffitest::ffi_type_double->size, 8u);
}

namespace missing {
bool bind_missing_library() { return QX_HOSTLIB_BIND("libqx-no-such-library.so.9", QX_TEST_MISSING); }
bool bind_missing_function() {
    // The png library itself opens, so this bind fails on the missing function rather than on the
    // library.
    return QX_HOSTLIB_BIND(::qxplat::hostlib::soname(::qxplat::hostlib::Library::png), QX_TEST_MISSING);
}
}  // namespace missing

TEST(HostlibTest, AMissingLibraryOrFunctionLeavesTheTableUnboundForGood) {
    EXPECT_EQ(qxplat::hostlib::open("libqx-no-such-library.so.9"), nullptr);
    EXPECT_EQ(qxplat::hostlib::open(""), nullptr);
    EXPECT_EQ(qxplat::hostlib::open(nullptr), nullptr);
    EXPECT_EQ(qxplat::hostlib::symbol(nullptr, "png_image_free"), nullptr);
    // The second pass shows that a failed bind stays failed when called again and leaves the
    // pointer null.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_FALSE(missing::bind_missing_library());
        EXPECT_FALSE(missing::bind_missing_function());
        EXPECT_EQ(missing::qx_test_no_such_function, nullptr);
    }
}

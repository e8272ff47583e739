#include <dlfcn.h>
#include <gtest/gtest.h>

#include "testsupport.h"

TEST(DelimitedFilter, LoadsByNameFromTheProgramFolder) {
    void* h = dlopen((qxtest::bin_dir() / "qxcasd30.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    auto libmain = reinterpret_cast<uint16_t (*)()>(dlsym(h, "LIBMAIN"));
    ASSERT_NE(libmain, nullptr);
    EXPECT_EQ(libmain(), 1);
    dlclose(h);
}

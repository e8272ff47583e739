/*
 * Loads modules by bare name from the program folder or by DOS or host absolute path, and resolves
 * exports by name and by ordinal. Repeated loads of one module are counted, failures return codes
 * below 32, and the program's path is reported in DOS form.
 */
#include "qxplat/module.h"

#include "qxplat/dos.h"
#include "qxplat/exec.h"
#include "testsupport.h"

using namespace qxplat;

namespace {

using IntFn = int (*)();

TEST(Module, LoadsByNameFromTheProgramFolderAndResolvesOrdinals) {
    HINSTANCE h = LoadLibrary("QXTMOD30.DLL");
    // Handles of 32 and up are modules; smaller values are error codes, such as 2 for a name that
    // finds nothing.
    ASSERT_GE(h, 32u) << module_last_error();
    auto value = reinterpret_cast<IntFn>(GetProcAddress(h, "QXTMODVALUE"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value(), 42);
    auto seven = reinterpret_cast<IntFn>(GetProcOrdinal(h, 7));
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven(), 7);
    auto nine = reinterpret_cast<IntFn>(GetProcOrdinal(h, 9));
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(nine(), 9);
    EXPECT_EQ(GetProcOrdinal(h, 8), nullptr);
    EXPECT_EQ(GetProcAddress(h, "NOSUCHENTRY"), nullptr);
    // A second load counts a use of the same module.
    HINSTANCE again = LoadLibrary("qxtmod30");
    EXPECT_EQ(again, h);
    EXPECT_EQ(FreeLibrary(again), 0);
    EXPECT_EQ(FreeLibrary(h), 0);
    // Two loads need two frees, each answering 0; one free beyond the loads answers 6.
    EXPECT_EQ(FreeLibrary(h), 6);
}

TEST(Module, AbsolutePathsOnlyAndFailuresBelow32) {
    std::string dos;
    dos_reset();
    ASSERT_EQ(dos_from_host(program_dir().c_str(), &dos), 0);
    HINSTANCE h = LoadLibrary((dos + "\\QXTMOD30.DLL").c_str());
    ASSERT_GE(h, 32u) << dos << " " << module_last_error();
    FreeLibrary(h);
    h = LoadLibrary((program_dir() + "/qxtmod30.so").c_str());
    ASSERT_GE(h, 32u);
    FreeLibrary(h);
    struct Case {
        const char* name;
        HINSTANCE want;
    } cases[] = {
        {"NOSUCH30.DLL", 2},      {"SUB\\QXTMOD30.DLL", 3}, {"C:QXTMOD30.DLL", 3}, {"", 2},
        {"/no/such/dir/x.so", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(LoadLibrary(c.name), c.want) << c.name;
}

TEST(Module, ModuleFileNameIsTheProgramInDosForm) {
    dos_reset();
    char buf[512];
    uint32_t n = GetModuleFileName(0, buf, sizeof buf);
    ASSERT_GT(n, 0u);
    EXPECT_NE(std::string(buf).find("\\TEST_PLATFORM.EXE"), std::string::npos) << buf;
    // A 4-byte buffer cannot hold the name, so the call answers 0.
    EXPECT_EQ(GetModuleFileName(0, buf, 4), 0u);
}

}  // namespace

// The filter library as the driver meets it: loaded by name, its exports,
// its registration and its error maps.
#include <gtest/gtest.h>

#include "delimited.h"
#include "filter_host.h"

namespace {

TEST(DelimitedFilter, LoadsByNameAndExportsItsEntryPoints) {
    qxtest::FilterHost host;
    // module_last_error is streamed into the failure message so a load failure says why.
    ASSERT_TRUE(host.loaded()) << qxplat::module_last_error();
    // Every entry point the driver looks up by name must resolve in the loaded library.
    for (const char* name : {"LIBMAIN", "WEP", "DCREGISTERLIBRARY", "DCGETDATAFUNCS", "DCFREEDATAFUNCS",
                             "DCSTARTWRITE", "DCINIT", "DCDEFINEFIELD", "DCPREPAREFORDATA", "DCDATAPREAMBLE",
                             "DCDATAFIELD", "DCDATAPOSTAMBLE", "DCCLEANUP"})
        EXPECT_NE(host.proc(name), nullptr) << name;
    auto libmain =
        reinterpret_cast<int16_t (*)(uintptr_t, uint16_t, uint16_t, const char*)>(host.proc("LIBMAIN"));
    auto wep = reinterpret_cast<int16_t (*)(int16_t)>(host.proc("WEP"));
    // LIBMAIN and WEP both answer 1 for these arguments.
    EXPECT_EQ(libmain(1, 0, 0, ""), 1);
    EXPECT_EQ(wep(0), 1);
    FILTERFUNCS f{};
    auto get = reinterpret_cast<DCGETDATAFUNCSPROC>(host.proc("DCGETDATAFUNCS"));
    // The table DCGETDATAFUNCS fills must hold the same addresses as the named exports, so calling
    // through the table and calling by name reach the same code.
    ASSERT_EQ(get(&f), 0);
    EXPECT_EQ(reinterpret_cast<void*>(f.init), host.proc("DCINIT"));
    EXPECT_EQ(reinterpret_cast<void*>(f.define_field), host.proc("DCDEFINEFIELD"));
    EXPECT_EQ(reinterpret_cast<void*>(f.prepare_for_data), host.proc("DCPREPAREFORDATA"));
    EXPECT_EQ(reinterpret_cast<void*>(f.data_preamble), host.proc("DCDATAPREAMBLE"));
    EXPECT_EQ(reinterpret_cast<void*>(f.data_field), host.proc("DCDATAFIELD"));
    EXPECT_EQ(reinterpret_cast<void*>(f.data_postamble), host.proc("DCDATAPOSTAMBLE"));
    EXPECT_EQ(reinterpret_cast<void*>(f.cleanup), host.proc("DCCLEANUP"));
}

TEST(DelimitedFilter, RegistersOneImportAndOneExportFormat) {
    qxtest::FilterHost host;
    ASSERT_TRUE(host.loaded());
    // register_library returns the filter's registration. It lists one import and one export
    // format, both titled "ASCII Delimited" for "*.CSV" with id 1, plus the delimited options
    // layout, the code "ASD" and no option procedures.
    FILTERREGINFO info = host.register_library();
    EXPECT_EQ(info.version, IEFILTER_VERSION);
    ASSERT_EQ(info.import_count, 1);
    ASSERT_EQ(info.export_count, 1);
    EXPECT_STREQ(info.import_titles[0], "ASCII Delimited");
    EXPECT_STREQ(info.export_titles[0], "ASCII Delimited");
    EXPECT_STREQ(info.import_patterns[0], "*.CSV");
    EXPECT_STREQ(info.export_patterns[0], "*.CSV");
    EXPECT_STREQ(info.file_type, "ASCII Files");
    EXPECT_EQ(info.import_ids[0], 1);
    EXPECT_EQ(info.export_ids[0], 1);
    EXPECT_EQ(info.options_layout, IE_LAYOUT_DELIMITED);
    EXPECT_STREQ(info.code, "ASD");
    EXPECT_EQ(info.options.after_options, nullptr);
    EXPECT_EQ(info.options.before_options, nullptr);
    EXPECT_EQ(info.options.after_on_confirm, 0);
    EXPECT_EQ(info.options.long1, 0u);
}

// DOS errors of opening the text file, reading and writing.
TEST(DelimitedFilter, ErrorMaps) {
    // Each row maps one DOS error to the code expected from read_error and from write_error. 2, 8,
    // 33, 80 and 0xFFFF map the same both ways, while 3, 4, 5, 18, 32, 1 and 39 map differently
    // when writing. 1 and 39 both give 64 when reading and 65 when writing.
    const struct {
        uint16_t dos, reading, writing;
    } rows[] = {
        {2, 15, 15},   {3, 15, 65},    {4, 68, 65},  {5, 138, 65},       {8, 88, 88}, {18, 68, 69},
        {32, 138, 65}, {33, 138, 138}, {80, 43, 43}, {0xFFFF, 153, 153}, {1, 64, 65}, {39, 64, 65},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(qx::csv::read_error(r.dos), r.reading) << r.dos;
        EXPECT_EQ(qx::csv::write_error(r.dos), r.writing) << r.dos;
    }
}

}  // namespace

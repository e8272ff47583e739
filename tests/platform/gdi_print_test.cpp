#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "qxplat/gdi.h"
#include "qxplat/profile.h"
#include "testsupport.h"

using namespace qxplat;

class GdiPrint : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        setenv("QX_WINDIR", dir().c_str(), 1);
    }
};

TEST_F(GdiPrint, TwoPagesReachAPdfWithTheirText) {
    HDC dc = CreateDC(kPdfDriver, kPdfDevice, "FILE:", nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 300);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    POINT phys, off;
    ASSERT_EQ(Escape(dc, GETPHYSPAGESIZE, 0, nullptr, &phys), 1);
    ASSERT_EQ(Escape(dc, GETPRINTINGOFFSET, 0, nullptr, &off), 1);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), phys.x - 2 * off.x);
    int q = NEWFRAME;
    EXPECT_TRUE(Escape(dc, QUERYESCSUPPORT, sizeof q, &q, nullptr));

    const char* name = "Report 1";
    ASSERT_EQ(Escape(dc, STARTDOC, int(std::strlen(name)), name, nullptr), 1);
    HFONT f = CreateFont(-50, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    SelectObject(dc, f);
    TextOut(dc, 100, 100, "First page of the report", 24);
    Rectangle(dc, 100, 200, 800, 400);
    ASSERT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 1);
    TextOut(dc, 100, 100, "Second page: caf\xE9", 17);
    ASSERT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 1);
    ASSERT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), 1);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);

    std::string file = printer_output_file(dc);
    EXPECT_EQ(std::filesystem::path(file).parent_path(), dir() / "print");
    EXPECT_EQ(std::filesystem::path(file).filename(), "Report_1.pdf");
    std::string text;
    ASSERT_EQ(qxtest::run_command("pdftotext '" + file + "' -", &text), 0);
    size_t first = text.find("First page of the report");
    size_t second = text.find("Second page: caf\xC3\xA9");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_NE(second, std::string::npos) << text;
    EXPECT_NE(text.find('\f', first), std::string::npos);  // a page break between them
    std::string info;
    qxtest::run_command("pdfinfo '" + file + "'", &info);
    size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos) << info;
    EXPECT_EQ(std::atoi(info.c_str() + at + 6), 2) << info;
    DeleteDC(dc);
}

TEST_F(GdiPrint, SettingsAndAbortedJobs) {
    DEVMODE dm{};
    EXPECT_EQ(ExtDeviceMode(0, "QXPDF.DRV", nullptr, kPdfDevice, "FILE:", nullptr, nullptr, 0), int(sizeof(DEVMODE)));
    EXPECT_EQ(ExtDeviceMode(0, "NOSUCH", &dm, "x", "LPT1:", nullptr, nullptr, DM_COPY), -1);
    DEVMODE change{};
    change.dmFields = DM_ORIENTATION | DM_COPIES;
    change.dmOrientation = DMORIENT_LANDSCAPE;
    change.dmCopies = 3;
    ASSERT_EQ(ExtDeviceMode(0, kPdfDriver, &dm, kPdfDevice, "FILE:", &change, nullptr, DM_MODIFY | DM_COPY | DM_UPDATE),
              IDOK_DEVMODE);
    EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
    DEVMODE again{};
    ExtDeviceMode(0, kPdfDriver, &again, kPdfDevice, "FILE:", nullptr, nullptr, DM_COPY);
    EXPECT_EQ(again.dmCopies, 3);  // kept in WIN.INI
    HDC dc = CreateDC(kPdfDriver, kPdfDevice, "FILE:", nullptr);
    EXPECT_GT(GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES));  // landscape

    // An abort procedure that answers false ends the job and leaves no file.
    SetAbortProc(dc, [](HDC, int) { return false; });
    DOCINFO di{sizeof(DOCINFO), "aborted", nullptr};
    ASSERT_EQ(StartDoc(dc, &di), 1);
    Rectangle(dc, 0, 0, 10, 10);
    EXPECT_EQ(EndPage(dc), SP_APPABORT);
    EXPECT_FALSE(std::filesystem::exists(dir() / "print" / "aborted.pdf"));
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    DeleteDC(dc);
}

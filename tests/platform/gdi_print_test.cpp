#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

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

// A page of text alone goes into the document without an image; a page with
// a drawing holds an image of the part of the page the drawing takes (whole
// inches), at its place, not one of the whole page.
TEST_F(GdiPrint, APageHoldsAnImageOnlyOfWhatIsDrawn) {
    HDC dc = CreateDC(kPdfDriver, kPdfDevice, "FILE:", nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFO di{sizeof(DOCINFO), "drawn", nullptr};
    ASSERT_EQ(StartDoc(dc, &di), 1);
    HFONT f = CreateFont(-50, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, 100, 100, "Only text here", 14);
    ASSERT_EQ(EndPage(dc), 1);
    TextOut(dc, 100, 100, "A box below", 11);
    Rectangle(dc, 400, 700, 800, 900);
    ASSERT_EQ(EndPage(dc), 1);
    ASSERT_EQ(EndDoc(dc), 1);
    SelectObject(dc, old);
    DeleteObject(f);
    const std::string file = printer_output_file(dc);
    DeleteDC(dc);

    std::string list;
    ASSERT_EQ(qxtest::run_command("pdfimages -list '" + file + "'", &list), 0);
    // "page num type width height ...", two heading lines first.
    std::istringstream lines(list);
    std::string line;
    std::vector<std::array<int, 3>> images;  // page, width, height
    for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {
    }
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        int page = 0, num = 0, width = 0, height = 0;
        std::string type;
        if (words >> page >> num >> type >> width >> height) images.push_back({page, width, height});
    }
    ASSERT_EQ(images.size(), 1u) << list;
    EXPECT_EQ(images[0][0], 2) << list;
    // The box takes columns 400 to 799 and rows 700 to 899 of the page's
    // 300 dpi raster: the inches 300 to 900 across and 600 to 900 down.
    EXPECT_EQ(images[0][1], 600) << list;
    EXPECT_EQ(images[0][2], 300) << list;

    // The box stands where it was drawn: at 60 dpi its left edge, 75 + 400
    // raster pixels from the paper's edge, is column 95.
    ASSERT_EQ(qxtest::run_command("pdftoppm -r 60 -f 2 -l 2 -singlefile -png '" + file + "' '" +
                                      (dir() / "page2").string() + "'",
                                  nullptr),
              0);
    Surface page;
    ASSERT_TRUE(load_png((dir() / "page2.png").string(), &page));
    auto dark = [&](int x, int y) { return (page.at(x, y) & 0xFFu) < 0xF0u; };
    const int middle = (75 + 800) / 5;  // a row inside the box
    EXPECT_TRUE(dark(95, middle));
    EXPECT_FALSE(dark(92, middle));
    EXPECT_FALSE(dark(100, middle));
}

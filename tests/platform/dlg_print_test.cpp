// The print and print set-up dialogs over the printer of the drawing layer.
#include <cstdlib>
#include <cstring>

#include "dlg_support.h"
#include "qxplat/globalmem.h"
#include "testsupport.h"

using namespace qxplat;

namespace {
// Each test runs with QX_WINDIR pointed at its own temporary folder and a freshly reset headless
// window system on a virtual clock starting at 1000. The message-box log is read once here, so a
// test counts only the boxes its own dialogs show.
class PrintDlgTest : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        qxtest::TempDirTest::SetUp();
        setenv("QX_WINDIR", dir().c_str(), 1);
        headless::reset();
        headless::use_virtual_time(1000);
        headless::message_box_log();
    }
    void TearDown() override {
        headless::reset();
        unsetenv("QX_WINDIR");
        qxtest::TempDirTest::TearDown();
    }
    uint32_t t_ = 2000;
    // Queues a key press 10 ticks after the previous input, at 2010, 2020 and so on. The next
    // dialog's modal loop then reads these keys.
    void press(unsigned vk) { headless::press_at(t_ += 10, vk); }
    // Reads a DEVNAMES-style block: it begins with 16-bit little-endian offsets from the block's
    // start. `which` 0, 1 or 2 picks the offset whose zero-terminated string is returned: driver,
    // device and output.
    static std::string names(HGLOBAL g, int which) {
        const auto* p = static_cast<const uint8_t*>(GlobalLock(g));
        uint16_t off = uint16_t(p[which * 2] | (p[which * 2 + 1] << 8));
        std::string s(reinterpret_cast<const char*>(p + off));
        GlobalUnlock(g);
        return s;
    }
    // memcpy reads the 16-bit field at any byte offset without needing an aligned pointer.
    static int16_t devmode_field(HGLOBAL g, size_t offset) {
        const auto* p = static_cast<const uint8_t*>(GlobalLock(g));
        int16_t v;
        std::memcpy(&v, p + offset, 2);
        GlobalUnlock(g);
        return v;
    }
};
// DEVMODE: name 32, four words, fields 4, then orientation, paper size ...
constexpr size_t kOrientation = 32 + 8 + 4;
// kOrientation is 32 + 8 + 4 = 44. Copies lie five 16-bit fields past it, at byte 54.
constexpr size_t kCopies = kOrientation + 10;
}  // namespace

TEST_F(PrintDlgTest, DefaultPrinterWithoutADialog) {
    PRINTDLG pd;
    // PD_RETURNDEFAULT answers with the default printer's blocks without showing a dialog, so no
    // keys are queued for this call.
    pd.Flags = PD_RETURNDEFAULT | PD_RETURNIC;
    ASSERT_TRUE(PrintDlg(&pd));
    ASSERT_NE(pd.hDevNames, nullptr);
    EXPECT_EQ(names(pd.hDevNames, 0), "QXPDF");
    EXPECT_EQ(names(pd.hDevNames, 1), "Quaxel PDF");
    EXPECT_EQ(names(pd.hDevNames, 2), "FILE:");
    // 1 is the portrait setting; one arrow key in set-up turns it to 2.
    EXPECT_EQ(devmode_field(pd.hDevMode, kOrientation), 1);
    EXPECT_NE(pd.hDC, 0u);
    GlobalFree(pd.hDevMode);
    GlobalFree(pd.hDevNames);
    // A structure size of 4 is refused before any dialog, and the reason is kept for
    // CommDlgExtendedError.
    PRINTDLG bad;
    bad.lStructSize = 4;
    EXPECT_FALSE(PrintDlg(&bad));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

TEST_F(PrintDlgTest, SetupChangesTheOrientation) {
    PRINTDLG pd;
    pd.Flags = PD_PRINTSETUP;
    // The focus starts on Portrait: the arrow moves to Landscape.
    press(VK_DOWN);
    // The keys are queued before PrintDlg is called, and its modal loop consumes them in order.
    press(VK_RETURN);
    ASSERT_TRUE(PrintDlg(&pd));
    EXPECT_EQ(devmode_field(pd.hDevMode, kOrientation), 2);
    // Cancel leaves the caller's blocks as they were.
    press(VK_ESCAPE);
    HGLOBAL dm = pd.hDevMode;
    EXPECT_FALSE(PrintDlg(&pd));
    EXPECT_EQ(pd.hDevMode, dm);
    // An extended error of 0 marks a plain cancel rather than a failure.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    GlobalFree(pd.hDevMode);
    GlobalFree(pd.hDevNames);
}

TEST_F(PrintDlgTest, PrintTakesRangeAndCopies) {
    PRINTDLG pd;
    pd.Flags = PD_PAGENUMS | PD_RETURNDC | PD_NOSELECTION;
    pd.nFromPage = 2;
    pd.nToPage = 5;
    pd.nMinPage = 1;
    pd.nMaxPage = 9;
    pd.nCopies = 3;
    press(VK_RETURN);
    ASSERT_TRUE(PrintDlg(&pd));
    EXPECT_EQ(pd.Flags & PD_PAGENUMS, PD_PAGENUMS);
    EXPECT_EQ(pd.nFromPage, 2);
    EXPECT_EQ(pd.nToPage, 5);
    EXPECT_EQ(pd.nCopies, 3);
    // The three copies are also written into the device mode block, at byte kCopies.
    EXPECT_EQ(devmode_field(pd.hDevMode, kCopies), 3);
    EXPECT_NE(pd.hDC, 0u);
    // A range beyond the pages is refused with a message; Escape then cancels.
    pd.nToPage = 12;
    // nToPage 12 is above nMaxPage 9, so Return raises one message box and leaves the dialog open.
    // The queued Escape then closes it.
    press(VK_RETURN);
    press(VK_ESCAPE);
    EXPECT_FALSE(PrintDlg(&pd));
    EXPECT_EQ(headless::message_box_log().size(), 1u);
    GlobalFree(pd.hDevMode);
    GlobalFree(pd.hDevNames);
}

// Paste Special on a data window without an object field: the clipboard's
// text becomes a plain Paste; its DDE link becomes the calculation of a
// field the user names.
#include <cstring>

#include "editors/editors.h"
#include "formview_support.h"
#include "qxplat/globalmem.h"
#include "qxplat/headless.h"
#include "qxplat/user.h"

using namespace qxplat;
using namespace fvtest;

extern "C" uint16_t OLEMENUCOMMAND(uint16_t id);

namespace {

class PasteSpecial : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        headless::use_virtual_time(100000);
        make("PS", "NAME;TXT;20;0;0\r\nAMOUNT;NUM;999;1;0\r\n");
        ASSERT_EQ(open("PS").code, 0);
        add(current(), {{"NAME", "Ann"}, {"AMOUNT", "5"}});
    }
    void clipboard(UINT format, const std::string& bytes) {
        ASSERT_TRUE(OpenClipboard(HWNDFRAME));
        EmptyClipboard();
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
        GlobalUnlock(h);
        SetClipboardData(format, h);
        CloseClipboard();
    }
    void type(const std::string& keys) {
        for (char c : keys) headless::char_at(t_ += 10, uint8_t(c));
    }
    void press(unsigned vk) { headless::press_at(t_ += 10, vk); }
    uint32_t t_ = 100000;
};

TEST_F(PasteSpecial, TextBecomesAPlainPaste) {
    clipboard(CF_TEXT, std::string("hello") + '\0');
    press(VK_RETURN);
    Caught c = caught([] { OLEMENUCOMMAND(5046); });
    ASSERT_EQ(c.code, 0) << c.text;
    MSG m{};
    ASSERT_TRUE(PeekMessage(&m, HWNDFRAME, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(m.wParam, 5045u);
}

TEST_F(PasteSpecial, ALinkBecomesTheCalculationOfTheNamedField) {
    const UINT link = RegisterClipboardFormat("Link");
    clipboard(link, std::string("Sheet\0C:\\BUDGET.XLS\0R1C1\0\0", 26));
    // The dialog offers "Link": Enter; then the field's name.
    press(VK_RETURN);
    type("AMOUNT");
    press(VK_RETURN);
    Caught c = caught([] { OLEMENUCOMMAND(5046); });
    ASSERT_EQ(c.code, 0) << c.text;
    FIELDREC* amount = field(current(), "AMOUNT");
    ASSERT_NE(amount, nullptr);
    ASSERT_NE(amount->texts[0], nullptr);
    EXPECT_NE(std::string(amount->texts[0]).find("DDE$(\"Sheet\""), std::string::npos) << amount->texts[0];
    // An unknown field's name is refused with 16.
    clipboard(link, std::string("Sheet\0C:\\BUDGET.XLS\0R1C1\0\0", 26));
    press(VK_RETURN);
    type("NOSUCH");
    press(VK_RETURN);
    c = caught([] { OLEMENUCOMMAND(5046); });
    EXPECT_EQ(c.code, 16);
}

}  // namespace

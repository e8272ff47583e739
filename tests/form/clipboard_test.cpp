// The form clipboard: copying and pasting selections, text as labels, and
// the private block's checks.
#include <gtest/gtest.h>

#include "form_host.h"
#include "qx/image.h"
#include "qxplat/globalmem.h"
#include "qxplat/headless.h"
#include "qxplat/user.h"

using namespace formtest;
using namespace qxplat;

namespace {

// The window exists only to own the clipboard, so default handling of every message is enough.
LRESULT plain_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

// Allocates a moveable block holding s and its terminating NUL; the caller hands it to
// SetClipboardData.
HGLOBAL block_of(const std::string& s) {
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, s.size() + 1);
    std::memcpy(GlobalLock(g), s.c_str(), s.size() + 1);
    GlobalUnlock(g);
    return g;
}

// Leaves exactly one format on the clipboard. ASSERT_TRUE in a void helper returns only from the
// helper, so the calling test keeps running after a failed open.
void put_clipboard(UINT format, HGLOBAL data) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(format, data);
    CloseClipboard();
}

std::string clipboard_text() {
    OpenClipboard(nullptr);
    auto h = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT));
    // A clipboard without CF_TEXT reads as an empty string.
    std::string s = h ? static_cast<const char*>(GlobalLock(h)) : "";
    if (h) GlobalUnlock(h);
    CloseClipboard();
    return s;
}

class Clip : public FormTest {
protected:
    void SetUp() override {
        // The headless platform is reset before the form is built, so clipboard and window state
        // start empty in each test.
        headless::reset();
        FormTest::SetUp();
        WNDCLASS wc;
        wc.lpfnWndProc = plain_proc;
        wc.lpszClassName = "QXFormClipTest";
        RegisterClass(&wc);
        owner = CreateWindow("QXFormClipTest", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, 0, nullptr);
        ASSERT_NE(owner, nullptr);
        SETFORMUNITS(ctx, 1);
        // other is a second page of the same form and serves as the paste target.
        ASSERT_EQ(CREATEPAGE(ctx, form, page, 0, 0, &other, nullptr), 0);
    }
    void TearDown() override {
        // The form goes down before the clipboard's owner window.
        FormTest::TearDown();
        DestroyWindow(owner);
    }
    HWND owner = nullptr;
    PAGERECORD* other = nullptr;
};

TEST_F(Clip, CopiedSelectionArrivesAtTheTopLeftSelected) {
    add_data(100, 100, 500, 200, nullptr, 1);
    add_data(100, 400, 500, 200, nullptr, 2);
    // The selection's top-left corner is (3000, 2000), taken from the rectangle, since the data
    // object and the label lie right of and below it.
    FORMOBJECT* box = add(FT_RECTANGLE, 3000, 2000, 1000, 500);
    DATAOBJECT* d = add_data(3500, 2600, 500, 200, "Total", 3);
    FORMOBJECT* label = add(FT_LABEL, 3000, 3000, 800, 200, "Caption");
    select_only({box, d, label});
    ASSERT_EQ(FORMCOPY(ctx, page, owner), 0);
    EXPECT_EQ(CANFORMPASTE(owner), 0);
    SETUNDOCOUNT(form, 5);
    // The paste moves that corner to (0, 0): the rectangle spans 0..999, and the data object, 500
    // right of the corner, lands at 500.
    ASSERT_EQ(FORMPASTE(ctx, other, owner), 0);
    std::vector<FORMOBJECT*> pasted = objects(other);
    ASSERT_EQ(pasted.size(), 3u);
    EXPECT_EQ(pasted[0]->rect.left, 0);
    EXPECT_EQ(pasted[0]->rect.top, 0);
    EXPECT_EQ(pasted[0]->rect.right, 999);
    EXPECT_EQ(pasted[1]->rect.left, 500);  // half an inch in, through 96 ppi pixels
    // 1000 is what GETOBJSELECT reports for a selected object, and every pasted object arrives
    // selected.
    EXPECT_EQ(GETOBJSELECT(pasted[0]), 1000);
    EXPECT_EQ(GETOBJSELECT(pasted[2]), 1000);
    // The pasted data object gets number 4, the next after the three already in the form, instead
    // of keeping its 3.
    EXPECT_EQ(static_cast<DATAOBJECT*>(pasted[1])->data_number, 4);
    EXPECT_STREQ(GETOBJECTTEXT(pasted[2]), "Caption");
    // One undo takes the whole paste back.
    EXPECT_EQ(DOFORMUNDO(ctx, other), 0);
    EXPECT_EQ(GETOBJECTCOUNT(other), 0);
}

TEST_F(Clip, SelectionWiderThanThePageIsRefused) {
    // The copy itself is allowed; only a paste onto a page narrower than the selection's 7000
    // units is refused.
    FORMOBJECT* wide = add(FT_RECTANGLE, 0, 0, 7000, 100);
    select_only({wide});
    ASSERT_EQ(FORMCOPY(ctx, page, owner), 0);
    SETPAGESIZE(ctx, other, 3000, 3000);
    // 247 refuses the paste and adds nothing to the page.
    EXPECT_EQ(FORMPASTE(ctx, other, owner), 247);
    EXPECT_EQ(GETOBJECTCOUNT(other), 0);
}

TEST_F(Clip, CopyWithoutSelectionOrThatFailsKeepsTheClipboard) {
    put_clipboard(CF_TEXT, block_of("earlier"));
    // With nothing selected, FORMCOPY answers 88 and leaves the earlier clipboard text.
    EXPECT_EQ(FORMCOPY(ctx, page, owner), 88);
    EXPECT_EQ(clipboard_text(), "earlier");
    FORMOBJECT* r = add(FT_RECTANGLE, 0, 0, 100, 100);
    select_only({r});
    // Unary + turns the captureless lambda into a plain function pointer so it can be cast to
    // FORMPROC.
    auto failing = [](FORMSTREAMPROC, void*, FORMHEAD*, uint16_t, uint32_t) -> int16_t { return 65; };
    SETFORMCALLBACK(ctx, reinterpret_cast<FORMPROC>(+failing), 4);
    // A callback in slot 4 that returns 65 makes the copy fail with that code, again without
    // touching the clipboard.
    EXPECT_EQ(FORMCOPY(ctx, page, owner), 65);
    EXPECT_EQ(clipboard_text(), "earlier");
    SETFORMCALLBACK(ctx, nullptr, 4);
    // Once the callback is removed, a cut copies the selection and then removes it from the page.
    EXPECT_EQ(FORMCUT(ctx, page, owner), 0);
    EXPECT_EQ(GETOBJECTCOUNT(page), 0);
}

TEST_F(Clip, TextBecomesALabelOfAtMost4000Characters) {
    std::string big(5000, 'x');
    // The tab at index 10 is expanded to eight blanks, and the label is still cut to 4000
    // characters in total.
    big[10] = '\t';
    put_clipboard(CF_TEXT, block_of(big));
    ASSERT_EQ(FORMPASTE(ctx, other, owner), 0);
    std::vector<FORMOBJECT*> pasted = objects(other);
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(GETOBJECTTYPE(pasted[0]), FT_LABEL);
    EXPECT_EQ(strlen(GETOBJECTTEXT(pasted[0])), 4000u);
    EXPECT_EQ(std::string(GETOBJECTTEXT(pasted[0]) + 10, 8), std::string(8, ' '));
    EXPECT_EQ(GETOBJSELECT(pasted[0]), 1000);
    put_clipboard(CF_OEMTEXT, block_of("oem"));
    // CF_OEMTEXT alone is also accepted as pasteable text.
    EXPECT_EQ(CANFORMPASTE(owner), 0);
    put_clipboard(CF_SYLK, block_of("sylk"));
    // With only CF_SYLK present, CANFORMPASTE answers 1001 and FORMPASTE answers 246; a null owner
    // window gives 41.
    EXPECT_EQ(CANFORMPASTE(owner), 1001);
    EXPECT_EQ(FORMPASTE(ctx, other, owner), 246);
    EXPECT_EQ(FORMPASTE(ctx, other, nullptr), 41);
}

TEST_F(Clip, PrivateBlockCountIsChecked) {
    UINT format = RegisterClipboardFormat("qxform30");
    // The private format's block starts with a 32-bit count. In a 16-byte block, counts of 2 and
    // 400 are both refused with 67.
    for (uint32_t count : {2u, 400u}) {
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 16);
        auto* p = static_cast<uint8_t*>(GlobalLock(g));
        std::memset(p, 0, 16);
        std::memcpy(p, &count, 4);
        GlobalUnlock(g);
        put_clipboard(format, g);
        EXPECT_EQ(FORMPASTE(ctx, other, owner), 67);
    }
    // This block's count, 12, matches its size, and "FEDF" follows the count.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 12);
    auto* p = static_cast<uint8_t*>(GlobalLock(g));
    uint32_t count = 12;
    std::memcpy(p, &count, 4);
    std::memcpy(p + 4, "FEDF", 4);
    GlobalUnlock(g);
    put_clipboard(format, g);
    EXPECT_EQ(FORMPASTE(ctx, other, owner), 67);  // older streams are not taken from the clipboard
}

}  // namespace

namespace {

class ClipPicture : public Clip {
protected:
    // Image types must be registered before a bitmap or metafile can become an image object.
    void SetUp() override {
        Clip::SetUp();
        ASSERT_EQ(REGISTERIMAGETYPES(), 0);
    }
    IMAGEOBJECT* pasted() {
        // Walks other's object list and casts each node to FORMHEAD, so each node must begin its
        // object's header. It returns the first image found, or null if there is none.
        for (LISTNODE* n = other->objects.first; n; n = n->next) {
            auto* h = reinterpret_cast<FORMHEAD*>(n);
            if (h->type == FT_IMAGE) return static_cast<IMAGEOBJECT*>(h);
        }
        return nullptr;
    }
};

TEST_F(ClipPicture, ABitmapBecomesAPastedImage) {
    HDC screen = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    // A 40 by 30 bitmap compatible with the display is what a picture copy from the screen would
    // supply.
    HBITMAP bm = CreateCompatibleBitmap(screen, 40, 30);
    DeleteDC(screen);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_BITMAP, bm);
    CloseClipboard();
    EXPECT_EQ(CANFORMPASTE(owner), 0);
    ASSERT_EQ(FORMPASTE(ctx, other, owner), 0);
    IMAGEOBJECT* img = pasted();
    ASSERT_NE(img, nullptr);
    EXPECT_STREQ(img->file, "PASTED");
    EXPECT_NE(img->image, 0);
    EXPECT_EQ(img->rect.left, 0);
    // With one unit per pixel, 40 pixels span 0..39 and 30 span 0..29.
    EXPECT_EQ(img->rect.right, 39);  // 40 pixels taken as units
    EXPECT_EQ(img->rect.bottom, 29);
    EXPECT_EQ(img->pic_width, 40);
    EXPECT_EQ(img->bits, 24);
    EXPECT_TRUE(img->flags1 & FH1_SELECTED);
    // The paste selects the image and marks the form modified.
    EXPECT_TRUE(form->flags & FF_MODIFIED);
}

TEST_F(ClipPicture, AMetafilePictureBecomesAPastedImage) {
    HDC rec = CreateMetaFile(nullptr);
    Rectangle(rec, 0, 0, 50, 50);
    HMETAFILE mf = CloseMetaFile(rec);
    // The METAFILEPICT fields in order are the mapping mode, the x and y extents (1000 each) and
    // the recorded metafile.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    auto* pict = static_cast<METAFILEPICT*>(GlobalLock(g));
    *pict = {8, 1000, 1000, mf};
    GlobalUnlock(g);
    put_clipboard(CF_METAFILEPICT, g);
    ASSERT_EQ(FORMPASTE(ctx, other, owner), 0);
    IMAGEOBJECT* img = pasted();
    ASSERT_NE(img, nullptr);
    // A metafile image has is_bitmap 0 and no bit depth.
    EXPECT_EQ(img->is_bitmap, 0);
    EXPECT_EQ(img->bits, 0);
    EXPECT_EQ(img->rect.right, 1999);  // two inches
    EXPECT_NE(img->image, 0);
}

}  // namespace

/*
 * Checks that a drawing recorded into a metafile and played back matches the same drawing done
 * straight onto a canvas, pixel for pixel. It also checks that the metafile's bytes survive a trip
 * out through GetMetaFileBits and back in through SetMetaFileBits. draw() runs twice, once per
 * target device context, with the same lazily built 8x8 picture as its blit source. A second test
 * feeds cut and damaged bytes to SetMetaFileBits and tests the XOR checksum of a placeable header.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qxplat/gdi.h"
#include "gdi_canvas.h"
#include "testsupport.h"

using namespace qxplat;
using qxtest::Canvas;

namespace {

// A drawing that uses every kind of record the readers meet.
void draw(HDC dc, HDC picture) {
    // SaveDC here and RestoreDC(dc, -1) at the end put mapping mode, origin, clip and colours
    // back, so both targets finish in the same state.
    SaveDC(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExt(dc, 200, 100);
    SetViewportExt(dc, 200, 100);
    SetWindowOrg(dc, -5, -5);
    HPEN pen = CreatePen(PS_DASH, 1, RGB(200, 0, 0));
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 0, 200));
    HFONT font = CreateFont(-12, 0, 0, 0, FW_BOLD, 0, 1, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, hatch), of = SelectObject(dc, font);
    SetBkColor(dc, RGB(255, 255, 0));
    Rectangle(dc, 0, 0, 40, 30);
    Ellipse(dc, 45, 0, 85, 30);
    RoundRect(dc, 90, 0, 130, 30, 12, 10);
    Pie(dc, 135, 0, 175, 30, 175, 15, 155, 0);
    Chord(dc, 0, 35, 40, 65, 40, 50, 0, 50);
    Arc(dc, 45, 35, 85, 65, 85, 50, 45, 50);
    POINT tri[3] = {{90, 65}, {110, 35}, {130, 65}};
    Polygon(dc, tri, 3);
    POINT zig[4] = {{135, 35}, {145, 65}, {155, 35}, {165, 65}};
    Polyline(dc, zig, 4);
    MoveTo(dc, 0, 70);
    LineTo(dc, 60, 90);
    SetPixel(dc, 70, 80, RGB(0, 160, 0));
    SetTextColor(dc, RGB(0, 0, 128));
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, 75, 70, "Quaxel", 6);
    RECT box{130, 70, 190, 90};
    ExtTextOut(dc, 132, 72, ETO_OPAQUE | ETO_CLIPPED, &box, "clipped text", 12, nullptr);
    SetROP2(dc, R2_XORPEN);
    MoveTo(dc, 0, 0);
    LineTo(dc, 190, 95);
    IntersectClipRect(dc, 0, 0, 100, 100);
    PatBlt(dc, 20, 92, 150, 4, PATINVERT);
    StretchBlt(dc, 180, 0, 16, 16, picture, 0, 0, 8, 8, SRCCOPY);
    DibInfo info;
    // A 2x2 24-bit bottom-up DIB: each row is 6 bytes of colour padded to 8, hence 16 bytes of
    // bits.
    info.header = {40, 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const uint8_t bits[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0};
    StretchDIBits(dc, 180, 40, 8, 8, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY);
    // The first selections go back before the deletions, so no created object is still selected
    // when it is deleted.
    SelectObject(dc, op);
    SelectObject(dc, ob);
    SelectObject(dc, of);
    DeleteObject(pen);
    DeleteObject(hatch);
    DeleteObject(font);
    RestoreDC(dc, -1);
}

// The source is built once and kept for the whole test run. x * 30 and y * 30 reach at most 210,
// so every channel fits in a byte.
Canvas& picture() {
    static Canvas p(8, 8);
    static bool drawn = false;
    if (!drawn) {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) SetPixel(p.dc, x, y, RGB(x * 30, y * 30, 128));
        drawn = true;
    }
    return p;
}

}  // namespace

TEST(GdiMetafile, PlayedBackEqualsTheDrawingDoneDirectly) {
    Canvas direct(200, 100), played(200, 100);
    draw(direct.dc, picture().dc);
    // Counted after the direct drawing, so the check below measures only what recording and
    // playing add.
    size_t objects_before = gdi_object_count();
    HDC mdc = CreateMetaFile(nullptr);
    ASSERT_NE(mdc, nullptr);
    draw(mdc, picture().dc);
    HMETAFILE mf = CloseMetaFile(mdc);
    ASSERT_NE(mf, nullptr);
    EXPECT_TRUE(PlayMetaFile(played.dc, mf));
    EXPECT_EQ(gdi_object_count(), objects_before);  // playing leaves no object behind
    size_t diff = 0, ink = 0;
    for (size_t i = 0; i < direct.px().px.size(); ++i) {
        diff += direct.px().px[i] != played.px().px[i];
        ink += direct.px().px[i] != RGB(255, 255, 255);
    }
    EXPECT_EQ(diff, 0u);
    EXPECT_GT(ink, 3000u);  // the drawing is really there

    // The bytes round-trip and give the same picture.
    uint32_t n = GetMetaFileBits(mf, 0, nullptr);
    // The first call, with no buffer, returns the size; the second must fill exactly that many
    // bytes.
    std::vector<uint8_t> bytes(n);
    ASSERT_EQ(GetMetaFileBits(mf, n, bytes.data()), n);
    EXPECT_EQ(bytes[0], 1);   // memory metafile
    EXPECT_EQ(bytes[2], 9);   // header words
    EXPECT_EQ(bytes[5], 3);   // version 0x300
    HMETAFILE copy = SetMetaFileBits(n, bytes.data());
    ASSERT_NE(copy, nullptr);
    Canvas again(200, 100);
    PlayMetaFile(again.dc, copy);
    EXPECT_EQ(again.px().px, direct.px().px);

    // Every record reaches an enumeration callback, the closing one aside.
    int count = 0;
    // Returning 0 ends the enumeration, which happens at the record whose function is 0, after
    // that record has been counted.
    EnumMetaFile(again.dc, copy, [](HDC, HANDLETABLE*, METARECORD* r, int, void* data) {
        ++*static_cast<int*>(data);
        return int(r->rdFunction != 0);
    }, &count);
    EXPECT_GT(count, 30);
    DeleteMetaFile(mf);
    DeleteMetaFile(copy);
}

TEST(GdiMetafile, MalformedBytesAreRefusedAndPlaceableHeadersChecked) {
    HDC mdc = CreateMetaFile(nullptr);
    Rectangle(mdc, 0, 0, 10, 10);
    HMETAFILE mf = CloseMetaFile(mdc);
    std::vector<uint8_t> bytes(GetMetaFileBits(mf, 0, nullptr));
    GetMetaFileBits(mf, uint32_t(bytes.size()), bytes.data());
    DeleteMetaFile(mf);
    // Dropping the last two bytes leaves the closing record incomplete.
    EXPECT_EQ(SetMetaFileBits(uint32_t(bytes.size() - 2), bytes.data()), nullptr);  // no closing record
    std::vector<uint8_t> bad = bytes;
    // The nine-word header fills bytes 0 to 17, so bytes 18 and 19 are the low half of the first
    // record's size.
    bad[18] = 0xFF;  // the first record claims more words than there are
    bad[19] = 0xFF;
    EXPECT_EQ(SetMetaFileBits(uint32_t(bad.size()), bad.data()), nullptr);
    bad = bytes;
    bad[2] = 8;  // header size
    EXPECT_EQ(SetMetaFileBits(uint32_t(bad.size()), bad.data()), nullptr);
    EXPECT_NE(SetMetaFileBits(uint32_t(bytes.size()), bytes.data()), nullptr);

    // Bytes 10 to 15 hold right, bottom and inch as little-endian 16-bit values: 100, 50 and
    // 0x03E8 (1000). Bytes 20 and 21 are filled in below.
    uint8_t ph[22] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 100, 0, 50, 0, 0xE8, 0x03};
    uint16_t x = 0;
    // The checksum is the XOR of the ten little-endian 16-bit words in bytes 0 to 19.
    for (int i = 0; i < 10; ++i) x ^= uint16_t(ph[i * 2] | (ph[i * 2 + 1] << 8));
    ph[20] = uint8_t(x);
    ph[21] = uint8_t(x >> 8);
    PLACEABLEHEADER hdr;
    ASSERT_TRUE(parse_placeable_header(ph, sizeof ph, &hdr));
    EXPECT_EQ(hdr.right, 100);
    EXPECT_EQ(hdr.bottom, 50);
    EXPECT_EQ(hdr.inch, 1000);
    // One flipped bit makes the stored checksum disagree with the words.
    ph[20] ^= 1;
    EXPECT_FALSE(parse_placeable_header(ph, sizeof ph, &hdr));
}

// Printer settings for the print dialogs through the printer-driver interface.
#include "printdev.h"

#include <cstring>

#include "qxplat/gdi.h"

namespace qxplat::prn {

namespace {
struct Paper {
    int number;
    const char* name;
};
// The order here is the order of the entries in the setup dialog's paper list, and a selected
// index maps back to a paper number through this table.
const Paper kPapers[] = {{DMPAPER_LETTER, "Letter 8 1/2 x 11 in"}, {DMPAPER_LEGAL, "Legal 8 1/2 x 14 in"},
                         {DMPAPER_EXECUTIVE, "Executive 7 1/4 x 10 1/2 in"}, {DMPAPER_A3, "A3 297 x 420 mm"},
                         {DMPAPER_A4, "A4 210 x 297 mm"}, {DMPAPER_A5, "A5 148 x 210 mm"},
                         {DMPAPER_B5, "B5 182 x 257 mm"}};
}  // namespace

std::size_t devmode_size() { return sizeof(DEVMODE); }

bool read(const void* devmode, std::size_t len, Settings* out) {
    DEVMODE dm{};
    // Starts from the driver's own default settings copied into dm; if the driver fails, the read
    // fails.
    if (ExtDeviceMode(0, kPdfDriver, &dm, kPdfDevice, "FILE:", nullptr, nullptr, DM_COPY) != IDOK_DEVMODE) return false;
    if (devmode) {
        // Rejects a record shorter than DEVMODE before copying it whole into a local record.
        if (len < sizeof(DEVMODE)) return false;
        DEVMODE in;
        std::memcpy(&in, devmode, sizeof in);
        // The record must name kPdfDevice within the fixed-size name field.
        if (std::strncmp(in.dmDeviceName, kPdfDevice, sizeof in.dmDeviceName) != 0) return false;
        // DM_MODIFY merges the caller's fields over the defaults already in dm.
        if (ExtDeviceMode(0, kPdfDriver, &dm, kPdfDevice, "FILE:", &in, nullptr, DM_COPY | DM_MODIFY) != IDOK_DEVMODE)
            return false;
    }
    // Landscape maps to 2 and every other orientation to 1; a copy count of zero or below becomes
    // 1.
    out->orientation = dm.dmOrientation == DMORIENT_LANDSCAPE ? 2 : 1;
    out->paper = dm.dmPaperSize;
    out->copies = dm.dmCopies > 0 ? dm.dmCopies : 1;
    return true;
}

void write(const Settings& s, void* out) {
    DEVMODE dm{};
    // The driver's result is not checked, so dm stays zeroed apart from the three fields set below
    // if the driver fails.
    ExtDeviceMode(0, kPdfDriver, &dm, kPdfDevice, "FILE:", nullptr, nullptr, DM_COPY);
    dm.dmOrientation = int16_t(s.orientation);
    dm.dmPaperSize = int16_t(s.paper);
    dm.dmCopies = int16_t(s.copies);
    // Marks the three fields as set so the driver applies them.
    dm.dmFields |= DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
    // Writes sizeof(DEVMODE) bytes, so out must hold devmode_size() bytes.
    std::memcpy(out, &dm, sizeof dm);
}

uintptr_t create_dc(const void* devmode, bool info) {
    // info selects an information context, which can be queried but not drawn on, instead of a
    // device context.
    HDC dc = info ? CreateIC(kPdfDriver, kPdfDevice, "FILE:", devmode) : CreateDC(kPdfDriver, kPdfDevice, "FILE:", devmode);
    return reinterpret_cast<uintptr_t>(dc);
}

std::string device() { return kPdfDevice; }
std::string driver() { return kPdfDriver; }
std::string port() { return "FILE:"; }
int paper_count() { return int(sizeof kPapers / sizeof kPapers[0]); }
int paper_number(int i) { return kPapers[i].number; }
const char* paper_name(int i) { return kPapers[i].name; }

}  // namespace qxplat::prn

// System information, file operations, the application icon and the tool
// tips.
#include "shell/sysinfo.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qx/appstate.h"
#include "qx/iconbar.h"
#include "qx/lock.h"
#include "qx/msgnum.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qx/util_buffile.h"
#include "qx/util_dos.h"
#include "qx/util_heap.h"
#include "qxplat/dos.h"
#include "qxplat/gdi.h"
#include "qxplat/kernel.h"
#include "shell/keys.h"
#include "shell/layout.h"
#include "shell/msgbox.h"
#include "shell/ports.h"
#include "shell/prefs.h"
#include "shell/utilhooks.h"
#include "shell/windows.h"

using namespace qxplat;

extern "C" {
// The tool-tip window that SHOWTOOLTIPS creates and destroys; reset_sysinfo sets it back to null
// without destroying the window.
HWND HWNDTIPS = nullptr;
// When nonzero, DOFILEOPERATION passes 0 instead of 1 as the last argument of the copy hook.
uint16_t NOASKCOPY = 0;
}

namespace qx::shell {

namespace {

// The icon read from a file by SETAPPICON and now on the frame's class. It is destroyed when
// another icon replaces it or on reset; icons loaded from resources are never kept here.
HICON g_file_icon = nullptr;
// Cleared at the start of every SETAPPICON call and set again only when a file icon is installed.
std::string g_icon_file;

// Little-endian read: bytes 0x34, 0x12 give 0x1234.
uint16_t rd16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t rd32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Only ASCII a to z change; every other byte passes through as it is.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// The target name of a file under a pattern: literal characters are taken,
// "?" takes the name's character at that place (until its "."), "*" the
// rest of the name up to its ".", "." moves past the name's "."; a "." left
// at the end is dropped.
std::string apply_pattern(const std::string& pattern, const std::string& name) {
    std::string out;
    // The position in the name. A literal also advances it by one, so a later "?" takes the
    // character after the one the literal replaced.
    size_t at = 0;
    const size_t n = name.size();
    for (char p : pattern) {
        if (p == '?') {
            if (at < n && name[at] != '.') out += name[at++];
        } else if (p == '*') {
            while (at < n && name[at] != '.') out += name[at++];
        } else if (p == '.') {
            out += '.';
            size_t dot = name.find('.', at);
            // With no later "." in the name, the position jumps to the end, so any following "?"
            // or "*" takes nothing.
            at = dot == std::string::npos ? n : dot + 1;
        } else {
            out += p;
            if (at < n) ++at;
        }
    }
    // Pattern "*.*" on "README": "*" takes README, "." adds a dot and finds none, the second "*"
    // takes nothing, and the trailing dot is dropped to give "README". Pattern "*.BAK" on
    // "REPORT.TXT" gives "REPORT.BAK".
    if (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

// The host file a DOS path names: device and inode; false when it is none.
bool identity(const std::string& dos_path, dev_t* dev, ino_t* ino) {
    std::string host;
    // A nonzero result of the conversion counts as failure, as does a host file that cannot be
    // stat-ed.
    if (dos_to_host(dos_path.c_str(), &host)) return false;
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) return false;
    *dev = st.st_dev;
    *ino = st.st_ino;
    return true;
}

// The same file: the full paths are equal, or both name one host file.
bool same_file(const std::string& a, const std::string& b) {
    char fa[80] = {}, fb[80] = {};
    // Both buffers are zeroed and take at most 79 characters, so they stay terminated before
    // PATHMAKEFULL works on them.
    std::strncpy(fa, a.c_str(), 79);
    std::strncpy(fb, b.c_str(), 79);
    PATHMAKEFULL(fa, 1);
    PATHMAKEFULL(fb, 1);
    // Equal full paths settle it without asking the host file system.
    if (std::strcmp(fa, fb) == 0) return true;
    dev_t da = 0, db = 0;
    ino_t ia = 0, ib = 0;
    // Otherwise both paths, as given, must resolve to existing host files with the same device and
    // inode.
    return identity(a, &da, &ia) && identity(b, &db, &ib) && da == db && ia == ib;
}

void set_frame_icon(HICON icon) {
    // Without a frame or an icon nothing changes.
    if (!HWNDFRAME || !icon) return;
    SetClassLongPtr(HWNDFRAME, GCL_HICON, reinterpret_cast<uintptr_t>(icon));
    // A minimized frame is hidden and shown minimized again so that the new icon is displayed; it
    // is activated only if it was the active window before.
    if (IsIconic(HWNDFRAME)) {
        const bool active = GetActiveWindow() == HWNDFRAME;
        ShowWindow(HWNDFRAME, SW_HIDE);
        ShowWindow(HWNDFRAME, active ? SW_SHOWMINIMIZED : SW_SHOWMINNOACTIVE);
    }
}

// Reads an icon file; 0 and the icon, else the message of the failure.
uint16_t read_icon(const char* file, HICON* out) {
    *out = nullptr;
    // A null or empty name is reported like a missing file.
    if (!file || !*file) return msg::kCantFindThisFile;
    std::string path = file;
    BUFFILE* f = nullptr;
    if (BUFOPEN(path.data(), 0x40, 1024, MAINHEAP, &f) || !f) return msg::kCantFindThisFile;
    // Closes the buffered file on every return below.
    struct Close {
        BUFFILE* f;
        ~Close() { BUFCLOSE(f); }
    } closer{f};
    uint32_t file_size = 0;
    // Seeking to the end (origin 2) yields the size; the second seek returns to the start.
    if (BUFSEEK(f, 0, 2, &file_size) || BUFSEEK(f, 0, 0, nullptr)) return msg::kProblemReadingFile;
    uint8_t head[70] = {};
    // At most 70 bytes: the 6-byte header and four 16-byte directory entries.
    const uint16_t got = uint16_t(std::min<uint32_t>(file_size, sizeof head));
    // Fewer than 22 bytes cannot hold the header and one entry; a file under 6 bytes gets one
    // message number and a longer one gets the other.
    if (got < 6 + 16) return file_size < 6 ? 64 : 67;
    if (BUFREAD(f, head, got)) return msg::kProblemReadingFile;
    // The first word must be 0 and the second 1.
    if (rd16(head) != 0 || rd16(head + 2) != 1) return msg::kFileDataInWrongFormat;
    // Only the directory entries that were read count, each bounded by the
    // file.
    const uint16_t count = std::min<uint16_t>(rd16(head + 4), uint16_t((got - 6) / 16));
    // A header claiming 10 entries when 70 bytes were read counts (70 - 6) / 16 = 4.
    if (!count) return msg::kFileDataInWrongFormat;
    struct Entry {
        int width, height, colours;
        uint32_t size, offset;
    };
    std::vector<Entry> entries;
    uint32_t first = 0xFFFFFFFF, end = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* e = head + 6 + 16 * i;
        // A width or height byte of 0 stands for 256; the image size is at entry offset 8 and its
        // file offset at 12.
        Entry x{e[0] ? e[0] : 256, e[1] ? e[1] : 256, e[2], rd32(e + 8), rd32(e + 12)};
        // Each image must be at least 40 bytes and lie wholly inside the file; comparing with
        // file_size - offset keeps offset + size from wrapping.
        if (x.size < 40 || x.offset >= file_size || x.size > file_size - x.offset)
            return msg::kFileDataInWrongFormat;
        // The span from the lowest start to the highest end lets one buffer hold every image.
        first = std::min(first, x.offset);
        end = std::max(end, x.offset + x.size);
        entries.push_back(x);
    }
    std::vector<uint8_t> data(end - first);
    if (BUFSEEK(f, int32_t(first), 0, nullptr)) return msg::kFileDataInWrongFormat;
    // Reads in parts of at most 0x8000 bytes for the 16-bit count: 70000 bytes are read as 32768,
    // 32768 and 4464.
    for (size_t done = 0; done < data.size();) {
        const uint16_t part = uint16_t(std::min<size_t>(data.size() - done, 0x8000));
        if (BUFREAD(f, data.data() + done, part)) return msg::kProblemReadingFile;
        done += part;
    }
    // The image of the system icon size, preferring one that the screen's
    // colours can show.
    const int want_w = GetSystemMetrics(SM_CXICON), want_h = GetSystemMetrics(SM_CYICON);
    // Eight bits are assumed when no display information context can be made.
    int screen_bits = 8;
    if (HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr)) {
        screen_bits = GetDeviceCaps(ic, BITSPIXEL) * GetDeviceCaps(ic, PLANES);
        DeleteDC(ic);
    }
    // 24 bits or more count as 16,777,216 colours; 16 bits give 65536.
    const long screen_colours = screen_bits >= 24 ? (1L << 24) : (1L << screen_bits);
    const Entry* chosen = nullptr;
    for (const Entry& e : entries) {
        const uint8_t* h = data.data() + (e.offset - first);
        // The image header stores the height of the colour and mask parts together, so a stored 32
        // by 64 is a 32 by 32 icon.
        const int w = int(rd32(h + 4)), height = int(rd32(h + 8)) / 2;
        if (w != want_w || height != want_h) continue;
        const int bits = rd16(h + 14) * rd16(h + 12);
        const long colours = bits <= 8 ? (1L << bits) : 0;
        // The first image of the right size is taken, and each later one whose colour count fits
        // the screen replaces it, so the last fitting image wins. Images above 8 bits count 0
        // colours and never replace another.
        if (!chosen || (colours && colours <= screen_colours)) chosen = &e;
    }
    if (!chosen) return msg::kFileDataInWrongFormat;
    const uint8_t* h = data.data() + (chosen->offset - first);
    const uint32_t header = rd32(h);
    const int width = int(rd32(h + 4)), height = int(rd32(h + 8)) / 2;
    const int bits = rd16(h + 14) * rd16(h + 12);
    // Only 1, 4 and 8 bits per pixel, a header of at least 40 bytes within the image, and a
    // positive size are accepted.
    if (header < 40 || header > chosen->size || (bits != 1 && bits != 4 && bits != 8) || width <= 0 || height <= 0)
        return msg::kFileDataInWrongFormat;
    // Four bytes per palette entry: 8 bits give 256 entries, 1024 bytes.
    const uint32_t palette = (1u << bits) * 4;
    // Rows are padded to 32 bits: width 32 at 4 bits is 128 bits, so (128 + 31) / 32 * 4 = 16
    // bytes.
    const uint32_t colour_stride = uint32_t((width * bits + 31) / 32 * 4);
    const uint32_t mask_stride = uint32_t((width + 31) / 32 * 4);
    // Summed in 64 bits so that no term can wrap before the comparison with the image size.
    const uint64_t needed = uint64_t(header) + palette + uint64_t(colour_stride) * height + uint64_t(mask_stride) * height;
    if (needed > chosen->size) return msg::kFileDataInWrongFormat;
    const uint8_t* pal = h + header;
    const uint8_t* pixels = pal + palette;
    const uint8_t* mask = pixels + colour_stride * height;
    // Colour bits as the device keeps them (blue, green, red, 0), top row
    // first; the mask rows likewise, padded to 16 bits.
    std::vector<uint8_t> colour(size_t(width) * size_t(height) * 4);
    // Width 32 gives 4 bytes per row and width 8 gives 2; the source rows are 4 bytes either way,
    // and only the first and_stride bytes of each are copied.
    const size_t and_stride = size_t((width + 15) / 16 * 2);
    std::vector<uint8_t> and_bits(and_stride * size_t(height));
    for (int y = 0; y < height; ++y) {
        // Stored rows run bottom up, so output row 0 reads the last stored row.
        const uint8_t* row = pixels + size_t(height - 1 - y) * colour_stride;
        const uint8_t* mrow = mask + size_t(height - 1 - y) * mask_stride;
        for (int x = 0; x < width; ++x) {
            // At 4 bits an even x takes the high nibble; at 1 bit the leftmost pixel is bit 7.
            int index = bits == 8 ? row[x] : bits == 4 ? ((row[x / 2] >> ((x & 1) ? 0 : 4)) & 15)
                                                       : ((row[x / 8] >> (7 - x % 8)) & 1);
            const uint8_t* c = pal + index * 4;
            uint8_t* o = &colour[(size_t(y) * size_t(width) + size_t(x)) * 4];
            // Palette entries are blue, green, red; the fourth output byte keeps the 0 the vector
            // started with.
            o[0] = c[0];
            o[1] = c[1];
            o[2] = c[2];
        }
        std::memcpy(&and_bits[size_t(y) * and_stride], mrow, and_stride);
    }
    *out = CreateIcon(0, width, height, 1, 32, and_bits.data(), colour.data());
    // A failed CreateIcon returns 88 with a null icon.
    return *out ? 0 : 88;
}

}  // namespace

const char* app_icon_file() {
    return g_icon_file.c_str();
}

// Destroys the kept file icon and forgets its name. HWNDTIPS is only set to null here, and its
// window is not destroyed.
void reset_sysinfo() {
    if (g_file_icon) DestroyIcon(g_file_icon);
    g_file_icon = nullptr;
    g_icon_file.clear();
    HWNDTIPS = nullptr;
    NOASKCOPY = 0;
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

int16_t GETSYSTEMINFO(int16_t item) {
    RECT frame{};
    // Without a frame, items 9 to 12 read an all-zero rectangle and return 0.
    if (HWNDFRAME) GetWindowRect(HWNDFRAME, &frame);
    // Each call makes and deletes its own display information context and gives 0 when none can be
    // made.
    auto caps = [](int index) {
        int v = 0;
        if (HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr)) {
            v = GetDeviceCaps(ic, index);
            DeleteDC(ic);
        }
        return int16_t(v);
    };
    const uint32_t version = GetVersion();
    switch (item) {
        // Items 0 and 1 are the low byte and the next byte of GetVersion.
        case 0: return int16_t(version & 0xFF);
        case 1: return int16_t((version >> 8) & 0xFF);
        case 2: return 48;
        case 3: return 1;
        case 4: return int16_t(EDITION);
        case 5: return int16_t(SHARINGMODE);
        case 6: return int16_t(GetSystemMetrics(SM_CXSCREEN));
        case 7: return int16_t(GetSystemMetrics(SM_CYSCREEN));
        case 8: return caps(PLANES);
        case 9: return int16_t(frame.left);
        case 10: return int16_t(frame.top);
        // A frame from left 10 to right 650 gives 640.
        case 11: return int16_t(frame.right - frame.left);
        case 12: return int16_t(frame.bottom - frame.top);
        case 13: return caps(LOGPIXELSX);
        case 14: return caps(LOGPIXELSY);
        case 15: return caps(HORZSIZE);
        case 16: return caps(VERTSIZE);
        case 17: return int16_t(INSTANCENUMBER + 1);
        case 18: {
            char code[8] = {};
            // String resource 3001 is read into 8 bytes and converted with atoi, which gives 0 for
            // text that is not a number.
            QXLOADSTRING(3001, code, sizeof code);
            return int16_t(std::atoi(code));
        }
        case 19:
        // Items 19, 21 and 20 keep only the low seven bits.
        case 21: return int16_t(qx::interp::event_item(item) & 0x7F);
        case 20: return int16_t(KEYWAITMASK & 0x7F);
        // Event item 22 is combined with the key-wait mask before the same seven-bit limit.
        case 22: return int16_t(qx::interp::event_item(22) & KEYWAITMASK & 0x7F);
        case 23: return int16_t(PREFS.files_open);
        case 24: return int16_t(PREFS.files_total);
        case 25:
        // Items 25 and -32768 are returned without a mask.
        case -32768: return qx::interp::event_item(item);
        case 26: return 367;
        case 50: {
            uint16_t kind = 0, ver = 0;
            LOCKGETKIND(&kind, &ver);
            return int16_t(kind);
        }
        case 52: return 11;  // the program-built dialogs' interface version
        // Any item not listed gives 0.
        default: return 0;
    }
}

uint32_t GETDISKFREE(uint16_t drive) {
    uint32_t high = 0, free_bytes = 0;
    // On failure, the DOS error code is stored in DOSERROR before the message is raised. The
    // result is the free_bytes value alone; high is not part of it.
    if (uint16_t e = DOSDISKFREE(drive, &high, &free_bytes)) {
        DOSERROR = e;
        raise_error(nullptr, qx::msg::kCantAccessDiskInformation);
    }
    return free_bytes;
}

uint16_t HASWILDCARDS(const char* path) {
    // A null path gives 0.
    return path && (std::strchr(path, '*') || std::strchr(path, '?')) ? 1 : 0;
}

uint16_t DOFILEOPERATION(const char* source, const char* target, uint16_t operation) {
    char sdir[80] = {}, sname[80] = {};
    // The source is split into directory and name; a split failure is raised as a name that is too
    // long.
    if (PATHSPLIT(source, sdir, sname, nullptr, nullptr)) raise_error(source, qx::msg::kNameTooLong);
    const bool wild = HASWILDCARDS(source);
    std::string tdir, tname;
    // An erase needs no target; without one, tdir and tname stay empty.
    if (target && *target) {
        std::string t = target;
        char full[80] = {};
        std::strncpy(full, t.c_str(), 79);
        // A target ending in ":" or "\" names a directory.
        bool is_dir = t.back() == ':' || t.back() == '\\';
        if (!is_dir) {
            std::string host;
            struct stat st {};
            // An existing host directory named without a trailing "\" gets one, so that the split
            // below gives an empty name part.
            if (!dos_to_host(t.c_str(), &host) && ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                is_dir = true;
                t += '\\';
            }
        }
        char d[80] = {}, n[80] = {};
        if (PATHSPLIT(t.c_str(), d, n, nullptr, nullptr)) raise_error(target, qx::msg::kNameTooLong);
        // Wildcards are allowed in the target name but not in its directory.
        if (HASWILDCARDS(d)) raise_error(target, qx::msg::kInvalidParameter);
        tdir = d;
        // A directory target takes "*.*", so each file keeps its own name under apply_pattern.
        tname = n[0] ? n : "*.*";
        // Several source files cannot all go to one plain name.
        if (wild && !is_dir && !HASWILDCARDS(tname.c_str())) raise_error(target, qx::msg::kInvalidParameter);
    }
    uint16_t handled = 0;
    DosFindData found{};
    std::string name;
    if (wild) {
        // With no match, DOSERROR is set and 0 files are reported; nothing is raised.
        if (uint16_t e = dos_find_first(source, 0, &found)) {
            DOSERROR = e;
            return 0;
        }
        name = found.name;
    } else {
        // A single file's name is upper-cased; names from the search are used as found.
        name = upper(sname);
    }
    // Closes the search when the function returns, but only if a wildcard search was started.
    struct EndSearch {
        DosFindData* f;
        bool on;
        ~EndSearch() {
            if (on) dos_find_close(f);
        }
    } end_search{&found, wild};
    for (;;) {
        const std::string from = std::string(sdir) + name;
        if (operation == 0) {
            if (uint16_t e = DOSDELETEFILE(from.c_str())) {
                DOSERROR = e;
                raise_error(from.c_str(), qx::msg::kCantDeleteFile);
            }
        } else {
            const std::string to = tdir + apply_pattern(tname, name);
            if (operation == 1) {
                // Copying a file onto itself, by name or by host identity, is refused.
                if (same_file(from, to)) raise_error(to.c_str(), qx::msg::kAFileWithThisNameAlreadyExists);
                char title[81] = {};
                GETAPPTITLE(title, 0);
                // The hook receives the frame, the application title, both paths and the ask flag;
                // a nonzero result is raised as the message number.
                if (uint16_t e = utility_hooks().file_copy(HWNDFRAME, title, from.c_str(), to.c_str(), NOASKCOPY ? 0 : 1))
                    raise_error(from.c_str(), e);
            } else {
                // A nonzero test result means the source is not found.
                if (DOSTESTFILE(from.c_str()) != 0) raise_error(from.c_str(), qx::msg::kCantFindThisFile);
                if (uint16_t e = DOSRENAMEFILE(from.c_str(), to.c_str())) {
                    DOSERROR = e;
                    raise_error(from.c_str(), qx::msg::kCantRenameFile);
                }
            }
        }
        // A file is counted only after its operation succeeds.
        ++handled;
        // A single file takes one pass; a wildcard search runs until dos_find_next returns
        // nonzero.
        if (!wild || dos_find_next(&found)) break;
        name = found.name;
    }
    return handled;
}

void SHOWRECORDSPROCESSED(uint32_t count, uint32_t total, uint16_t mode) {
    // Bit 0x400 of MESSAGEOPTIONS suppresses the message.
    if (MESSAGEOPTIONS & 0x400) return;
    char format[81] = {};
    // String 20539 takes the count alone and is used when all records were processed; 20540 takes
    // the count and the total.
    QXLOADOEMSTRING(count == total ? 20539 : 20540, format, sizeof format);
    std::string f = format;
    char text[128] = {};
    // The texts hold "%lu" for the numbers.
    if (count == total)
        std::snprintf(text, sizeof text, f.c_str(), static_cast<unsigned long>(count));
    else
        std::snprintf(text, sizeof text, f.c_str(), static_cast<unsigned long>(count), static_cast<unsigned long>(total));
    // Mode 512 shows a message box; any other mode writes the status line.
    if (mode == 512)
        ERRORBOX(text, 512);
    else
        SHOWSTATUSTEXT(reinterpret_cast<QXTEXT>(text));
}

uint16_t SETAPPICON(uintptr_t source) {
    g_icon_file.clear();
    // Values below 65536 are resource numbers, and 0 loads 15800.
    if (source < 65536) {
        HICON icon = QXLOADICON(source ? source : 15800);
        if (!icon) return qx::msg::kInvalidParameter;
        // A resource icon replacing a file icon destroys the file icon, and the resource icon
        // itself is not kept.
        if (g_file_icon) DestroyIcon(g_file_icon);
        g_file_icon = nullptr;
        set_frame_icon(icon);
        return 0;
    }
    const char* file = reinterpret_cast<const char*>(source);
    HICON icon = nullptr;
    // A failed read leaves the frame's icon and the kept file icon as they were, but the name is
    // already cleared.
    if (uint16_t e = read_icon(file, &icon)) return e;
    // The new icon goes on the frame before the old one is destroyed, so the class never holds a
    // destroyed icon.
    set_frame_icon(icon);
    if (g_file_icon) DestroyIcon(g_file_icon);
    g_file_icon = icon;
    g_icon_file = file;
    return 0;
}

HICON ICONFROMBITMAP(const char* file) {
    HICON icon = nullptr;
    // The caller owns the icon; it is not tracked here.
    return read_icon(file, &icon) ? nullptr : icon;
}

uint16_t SHOWTOOLTIPS(uint16_t on) {
    if (!on) {
        // Turning tips off destroys the window only if it still exists, and always clears the
        // handle.
        if (HWNDTIPS && IsWindow(HWNDTIPS)) DestroyWindow(HWNDTIPS);
        HWNDTIPS = nullptr;
        return 0;
    }
    // When tips are already on, nothing is done.
    if (HWNDTIPS) return 0;
    if (!HWNDFRAME) return qx::msg::kCantCreateChildWindow;
    HWNDTIPS = CREATETIPSWINDOW(HWNDFRAME);
    // 146 is returned when the window cannot be created.
    return HWNDTIPS ? 0 : 146;
}

}  // extern "C"

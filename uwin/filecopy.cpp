// The file copy: blocks of 8,192 bytes into a new file beside the
// destination, which takes the destination's place only when complete.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "qx/fileops.h"
#include "qx/msgbox.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qxplat/dialogs.h"
#include "qxplat/dos.h"
#include "reqdlg_internal.h"

using namespace qxplat;

namespace {

// These are the message numbers that file_copy and copy_blocks return.
enum : uint16_t {
    kMsgSameFile = 43,
    kMsgReadFailed = 64,
    kMsgWriteFailed = 65,
    kMsgCantOpenInput = 68,
    kMsgCantOpenOutput = 69,
    kMsgAccessDenied = 138,
    kMsgDiskFull = 153,
};
// Copying uses 8,192-byte blocks. If that buffer cannot be allocated, it falls back to 512 bytes.
constexpr uint16_t kBlock = 8192, kSmallBlock = 512;
constexpr uint16_t kReadDenyWrite = DOS_ACCESS_READ | DOS_SHARE_DENY_WRITE;
constexpr uint16_t kWriteDenyNone = DOS_ACCESS_WRITE | DOS_SHARE_DENY_NONE;

// The hook is shared by every copy. Once set through set_copy_block_hook, it hears each block's
// bytes read and written.
qx::uwin::CopyBlockHook g_hook = nullptr;

uint16_t open_error(uint16_t dos, uint16_t otherwise) {
    // Access-denied and sharing errors both become message 138. Any other error becomes the
    // caller's message.
    return dos == DOSERR_ACCESS_DENIED || dos == DOSERR_SHARING_VIOLATION ? uint16_t(kMsgAccessDenied) : otherwise;
}

// The folder of a path as written: up to its last "\\" or ":", or "".
std::string folder_of(const std::string& path) {
    std::string dir, name;
    qx::uwin::split_path(path, &dir, &name);
    return dir;
}

// Copies the open source into the open target; 0 or a message number.
uint16_t copy_blocks(uint16_t from, uint16_t to) {
    uint16_t size = kBlock;
    std::unique_ptr<char[]> buf(new (std::nothrow) char[kBlock]);
    if (!buf) {
        size = kSmallBlock;
        buf.reset(new (std::nothrow) char[kSmallBlock]);
        if (!buf) return kMsgReadFailed;
    }
    while (true) {
        uint16_t got = 0, put = 0;
        if (DOSREADFILE(from, buf.get(), size, &got)) return kMsgReadFailed;
        // A read of zero bytes means the end of the source.
        if (!got) return 0;
        const uint16_t e = DOSWRITEFILE(to, buf.get(), got, &put);
        // The hook is called before the write's result is checked, so it also sees failed and
        // short writes.
        if (g_hook) g_hook(got, put);
        if (e) return kMsgWriteFailed;
        // A write of zero bytes is reported as a full disk, and a partial write as a write
        // failure.
        if (!put) return kMsgDiskFull;
        if (put < got) return kMsgWriteFailed;
        // A short read is taken as the end of the file, which saves one more read.
        if (got < size) return 0;
    }
}

}  // namespace

namespace qx::uwin {
void set_copy_block_hook(CopyBlockHook hook) {
    g_hook = hook;
}
}  // namespace qx::uwin

QX_EXPORT uint16_t FILECOPY(HWND window, QXTEXT title, const char* source, const char* destination, int16_t ask) {
    bool copied = false;
    return qx::uwin::file_copy(window, title, source, destination, ask != 0, &copied);
}

uint16_t qx::uwin::file_copy(HWND window, QXTEXT title, const char* source, const char* destination, bool ask,
                             bool* copied) {
    *copied = false;
    if (!source || !destination) return kMsgCantOpenInput;
    // A destination that names the source, by equal text without case or as the same file, is
    // refused with message 43.
    if (STRCOMPAREI(source, destination) == 0 || dos_same_file(source, destination)) return kMsgSameFile;
    const bool replacing = DOSTESTFILE(destination) == 0;
    if (ask && replacing) {
        char question[QX_REPLACEFILEMSG_ROOM];
        REPLACEFILEMSG(question, destination);
        // Declining the replacement returns 0 with copied left false. Callers tell this apart from
        // a finished copy only by copied.
        if (QXMSGBOX(window, title, qx::text_arg(question), 0, MB_OKCANCEL | MB_ICONQUESTION) != 1) return 0;
    }
    uint16_t in = 0, out = 0;
    if (uint16_t e = DOSOPENFILE(source, kReadDenyWrite, &in)) return open_error(e, kMsgCantOpenInput);
    // The destination must be one that could be written over.
    if (replacing) {
        uint16_t probe = 0;
        // The destination is opened for writing and closed again, so that a destination which
        // cannot be written is refused before any temporary file exists.
        if (uint16_t e = DOSOPENFILE(destination, kWriteDenyNone, &probe)) {
            DOSCLOSEFILE(in);
            return open_error(e, kMsgCantOpenOutput);
        }
        DOSCLOSEFILE(probe);
    }
    char temp[qx::dos::kPathMax + 16] = {};
    const std::string folder = folder_of(destination);
    // temp first holds the folder. After DOSCREATETEMPFILE it is the path that dos_replace and
    // DOSDELETEFILE use.
    if (folder.size() > qx::dos::kPathMax) {
        DOSCLOSEFILE(in);
        return kMsgCantOpenOutput;
    }
    std::memcpy(temp, folder.c_str(), folder.size() + 1);
    if (uint16_t e = DOSCREATETEMPFILE(temp, 0, &out)) {
        DOSCLOSEFILE(in);
        return open_error(e, kMsgCantOpenOutput);
    }
    uint16_t result = copy_blocks(in, out);
    DOSCLOSEFILE(in);
    // An error on closing the output counts as a write failure only when the copy itself
    // succeeded.
    if (DOSCLOSEFILE(out) && !result) result = kMsgWriteFailed;
    if (!result) {
        if (uint16_t e = dos_replace(temp, destination)) result = open_error(e, kMsgCantOpenOutput);
    }
    // On any failure the temporary file is deleted, so the destination changes only after a
    // complete copy.
    if (result) DOSDELETEFILE(temp);
    *copied = result == 0;
    return result;
}

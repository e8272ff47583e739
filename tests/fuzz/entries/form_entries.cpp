// Readers of the form library driven by one input each: the bytes as a form
// file for LOADFORM, LOADPAGE and LOADFORMFLAGS, or as the private clipboard
// block for FORMPASTE.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "entries.h"
#include "qx/form.h"
#include "qx/image.h"
#include "qx/util_heap.h"
#include "qxplat/globalmem.h"
#include "qxplat/user.h"

namespace qxfuzz {
namespace {

// Stub callbacks that answer 0, and a window procedure that leaves every message to the default.
uint16_t notify(FORMHEAD*, const char*, uint16_t, uint16_t) { return 0; }
uint16_t get_info(FORMRECORD*, FORMHEAD*, uint16_t, const char*, LISTHEAD*, uint16_t) { return 0; }
qxplat::LRESULT plain(qxplat::HWND h, qxplat::UINT m, qxplat::WPARAM w, qxplat::LPARAM l) {
    return qxplat::DefWindowProc(h, m, w, l);
}

// One per process through world(): a context on its own heap, one form and an owner window, all
// made once. Each input loads into the same form, which is then cleared.
struct FormWorld {
    std::string host, dos;
    SUBHEAP heap = 0;
    FORMCONTEXT* ctx = nullptr;
    FORMRECORD* form = nullptr;
    qxplat::HWND owner = nullptr;

    FormWorld() {
        host = private_folder("qxfform") + "/";
        dos = "Z:" + host + "FUZZ.QXV";
        for (char& c : dos)
            if (c == '/') c = '\\';
        // A zero-filled sub-heap with 4096 as its first size.
        if (SUBHEAPCREATE(&heap, 4096, SUBHEAP_ZEROFILL)) std::abort();
        REGISTERIMAGETYPES();  // pictures of older files are made by the image library
        ctx = GETFORMCONTEXT(nullptr, heap);
        SETFORMCALLBACK(ctx, reinterpret_cast<FORMPROC>(&notify), 3);
        FONTLISTENTRY font{};
        std::strcpy(font.face, "Arial");
        SETFORMFONT(ctx, nullptr, &font, 10);
        // Nothing can be loaded without the form, so failing to create it aborts.
        if (CREATEFORM(ctx, 0, 0, &get_info, 0, &form, nullptr)) std::abort();
        qxplat::WNDCLASS wc;
        wc.lpfnWndProc = plain;
        wc.lpszClassName = "QXFuzzForm";
        qxplat::RegisterClass(&wc);
        // The owner window is passed to FORMPASTE.
        owner = qxplat::CreateWindow("QXFuzzForm", "", qxplat::WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, 0,
                                     nullptr);
    }
    ~FormWorld() {
        // The form is dropped before its context is released, and the heap on which the context
        // was made is destroyed last.
        DROPFORM(ctx, form);
        RELEASEFORMCONTEXT(ctx);
        SUBHEAPDESTROY(heap);
        std::remove((host + "FUZZ.QXV").c_str());
        std::remove(host.c_str());
    }
    // Whatever a reader left, the form must clear.
    void clear() {
        if (CLEARFORM(ctx, form)) std::abort();
    }
    PAGERECORD* first_page() {
        PAGERECORD* p = nullptr;
        SELECTPAGE(form, nullptr, 1, 0, &p);
        return p;
    }
};

FormWorld& world() {
    static FormWorld w;
    return w;
}

}  // namespace

int form_file(const uint8_t* data, size_t size) {
    FormWorld& w = world();
    FILE* f = std::fopen((w.host + "FUZZ.QXV").c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    // The same file is loaded as a whole form, then as the first page, then read for its flags.
    LOADFORM(w.ctx, w.form, w.dos.c_str(), 7, nullptr, 0);
    LOADPAGE(w.ctx, w.first_page(), w.dos.c_str(), nullptr, 0);
    uint16_t flags = 0;
    LOADFORMFLAGS(w.dos.c_str(), w.heap, &flags);
    w.clear();
    return 0;
}

int form_clip(const uint8_t* data, size_t size) {
    FormWorld& w = world();
    // An empty input still gets one byte, since the block cannot be empty; the bytes are copied
    // only when there are some.
    qxplat::HGLOBAL g = qxplat::GlobalAlloc(qxplat::GMEM_MOVEABLE, size ? size : 1);
    // A failed allocation skips the input.
    if (!g) return 0;
    if (size) std::memcpy(qxplat::GlobalLock(g), data, size);
    qxplat::GlobalUnlock(g);
    if (!qxplat::OpenClipboard(nullptr)) std::abort();
    qxplat::EmptyClipboard();
    // The block is placed under the registered private format, which is where FORMPASTE looks for
    // it.
    qxplat::SetClipboardData(qxplat::RegisterClipboardFormat("qxform30"), g);
    qxplat::CloseClipboard();
    FORMPASTE(w.ctx, w.first_page(), w.owner);
    w.clear();
    return 0;
}

}  // namespace qxfuzz

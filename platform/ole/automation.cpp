// Automation's strings, variants, arrays and the table of programmatic ids.
#include "qxplat/automation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace qxplat {

const IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IPersistFile{0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// Guards the start count and the class table.
std::mutex g_lock;
// Counts OleInitialize calls less OleUninitialize calls, and never goes below zero.
int g_started = 0;

// Registered programmatic ids; a class id carries the entry's number.
struct Entry {
    std::string prog_id;
    AutomationFactory factory;
};
// Built on first call and kept for the life of the process. The number of an entry, counted from
// one, is the class id's data1.
std::vector<Entry>& classes() {
    static std::vector<Entry> v;
    return v;
}

// Case-insensitive, so "A.b" and "a.B" name the same entry.
bool same_id(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

}  // namespace

HRESULT OleInitialize(void*) {
    std::lock_guard<std::mutex> hold(g_lock);
    ++g_started;
    return S_OK;
}

void OleUninitialize() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_started > 0) --g_started;
}

int automation_started() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_started;
}

// A string is a block of a 32-bit length, the characters and a NUL; the
// pointer given out is that of the characters.
BSTR SysAllocStringLen(const char* text, unsigned length) {
    // Length 5 takes 4 + 5 + 1 = 10 bytes, and the pointer returned is the block start plus 4.
    auto* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + size_t(length) + 1));
    if (!block) return nullptr;
    const uint32_t n = length;
    std::memcpy(block, &n, sizeof n);
    char* s = block + sizeof n;
    // A null text gives length zero bytes instead of a copy.
    if (text) std::memcpy(s, text, length);
    else std::memset(s, 0, length);
    s[length] = 0;
    return s;
}

BSTR SysAllocString(const char* text) {
    return text ? SysAllocStringLen(text, unsigned(std::strlen(text))) : nullptr;
}

unsigned SysStringLen(BSTR s) {
    if (!s) return 0;
    uint32_t n = 0;
    // Reads the prefix stored just before the characters, so s must come from SysAllocStringLen.
    std::memcpy(&n, s - sizeof n, sizeof n);
    return n;
}

void SysFreeString(BSTR s) {
    // Frees the whole block, starting at the length prefix.
    if (s) std::free(s - sizeof(uint32_t));
}

void VariantInit(VARIANT* v) {
    if (!v) return;
    v->vt = VT_EMPTY;
    v->cyVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_POINTER;
    // An array is destroyed whatever its element type. By-reference values are left alone.
    if (v->vt & VT_ARRAY) {
        SafeArrayDestroy(v->parray);
    } else if (!(v->vt & VT_BYREF)) {
        switch (v->vt) {
            case VT_BSTR: SysFreeString(v->bstrVal); break;
            case VT_LPSTR: std::free(v->pszVal); break;
            case VT_DISPATCH:
            case VT_UNKNOWN:
                if (v->punkVal) v->punkVal->Release();
                break;
            default: break;
        }
    }
    // Leaves the variant as VT_EMPTY, so clearing it again does nothing.
    VariantInit(v);
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t, VARTYPE type) {
    if (!dest || !src) return E_POINTER;
    // Conversion to VT_BSTR is the only one supported; the flags are ignored.
    if (type != VT_BSTR) return DISP_E_TYPEMISMATCH;
    char number[64];
    const char* text = nullptr;
    switch (src->vt) {
        case VT_BSTR: text = src->bstrVal ? src->bstrVal : ""; break;
        case VT_LPSTR: text = src->pszVal ? src->pszVal : ""; break;
        case VT_I2: std::snprintf(number, sizeof number, "%d", src->iVal); text = number; break;
        case VT_I4: std::snprintf(number, sizeof number, "%d", src->lVal); text = number; break;
        case VT_R8: std::snprintf(number, sizeof number, "%.15g", src->dblVal); text = number; break;
        default: return DISP_E_TYPEMISMATCH;
    }
    // A BSTR source keeps its full stored length, including any embedded NULs, while the other
    // sources stop at their first NUL; VT_I4 -42 becomes "-42" with n = 3.
    const unsigned n = src->vt == VT_BSTR ? SysStringLen(src->bstrVal) : unsigned(std::strlen(text));
    BSTR s = SysAllocStringLen(text, n);
    if (!s) return E_OUTOFMEMORY;
    // The new string is built before dest is cleared, so converting in place reads src before it
    // is freed, and a failed allocation leaves dest as it was.
    if (dest == src) VariantClear(dest);
    else VariantInit(dest);
    dest->vt = VT_BSTR;
    dest->bstrVal = s;
    return S_OK;
}

namespace {

// A size of 0 marks a type that SafeArrayCreateVector refuses.
uint32_t element_size(VARTYPE vt) {
    switch (vt) {
        case VT_I2:
        case VT_BOOL: return 2;
        case VT_I4:
        case VT_R4:
        case VT_ERROR: return 4;
        case VT_R8:
        case VT_CY:
        case VT_DATE: return 8;
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_UNKNOWN: return sizeof(void*);
        case VT_VARIANT: return sizeof(VARIANT);
        default: return 0;
    }
}

}  // namespace

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lower, uint32_t count) {
    const uint32_t size = element_size(vt);
    if (!size) return nullptr;
    auto* a = new (std::nothrow) SAFEARRAY;
    if (!a) return nullptr;
    a->vt = vt;
    a->element_size = size;
    a->lower = lower;
    a->count = count;
    if (vt == VT_VARIANT) {
        // A zero count still allocates one element so data is never null. VARIANTs use new[] to
        // match delete[] in SafeArrayDestroy; other types are zero-filled, so null strings and
        // pointers are skipped when freed.
        a->data = new (std::nothrow) VARIANT[count ? count : 1];
    } else {
        a->data = std::calloc(count ? count : 1, size);
    }
    if (!a->data) {
        delete a;
        return nullptr;
    }
    return a;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* a, unsigned dim, int32_t* out) {
    if (!a || !out) return E_POINTER;
    // Vectors have a single dimension, numbered 1.
    if (dim != 1) return E_INVALIDARG;
    *out = a->lower;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* a, unsigned dim, int32_t* out) {
    if (!a || !out) return E_POINTER;
    if (dim != 1) return E_INVALIDARG;
    *out = a->lower + int32_t(a->count) - 1;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* a, void** out) {
    if (!a || !out) return E_POINTER;
    // Each access must be paired with an unaccess, since SafeArrayDestroy fails while any is
    // outstanding.
    ++a->locks;
    *out = a->data;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* a) {
    if (!a) return E_POINTER;
    if (!a->locks) return E_FAIL;
    --a->locks;
    return S_OK;
}

HRESULT SafeArrayDestroy(SAFEARRAY* a) {
    if (!a) return S_OK;
    if (a->locks) return E_FAIL;
    if (a->vt == VT_VARIANT) {
        delete[] static_cast<VARIANT*>(a->data);
    } else {
        if (a->vt == VT_BSTR)
            for (uint32_t i = 0; i < a->count; ++i) SysFreeString(static_cast<BSTR*>(a->data)[i]);
        if (a->vt == VT_DISPATCH || a->vt == VT_UNKNOWN)
            for (uint32_t i = 0; i < a->count; ++i)
                if (IUnknown* u = static_cast<IUnknown**>(a->data)[i]) u->Release();
        std::free(a->data);
    }
    delete a;
    return S_OK;
}

HRESULT CLSIDFromProgID(const char* prog_id, CLSID* out) {
    if (!prog_id || !out) return E_POINTER;
    std::lock_guard<std::mutex> hold(g_lock);
    auto& list = classes();
    for (size_t i = 0; i < list.size(); ++i)
        if (same_id(list[i].prog_id, prog_id)) {
            *out = CLSID{uint32_t(i + 1), 0x5158, 0x4158, {'Q', 'X', 'A', 'U', 'T', 'O', 0, 0}};
            return S_OK;
        }
    return CO_E_CLASSSTRING;
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t contexts, const IID& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Aggregation is refused.
    if (outer) return E_INVALIDARG;
    if (!(contexts & (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER))) return REGDB_E_CLASSNOTREG;
    AutomationFactory factory;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        auto& list = classes();
        if (clsid.data2 != 0x5158 || clsid.data1 == 0 || clsid.data1 > list.size()) return REGDB_E_CLASSNOTREG;
        // The factory is copied out and called after the lock is released, so a factory may itself
        // register classes without blocking on g_lock.
        factory = list[clsid.data1 - 1].factory;
    }
    IUnknown* made = factory ? factory() : nullptr;
    if (!made) return REGDB_E_CLASSNOTREG;
    const HRESULT h = made->QueryInterface(iid, out);
    // Drops the factory's reference once QueryInterface has run. The caller holds whatever
    // QueryInterface placed in out, which is null on failure.
    made->Release();
    return h;
}

void CoFreeUnusedLibraries() {}

void register_automation_class(const std::string& prog_id, AutomationFactory factory) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto& list = classes();
    for (auto& e : list)
        if (same_id(e.prog_id, prog_id.c_str())) {
            e.factory = std::move(factory);
            return;
        }
    // An empty factory for a new id adds nothing.
    if (factory) list.push_back(Entry{prog_id, std::move(factory)});
}

void clear_automation_classes() {
    std::lock_guard<std::mutex> hold(g_lock);
    // Afterwards every earlier class id fails in CoCreateInstance.
    classes().clear();
}

}  // namespace qxplat

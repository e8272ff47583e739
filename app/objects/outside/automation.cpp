// Automation: the Server and AutoObject classes, the values that cross to
// and from a dispatch interface, the mapping of its failures, and the
// member operations the member walker routes here.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "objects/app/app.h"
#include "objects/core/core.h"
#include "objects/objects.h"
#include "objects/outside/outside.h"
#include "qx/errortext.h"
#include "qx/msgnum.h"
#include "qxplat/automation.h"
#include "qxplat/charset.h"

namespace qx::objects::outside {

using namespace core;
using namespace qxplat;

namespace {

constexpr uint16_t kServerClass = 26335;
constexpr uint16_t kAutoObjectClass = 26339;
constexpr uint8_t kObjectsSlot = 0;
constexpr uint8_t kServersSlot = 6;  // of the application object

// Message numbers of automation.
enum : uint16_t {
    kStringTooLong = 33,
    kMethodNoValue = 331,
    kInvalidObjectHere = 332,
    kNotInstantiable = 333,
    kPeriodMissing = 334,
    kIncompatibleTypes = 340,
    kBadSubscript = 342,
    kCantCreate = 348,
    kCantGet = 365,
    kServerData = 366,
    kNoAutomation = 379,
    kMemberNotFound = 380,
    kServerException = 386,
    kServerError = 393,
    kMemberNameMissing = 319,
    kClosingParenthesis = 29,
};

// g_locale is the locale passed to every Invoke and the one lookup tries first; lookup switches it
// to the other locale when only that one resolves a name, and start_automation sets it back to the
// system locale.
constexpr LCID kSystemLocale = 2048;
constexpr LCID kEnglishLocale = 9;
LCID g_locale = kSystemLocale;
// Subtracted from a language day count to give an automation date, so a day count of 693585
// becomes 0.0 and 693586 becomes 1.0.
constexpr double kDayOffset = 693585.0;

// Converts exactly n bytes into a string of the same length; n of zero gives an empty string
// without calling the conversion. Text sent to an interface passes through this, and text coming
// back passes through ansi_to_oem.
std::string oem_to_ansi(const char* text, size_t n) {
    std::string s(n, '\0');
    if (n) OemToAnsiBuff(text, s.data(), n);
    return s;
}
std::string ansi_to_oem(const char* text, size_t n) {
    std::string s(n, '\0');
    if (n) AnsiToOemBuff(text, s.data(), n);
    return s;
}

// ---- Objects ----

struct SERVEROBJECT : OBJECT {
    // Set by OBSETHOLDER on Attach; Remove answers 1 while it is null.
    OBJECT* self = nullptr;
    using OBJECT::OBJECT;
    void Attach(void*) override { OBSETHOLDER(&self, this); }
    uint16_t Remove() override;
};

struct AUTOOBJECT : OBJECT {
    OBJECT* self = nullptr;
    // The interface reference handed over as the Attach record; this object owns it and releases
    // it in Remove or the destructor.
    IDispatch* dispatch = nullptr;
    // The OBMEMBER that FindMember hands out; each successful FindMember overwrites it.
    // member_dispatch and member_id are what the member operations invoke, and after a dotted path
    // they can name a sub-object's interface rather than dispatch.
    OBMEMBER member{};  // the member most recently resolved
    IDispatch* member_dispatch = nullptr;
    DISPID member_id = 0;
    using OBJECT::OBJECT;
    // Releases whatever references Remove has not already dropped.
    ~AUTOOBJECT() override {
        if (member_dispatch) member_dispatch->Release();
        if (dispatch) dispatch->Release();
    }
    void Attach(void* record) override {
        dispatch = static_cast<IDispatch*>(record);
        OBSETHOLDER(&self, this);
    }
    // dispatch is cleared before OBDESTROY and released only after it, so nothing running during
    // destruction reaches the interface.
    uint16_t Remove() override {
        if (!self) return 1;
        IDispatch* d = dispatch;
        dispatch = nullptr;
        if (member_dispatch) member_dispatch->Release();
        member_dispatch = nullptr;
        const uint16_t r = OBDESTROY(&self);
        if (d) d->Release();
        return r;
    }
    OBJECT* FindMember(const char* name, const char* position, bool item, OBMEMBER** out) override;
    // The new reference is added before the old one is released, so passing the interface already
    // held cannot drop it to zero in between.
    void set_member(IDispatch* d, DISPID id) {
        d->AddRef();
        if (member_dispatch) member_dispatch->Release();
        member_dispatch = d;
        member_id = id;
    }
};

// Null for any object that is not an automation object; callers use this to refuse other objects.
AUTOOBJECT* as_auto(OBJECT* o) { return dynamic_cast<AUTOOBJECT*>(o); }

// Each child object is removed before the server itself; a hold keeps the child alive through its
// Remove, and the loop reads the front entry each time, relying on a successful Remove to take the
// entry out of the list. The first child that refuses stops the removal and its code is returned
// with the server kept.
uint16_t SERVEROBJECT::Remove() {
    if (!self) return 1;
    OBJECT* objects = slots.empty() ? nullptr : slots[kObjectsSlot];
    if (OBNAMELIST* list = objects ? objects->GetItemList() : nullptr) {
        while (!list->entries.empty()) {
            OBJECT* first = list->entries.front().object;
            OBJECT* hold = OBADDREF(first);
            const uint16_t refused = first->Remove();
            OBRELEASE(&hold);
            if (refused) return refused;
        }
    }
    const uint16_t r = OBDESTROY(&self);
    // Lets COM unload in-process server libraries that no longer have objects in use.
    CoFreeUnusedLibraries();
    return r;
}

// ---- Values ----

void free_exception(EXCEPINFO* e) {
    // After the strings are freed the record is zeroed, so freeing it a second time does nothing.
    SysFreeString(e->bstrSource);
    SysFreeString(e->bstrDescription);
    SysFreeString(e->bstrHelpFile);
    *e = EXCEPINFO{};
}

// The message number of a failed call. Only dispatch failures (facility 2,
// 0x8002xxxx) with a low part of 1 to 17 map by the table.
uint16_t failure(HRESULT h, EXCEPINFO* e) {
    const uint32_t code = uint32_t(h);
    const uint16_t low = uint16_t(code & 0xFFFF);
    // Example: 0x80020003 has a low part of 3 and maps to 380, member not found; 0x80020009 maps
    // to 386, the server exception; a low part of 1 maps to 379; any other code stays at the
    // general server error.
    uint16_t result = kServerError;
    if ((code & 0xFFFF0000u) == 0x80020000u && low >= 1 && low <= 17)
        result = low == 1 ? kNoAutomation : uint16_t(377 + low);
    // Only a server exception carries the server's own text into the error text, which is
    // converted back to the OEM character set.
    if (result == kServerException && e) {
        const std::string source = e->bstrSource ? std::string(e->bstrSource, SysStringLen(e->bstrSource)) : "";
        std::string description =
            e->bstrDescription ? std::string(e->bstrDescription, SysStringLen(e->bstrDescription)) : "";
        if (description.size() > 80) description.resize(80);
        std::string text = description;
        // The source is prefixed only when both parts are present and together at most 77 bytes,
        // keeping the text under 80: a 10-byte source and a 60-byte description give 72 bytes.
        if (!description.empty() && source.size() + description.size() <= 77 && !source.empty())
            text = source + ". " + description;
        if (!text.empty()) {
            const std::string oem = ansi_to_oem(text.data(), text.size());
            QXSETERRORTEXT(oem.c_str(), uint16_t(oem.size()));
        }
    }
    // The exception record is freed on every path, so each call must pass a record just filled by
    // Invoke.
    if (e) free_exception(e);
    return result;
}

// On success the caller owns the variant and must clear it; the transient flag is masked so
// transient and stored values convert alike.
uint16_t to_variant(const DMLVALUE* in, VARIANT* out) {
    VariantInit(out);
    const uint16_t type = in->type & ~DML_TRANSIENT;
    switch (type) {
        case DML_TEXT: {
            // Empty text becomes a null string, which dispatch interfaces read as an empty string.
            if (!in->v.str.len) {
                out->vt = VT_BSTR;
                out->bstrVal = nullptr;
                return 0;
            }
            // Converted into a buffer of the text's own size.
            const std::string ansi = oem_to_ansi(in->v.str.text, in->v.str.len);
            BSTR s = SysAllocStringLen(ansi.data(), unsigned(ansi.size()));
            if (!s) return msg::kInsufficientMemory;
            out->vt = VT_BSTR;
            out->bstrVal = s;
            return 0;
        }
        case DML_FLOAT: out->vt = VT_R8; out->dblVal = in->v.real; return 0;
        case DML_INTEGER: out->vt = VT_I2; out->iVal = in->v.i16; return 0;
        case DML_LONG: out->vt = VT_I4; out->lVal = in->v.i32; return 0;
        case DML_DATE: out->vt = VT_DATE; out->date = double(in->v.i32) - kDayOffset; return 0;
        // Milliseconds into a fraction of a day: 43200000 becomes 0.5.
        case DML_TIME: out->vt = VT_DATE; out->date = double(in->v.i32) / 86400000.0; return 0;
        case DML_EMPTY: out->vt = VT_NULL; return 0;
        case DML_OBJECT:
        case DML_OBJECT2: {
            // Only an automation object with a live interface can be passed; the added reference
            // belongs to the variant and is dropped when that variant is cleared.
            AUTOOBJECT* a = as_auto(object_of(in));
            if (!a || !a->dispatch) return kIncompatibleTypes;
            a->dispatch->AddRef();
            out->vt = VT_DISPATCH;
            out->pdispVal = a->dispatch;
            return 0;
        }
        default: return msg::kDataTypesDontMatch;
    }
}

uint16_t wrap_interface(IDispatch* d, OBJECT* source, DMLVALUE* out);

// A result into a language value; the variant is freed in every case.
uint16_t from_variant(VARIANT* v, OBJECT* source, DMLVALUE* out) {
    uint16_t err = 0;
    // These types are first converted in place to a string; if that fails the value is refused as
    // bad server data.
    if ((v->vt == VT_LPSTR || v->vt == VT_LPWSTR || v->vt == VT_FILETIME || v->vt == VT_BLOB) &&
        FAILED(VariantChangeType(v, v, 0, VT_BSTR))) {
        VariantClear(v);
        return kServerData;
    }
    // These types yield an empty value rather than an error.
    if (v->vt & (VT_ARRAY | VT_BYREF) || v->vt == 14 || v->vt == 15) {
        // Arrays and references give no value.
        out->type = DML_EMPTY;
        VariantClear(v);
        return 0;
    }
    switch (v->vt) {
        case VT_NULL: err = text_value(out, "", 0); break;
        case VT_I2: out->type = DML_INTEGER; out->v.i16 = v->iVal; break;
        // A true boolean is -1 in a variant, so it reads as the integer -1.
        case VT_BOOL: out->type = DML_INTEGER; out->v.i16 = v->boolVal; break;
        case VT_I4: out->type = DML_LONG; out->v.i32 = v->lVal; break;
        case VT_ERROR: out->type = DML_LONG; out->v.i32 = v->scode; break;
        case VT_R4: out->type = DML_FLOAT; out->v.real = v->fltVal; break;
        case VT_R8: out->type = DML_FLOAT; out->v.real = v->dblVal; break;
        case VT_DATE: out->type = DML_FLOAT; out->v.real = v->date; break;
        // Currency is a fixed-point value scaled by 10000, so 25000 becomes 2.5.
        case VT_CY: out->type = DML_FLOAT; out->v.real = double(v->cyVal) / 10000.0; break;
        case VT_DISPATCH:
            // A null interface gives an object value with no object, typed with the automation
            // object class.
            if (!v->pdispVal) {
                set_object_value(out, nullptr, OBCLASSBYID(kAutoObjectClass));
                break;
            }
            // wrap_interface takes its own reference, so clearing the variant below leaves the new
            // object its interface.
            err = wrap_interface(v->pdispVal, source, out);
            break;
        case VT_BSTR: {
            const unsigned n = SysStringLen(v->bstrVal);
            // Strings over 4000 characters are refused.
            if (n > 4000) {
                err = kStringTooLong;
                break;
            }
            const std::string oem = ansi_to_oem(v->bstrVal ? v->bstrVal : "", n);
            err = text_value(out, oem.data(), oem.size());
            break;
        }
        default: err = kServerData; break;
    }
    VariantClear(v);
    return err;
}

// Owns the converted arguments; clearing them in the destructor releases every argument already
// converted when build_arguments returns early with an error.
struct ArgList {
    std::vector<VARIANT> values;
    ~ArgList() {
        for (VARIANT& v : values) VariantClear(&v);
    }
};

// The arguments, the last first; objects other than automation objects give
// their default value.
uint16_t build_arguments(OBARGS* args, ArgList* list) {
    const int n = args ? args->count : 0;
    list->values.reserve(size_t(n));
    // Dispatch expects arguments last first, so arguments (a, b, c) are stored as c, b, a.
    for (int i = n - 1; i >= 0; --i) {
        DMLVALUE value = args->values[i];
        // Any other object is replaced by the value of its default member; an object with no
        // default member fails with cannot-find-property-or-method.
        if ((value.type & (DML_OBJECT | DML_OBJECT2)) && !as_auto(object_of(&value))) {
            OBJECT* o = object_of(&value);
            OBMEMBER* m = o ? o->desc->default_member() : nullptr;
            if (!o || !m) return msg::kCantFindPropertyOrMethod;
            if (uint16_t err = o->GetProperty(m, &value)) return err;
        }
        VARIANT v;
        if (uint16_t err = to_variant(&value, &v)) return err;
        list->values.push_back(v);
    }
    return 0;
}

// Holds an extra reference across the call. A property put needs the single argument named
// DISPID_PROPERTYPUT, which put supplies. On failure the result is cleared and the HRESULT is
// mapped by failure.
uint16_t invoke(IDispatch* d, DISPID id, uint16_t flags, ArgList* args, VARIANT* result, bool put = false) {
    DISPPARAMS params;
    DISPID named = DISPID_PROPERTYPUT;
    if (args && !args->values.empty()) {
        params.rgvarg = args->values.data();
        params.cArgs = unsigned(args->values.size());
    }
    if (put) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    EXCEPINFO e;
    unsigned arg_error = 0;
    d->AddRef();
    const HRESULT h = d->Invoke(id, IID_IUnknown, g_locale, flags, &params, result, &e, &arg_error);
    d->Release();
    if (FAILED(h)) {
        if (result) VariantClear(result);
        return failure(h, &e);
    }
    free_exception(&e);
    return 0;
}

// The dispatch id of a name, trying the other locale once.
uint16_t lookup(IDispatch* d, const std::string& name, DISPID* id) {
    // The name goes to the interface in the ANSI character set. Example: with the system locale in
    // force, a name that fails there but resolves in English switches g_locale to English for
    // every later call.
    const std::string ansi = oem_to_ansi(name.data(), name.size());
    const char* names[1] = {ansi.c_str()};
    if (SUCCEEDED(d->GetIDsOfNames(IID_IUnknown, names, 1, g_locale, id))) return 0;
    const LCID other = g_locale == kSystemLocale ? kEnglishLocale : kSystemLocale;
    if (SUCCEEDED(d->GetIDsOfNames(IID_IUnknown, names, 1, other, id))) {
        g_locale = other;
        return 0;
    }
    return kMemberNotFound;
}

// The server an object's interface references belong to.
OBJECT* server_of(OBJECT* source) {
    // Accepts the server itself, an object whose owner is the server, or an object whose owner's
    // owner is the server, which is where an automation object in a server's Objects collection
    // sits; anything else gives null.
    OBJECT* collection = source ? source->owner : nullptr;
    if (source && source->desc->name_id == kServerClass) return source;
    OBJECT* server = collection && collection->desc->name_id == kServerClass ? collection : nullptr;
    if (!server && collection && collection->owner && collection->owner->desc->name_id == kServerClass)
        server = collection->owner;
    return server;
}

// An interface a member gave: an unnamed object of the source's server.
uint16_t wrap_interface(IDispatch* d, OBJECT* source, DMLVALUE* out) {
    // The interface becomes an unnamed child in the server's Objects slot, with a reference added
    // for the child to own; if creation fails that reference is dropped and kFailed is reported as
    // insufficient memory.
    OBJECT* server = server_of(source);
    if (!server) return kInvalidObjectHere;
    OBJECT* made = nullptr;
    d->AddRef();
    if (uint16_t err = OBCREATECHILD(server, kObjectsSlot, OBCLASSBYID(kAutoObjectClass), "", &made, d, 2, -1)) {
        d->Release();
        return err == kFailed ? msg::kInsufficientMemory : err;
    }
    set_object_value(out, made);
    return 0;
}

// Whether an object still answers its default member.
bool answers(IDispatch* d) {
    VARIANT result;
    DISPPARAMS none;
    EXCEPINFO e;
    unsigned arg_error = 0;
    // Probes the default member; an interface that reports member not found still counts as
    // answering, since it responded.
    const HRESULT h = d->Invoke(DISPID_VALUE, IID_IUnknown, kSystemLocale, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                &none, &result, &e, &arg_error);
    VariantClear(&result);
    free_exception(&e);
    return SUCCEEDED(h) || h == DISP_E_MEMBERNOTFOUND;
}

uint16_t new_server(const std::string& name, OBJECT** out) {
    OBJECT* app = application();
    if (!app) return msg::kInsufficientMemory;
    // A server is a named child in the application's servers slot, with no interface record.
    const uint16_t err = OBCREATECHILD(app, kServersSlot, OBCLASSBYID(kServerClass), name.c_str(), out, nullptr, 0, -1);
    return err == kFailed ? msg::kInsufficientMemory : err;
}

OBNAMELIST* objects_of(OBJECT* server) {
    // Null when the server has no slots or no Objects collection.
    OBJECT* c = server && !server->slots.empty() ? server->slots[kObjectsSlot] : nullptr;
    return c ? c->GetItemList() : nullptr;
}

// CREATEOBJECT of a programmatic id: the automation object.
uint16_t create_object(const std::string& id, OBJECT** out) {
    *out = nullptr;
    // The id is split at its first dot, so "Alpha.Beta.Gamma" gives the server "Alpha" and the
    // object "Beta.Gamma"; each part is then cut to 31 characters.
    const size_t dot = id.find('.');
    if (dot == std::string::npos) return kPeriodMissing;
    std::string server_name = id.substr(0, dot), object_name = id.substr(dot + 1);
    if (server_name.size() > 31) server_name.resize(31);
    if (object_name.size() > 31) object_name.resize(31);
    OBJECT* app = application();
    OBJECT* servers = app && app->slots.size() > kServersSlot ? app->slots[kServersSlot] : nullptr;
    OBNAMELIST* list = servers ? servers->GetItemList() : nullptr;
    if (!list) return msg::kInsufficientMemory;
    // An existing server of that name is reused; a server made here is removed again if no
    // instance can be created.
    OBJECT* server = OBLISTFIND(server_name.c_str(), list);
    bool made_server = false;
    if (!server) {
        if (uint16_t err = new_server(server_name, &server)) return err;
        made_server = true;
    }
    if (OBNAMELIST* objects = objects_of(server)) {
        // A cached object of the same name is returned while its interface still answers;
        // otherwise it is removed, under a hold, and created afresh.
        if (AUTOOBJECT* known = as_auto(OBLISTFIND(object_name.c_str(), objects))) {
            if (known->dispatch && answers(known->dispatch)) {
                *out = known;
                return 0;
            }
            OBJECT* hold = OBADDREF(known);
            known->Remove();
            OBRELEASE(&hold);
        }
    }
    CLSID clsid{};
    IUnknown* unknown = nullptr;
    void* dispatch = nullptr;
    // The untruncated id is what is resolved; the instance may be in-process or a local server,
    // and its IUnknown is released whether or not IDispatch is found.
    HRESULT h = CLSIDFromProgID(id.c_str(), &clsid);
    if (SUCCEEDED(h))
        h = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&unknown));
    if (SUCCEEDED(h)) {
        h = unknown->QueryInterface(IID_IDispatch, &dispatch);
        unknown->Release();
    }
    if (FAILED(h) || !dispatch) {
        if (made_server) {
            OBJECT* hold = OBADDREF(server);
            server->Remove();
            OBRELEASE(&hold);
        }
        return kCantGet;
    }
    OBJECT* made = nullptr;
    // The dispatch reference passes to the new child; if the child cannot be created it is
    // released here.
    if (uint16_t err =
            OBCREATECHILD(server, kObjectsSlot, OBCLASSBYID(kAutoObjectClass), object_name.c_str(), &made, dispatch, 0, -1)) {
        static_cast<IDispatch*>(dispatch)->Release();
        return err == kFailed ? msg::kInsufficientMemory : err;
    }
    *out = made;
    return 0;
}

uint16_t get_object(const std::string& file, const std::string& id, OBJECT** out) {
    *out = nullptr;
    // Both the file and the id are required; any failure, including one inside create_object, is
    // reported as cannot-get.
    if (file.empty() || id.empty()) return kCantGet;
    OBJECT* made = nullptr;
    if (create_object(id, &made)) return kCantGet;
    AUTOOBJECT* a = as_auto(made);
    void* persist = nullptr;
    HRESULT h = a && a->dispatch ? a->dispatch->QueryInterface(IID_IPersistFile, &persist) : E_NOINTERFACE;
    // The file name is converted to ANSI and loaded through IPersistFile, and the persist
    // interface is released whatever the load returns.
    if (SUCCEEDED(h) && persist) {
        const std::string ansi = oem_to_ansi(file.data(), file.size());
        h = static_cast<IPersistFile*>(persist)->Load(ansi.c_str(), 0);
        static_cast<IPersistFile*>(persist)->Release();
    }
    if (FAILED(h)) return kCantGet;
    *out = made;
    return 0;
}

// ---- Member resolution and operations ----

bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

OBJECT* AUTOOBJECT::FindMember(const char* name, const char* position, bool item, OBMEMBER** out) {
    // A removed object, or one with no interface, or a name the interface does not know, falls
    // back to the base lookup.
    if (!dispatch || destroyed) return OBJECT::FindMember(name, position, item, out);
    DISPID id = 0;
    dispatch->AddRef();
    const uint16_t err = lookup(dispatch, name, &id);
    dispatch->Release();
    if (err) return OBJECT::FindMember(name, position, item, out);
    // The member is recorded in the object itself and the object is returned, so the caller's
    // member pointer stays valid only until the next resolution on this object.
    set_member(dispatch, id);
    std::strncpy(member.name, name, sizeof member.name - 1);
    member.kind = MK_AUTOMATION;
    member.type = 0;
    *out = &member;
    return this;
}

// The current member read as a property: the object it gives, as an interface.
uint16_t read_interface(AUTOOBJECT* a, ArgList* args, IDispatch** next) {
    VARIANT result;
    // The reference held by the result variant is handed to the caller, who must release it; a
    // result that is not a non-null interface is cleared and reported as member not found.
    if (uint16_t err = invoke(a->member_dispatch, a->member_id, DISPATCH_PROPERTYGET, args, &result)) return err;
    if (result.vt != VT_DISPATCH || !result.pdispVal) {
        VariantClear(&result);
        return kMemberNotFound;
    }
    *next = result.pdispVal;  // the reference the result held
    return 0;
}

// Subscripts and chains after a resolved name (text of the member path).
uint16_t resolve_path(OBJECT* object, OBMEMBER*, const char** p, const char* end) {
    // p advances past the text consumed; when a subscript cannot be taken, p is left at its
    // parenthesis so the caller can deal with it. The walk ends normally at the first character
    // that is neither '(', '.' nor '!'.
    AUTOOBJECT* a = as_auto(object);
    if (!a || !a->member_dispatch) return kMemberNotFound;
    // After a subscript the current interface is the item itself.
    bool item = false;
    for (;;) {
        // Subscripts: each applied as a property get with one argument.
        while (*p < end && **p == '(') {
            const char* open = *p;
            const char* q = open + 1;
            DMLVALUE key{};
            std::string keep;
            // A subscript that cannot be evaluated, or has no closing parenthesis, stops the
            // subscripts with p restored to the '('.
            if (evaluate_subscript_text(&q, end, &key, &keep) || q >= end || *q != ')') {
                *p = open;
                break;
            }
            const char* close = q;
            VARIANT subscript;
            // A text key is looked up as a name on the current interface, and its dispatch id is
            // passed as a 16-bit subscript.
            if (key.type == DML_TEXT) {
                DISPID id = 0;
                if (lookup(a->member_dispatch, std::string(key.v.str.text, key.v.str.len), &id)) {
                    *p = open;
                    break;
                }
                subscript.vt = VT_I2;
                subscript.iVal = int16_t(id);
            } else if (key.type & (DML_OBJECT | DML_OBJECT2)) {
                return kBadSubscript;
            } else {
                // A numeric key is truncated to a 32-bit integer, so 2.7 becomes 2; negative or
                // non-numeric keys are refused.
                const double n = key.type == DML_FLOAT ? key.v.real
                                 : key.type == DML_INTEGER ? key.v.i16
                                 : key.type == DML_LONG ? key.v.i32 : -1;
                if (n < 0) return kBadSubscript;
                subscript.vt = VT_I4;
                subscript.lVal = int32_t(n);
            }
            ArgList args;
            args.values.push_back(subscript);
            IDispatch* next = nullptr;
            if (read_interface(a, &args, &next)) {
                *p = open;
                break;
            }
            // The item becomes the current interface; its default member stands.
            a->set_member(next, DISPID_VALUE);
            next->Release();
            item = true;
            *p = close + 1;
        }
        if (*p >= end || (**p != '.' && **p != '!')) return 0;
        const char* mark = *p;
        ++*p;
        // A member name must start with a letter or underscore, so "a.1x" fails; names over 31
        // characters fail too.
        if (*p >= end || !name_start(**p)) return kMemberNameMissing;
        std::string name;
        while (*p < end && name_char(**p)) name.push_back(*(*p)++);
        if (name.size() > 31) return kMemberNameMissing;
        IDispatch* next = nullptr;
        // After a subscript the current interface already is the item; otherwise the current
        // member is read as a property to reach the next interface, and on failure p goes back to
        // the dot.
        if (item) {
            next = a->member_dispatch;
            next->AddRef();
        } else if (uint16_t err = read_interface(a, nullptr, &next)) {
            *p = mark;
            return err;
        }
        item = false;
        DISPID id = 0;
        const uint16_t found = lookup(next, name, &id);
        if (found) {
            next->Release();
            return found;
        }
        a->set_member(next, id);
        next->Release();
        std::strncpy(a->member.name, name.c_str(), sizeof a->member.name - 1);
    }
}

uint16_t member_value(OBJECT* object, OBMEMBER* member, OBARGS* args, DMLVALUE* out) {
    AUTOOBJECT* a = as_auto(object);
    if (!a || !a->dispatch) return msg::kObjectVariableNotSet;
    // With a member, the resolved interface and id are used; without one, the default member of
    // the object's own interface.
    IDispatch* d = member ? a->member_dispatch : a->dispatch;
    const DISPID id = member ? a->member_id : DISPID_VALUE;
    if (!d) return kMemberNotFound;
    ArgList list;
    if (uint16_t err = build_arguments(args, &list)) return err;
    VARIANT result;
    d->AddRef();
    const uint16_t err = invoke(d, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &list, &result);
    d->Release();
    if (err) return err;
    // An empty result is an error: with arguments it reports a method that gives no value, without
    // them bad server data.
    if (result.vt == VT_EMPTY) return args ? kMethodNoValue : kServerData;
    return from_variant(&result, a, out);
}

uint16_t member_call(OBJECT* object, OBMEMBER*, OBARGS* args, bool want_result, DMLVALUE* out) {
    AUTOOBJECT* a = as_auto(object);
    if (!a || !a->member_dispatch) return kMemberNotFound;
    ArgList list;
    if (uint16_t err = build_arguments(args, &list)) return err;
    VARIANT result;
    IDispatch* d = a->member_dispatch;
    d->AddRef();
    const uint16_t err = invoke(d, a->member_id, DISPATCH_METHOD, &list, want_result ? &result : nullptr);
    d->Release();
    if (err) return err;
    out->type = DML_EMPTY;
    // Only an object result is converted; any other result is cleared and the value stays empty.
    if (!want_result) return 0;
    if (result.vt == VT_DISPATCH) return from_variant(&result, a, out);
    VariantClear(&result);
    return 0;
}

uint16_t member_assign(OBJECT* object, OBMEMBER*, const DMLVALUE* value) {
    AUTOOBJECT* a = as_auto(object);
    if (!a || !a->member_dispatch) return kMemberNotFound;
    ArgList list;
    VARIANT v;
    // The value is sent as the single named put argument.
    if (uint16_t err = to_variant(value, &v)) return err;
    list.values.push_back(v);
    IDispatch* d = a->member_dispatch;
    d->AddRef();
    const uint16_t err = invoke(d, a->member_id, DISPATCH_PROPERTYPUT, &list, nullptr, true);
    d->Release();
    return err;
}

uint16_t create_for_set(const std::string& id, const std::string* file, OBJECT** out) {
    // With a file name the object is loaded from that file; otherwise it is only created or
    // reused.
    return file ? get_object(*file, id, out) : create_object(id, out);
}

// ---- Class operations ----

uint16_t server_create_named(const char* name, OBJECT* owner, uint8_t slot, OBJECT** out, int16_t position,
                             OBCLASSDESC* desc) {
    *out = nullptr;
    if (!name || !*name) return kCantCreate;
    // A name containing a dot is treated as a programmatic id; any other name makes a plain server
    // child at the given position.
    if (std::strchr(name, '.')) return create_object(name, out);
    const uint16_t err = OBCREATECHILD(owner, slot, desc->entry, name, out, nullptr, 0, position);
    return err == kFailed ? msg::kInsufficientMemory : err;
}

uint16_t object_create_named(const char* name, OBJECT* owner, uint8_t, OBJECT** out, int16_t, OBCLASSDESC*) {
    *out = nullptr;
    char server_name[32] = {};
    if (!owner || OBGETNAME(owner, server_name)) return kCantCreate;
    // The owner's name becomes the server part, so owner "Alpha" and name "Beta" give the id
    // "Alpha.Beta".
    return create_object(std::string(server_name) + "." + (name ? name : ""), out);
}

uint16_t not_instantiable(OBJECT** out, OBCLASSDESC*) {
    *out = nullptr;
    return kNotInstantiable;
}

OBJECT* construct_server(OBJECT* owner, OBCLASSDESC* desc) {
    auto* s = new SERVEROBJECT(owner, desc);
    // Slots are sized from the descriptor before the Objects collection is made in slot 0; if that
    // fails the server is destroyed and null returned.
    s->slots.assign(desc->slot_count, nullptr);
    if (OBCREATESLOTCOLLECTION(26301, kObjectsSlot, kAutoObjectClass, s)) {
        s->Destroy(1);
        return nullptr;
    }
    return s;
}

OBJECT* construct_auto(OBJECT* owner, OBCLASSDESC* desc) {
    auto* a = new AUTOOBJECT(owner, desc);
    a->slots.assign(desc->slot_count, nullptr);
    return a;
}

}  // namespace

void define_server(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->create_named = server_create_named;
    desc->create_new = not_instantiable;
    desc->construct = construct_server;
    ADDSLOT(27415, kObjectsSlot, RF_DEFAULT, 26301, desc);  // Objects
    // Installing the member operations here routes every automation member walk to resolve_path
    // and the operations above.
    AutomationPort& port = automation_port();
    port.resolve = resolve_path;
    port.value = member_value;
    port.call = member_call;
    port.assign = member_assign;
    port.create = create_for_set;
}

void define_auto_object(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->create_named = object_create_named;
    desc->create_new = not_instantiable;
    desc->construct = construct_auto;
}

uint16_t start_automation() {
    g_locale = kSystemLocale;
    // An OleInitialize failure is reported as 1.
    return FAILED(OleInitialize(nullptr)) ? 1 : 0;
}

void end_automation() {
    OBJECT* app = application();
    OBJECT* servers = app && app->slots.size() > kServersSlot ? app->slots[kServersSlot] : nullptr;
    // Every server, and with it every object, is removed before OleUninitialize so their
    // interfaces are released while COM is still initialized.
    if (OBNAMELIST* list = servers ? servers->GetItemList() : nullptr) OBLISTREMOVEALL(list);
    OleUninitialize();
}

}  // namespace qx::objects::outside

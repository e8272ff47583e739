// The window objects: ViewWindow (a data window of the multiple-window
// mode), SDIWindow (the single data window), their bases Window and
// MDIWindow, and WindowCollection (the application object's Windows with
// the defaults of new data windows).
//
// A window object never owns its window: the shell makes the object when
// it creates the window and destroys it with the window. Every property is
// read from the window when asked.
#include <cstring>
#include <string>

#include "interp/hostport.h"
#include "objects/app/app.h"
#include "objects/objects.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "qx/wincontext.h"
#include "qxplat/user.h"

namespace qx::objects::core {

using namespace qx::host;
using namespace qxplat;

namespace {

enum : uint16_t {
    kWindowClass = 26369,
    kViewWindowClass = 26340,
    kSdiWindowClass = 26364,
    kContentsId = 26619,
    kLeftId = 26426,
    kTopId = 26427,
    kWidthId = 26428,
    kHeightId = 26429,
    kCaptionId = 26430,
    kVisibleId = 26425,
    kHandleId = 26412,
    kWindowStateId = 26651,
    kActiveId = 26500,
    kDefLeftId = 26621,
    kDefTopId = 26622,
    kDefWidthId = 26623,
    kDefHeightId = 26624,
    kDefWindowStateId = 26625,
    kDefVisibleId = 26626,
    kMoveId = 27110,
    kCloseId = 27142,
    kTileId = 27143,
    kCascadeId = 27144,
    kNextId = 27145,
    kPreviousId = 27146,
    kArrangeIconsId = 27147,
    kLoadFormId = 27148,
    kOpenFormId = 27149,
    kNewFormId = 27150,
};

// The default place code of new windows.
constexpr int16_t kDefaultPlace = static_cast<int16_t>(0x8000);
enum : uint16_t { kNewMinimised = 1, kNewMaximised = 2, kNewHidden = 4 };

struct WINDOWOBJ : OBJECT {
    HWND window = nullptr;
    using OBJECT::OBJECT;
    void Attach(void* r) override { window = static_cast<HWND>(r); }
    void* GetUnderlying() override { return window; }
    uint16_t Remove() override;
};

WINDOWOBJ* W(OBJECT* o) { return dynamic_cast<WINDOWOBJ*>(o); }
HWND hwnd_of(OBJECT* o) {
    WINDOWOBJ* w = W(o);
    return w && w->window && IsWindow(w->window) ? w->window : nullptr;
}

uint16_t integer(DMLVALUE* out, int32_t n) {
    out->type = DML_INTEGER;
    out->v.i16 = static_cast<int16_t>(n);
    return 0;
}
uint16_t boolean(DMLVALUE* out, bool b) { return integer(out, b ? -1 : 0); }

// A window's rectangle, its corner in the frame's client area.
RECT client_rect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    HWND parent = GetParent(w);
    POINT corner{r.left, r.top};
    if (parent) ScreenToClient(parent, &corner);
    const LONG width = r.right - r.left, height = r.bottom - r.top;
    return RECT{corner.x, corner.y, corner.x + width, corner.y + height};
}

uint16_t state_error(HWND w) {
    if (IsZoomed(w)) return msg::kCantPerformOperationOnMaximizedWindow;
    if (IsIconic(w)) return msg::kCantPerformOperationOnMinimizedWindow;
    return 0;
}

uint16_t WINDOWOBJ::Remove() {
    if (desc->name_id == kSdiWindowClass) return kFailed;
    HWND w = hwnd_of(this);
    if (!w) return msg::kCantRemoveObject;
    SendMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    return IsWindow(w) ? msg::kCantRemoveObject : 0;
}

// ---- Window ----

uint16_t get_contents(DMLVALUE* out, OBJECT*) {
    set_object_value(out, nullptr, OBCLASSBYID(26300));
    return 0;
}

// ---- MDIWindow ----

uint16_t get_caption(DMLVALUE* out, OBJECT* o) {
    char t[128] = {};
    if (HWND w = hwnd_of(o)) GetWindowText(w, t, sizeof t);
    return text_value(out, t, std::strlen(t));
}
uint16_t set_caption(const DMLVALUE* v, OBJECT* o) {
    HWND w = hwnd_of(o);
    if (!w) return msg::kInvalidObject;
    const std::string t(v->v.str.text ? v->v.str.text : "", v->v.str.len);
    SetWindowText(w, t.c_str());
    return 0;
}

template <int Edge>
uint16_t get_edge(DMLVALUE* out, OBJECT* o) {
    HWND w = hwnd_of(o);
    if (!w) return msg::kInvalidObject;
    const RECT r = client_rect(w);
    const LONG v[4] = {r.left, r.top, r.right - r.left, r.bottom - r.top};
    return integer(out, v[Edge]);
}

// Moves the window in one step with repainting: 41 when refused.
uint16_t place(HWND w, const LONG v[4]) {
    return MoveWindow(w, v[0], v[1], v[2], v[3], TRUE) ? 0 : msg::kInvalidParameter;
}

template <int Edge>
uint16_t set_edge(const DMLVALUE* value, OBJECT* o) {
    HWND w = hwnd_of(o);
    if (!w) return msg::kInvalidObject;
    if (uint16_t err = state_error(w)) return err;
    const RECT r = client_rect(w);
    LONG v[4] = {r.left, r.top, r.right - r.left, r.bottom - r.top};
    v[Edge] = value->v.i16;
    return place(w, v);
}

uint16_t get_window_state(DMLVALUE* out, OBJECT* o) {
    HWND w = hwnd_of(o);
    if (!w) return msg::kInvalidObject;
    return integer(out, IsZoomed(w) ? 2 : IsIconic(w) ? 1 : 0);
}
uint16_t set_window_state(const DMLVALUE* v, OBJECT* o) {
    HWND w = hwnd_of(o);
    if (!w) return msg::kInvalidObject;
    const int16_t s = v->v.i16;
    if (s == 1) ShowWindow(w, SW_MINIMIZE);
    else if (s == 2) {
        // Only a window that may be sized is maximised.
        if (GetWindowLong(w, GWL_STYLE) & WS_THICKFRAME) ShowWindow(w, SW_SHOWMAXIMIZED);
    } else {
        ShowWindow(w, SW_RESTORE);
    }
    return 0;
}

uint16_t get_visible(DMLVALUE* out, OBJECT* o) {
    HWND w = hwnd_of(o);
    return boolean(out, w && IsWindowVisible(w));
}
uint16_t set_visible(const DMLVALUE* v, OBJECT* o) {
    HWND w = hwnd_of(o);
    if (!w) return msg::kInvalidObject;
    if (!v->v.i16 && IsZoomed(w)) return msg::kCantPerformOperationOnMaximizedWindow;
    ShowWindow(w, v->v.i16 ? SW_SHOW : SW_HIDE);
    return 0;
}

uint16_t get_active(DMLVALUE* out, OBJECT* o) {
    HWND w = hwnd_of(o);
    HWND active = HWNDMDICLIENT ? reinterpret_cast<HWND>(SendMessage(HWNDMDICLIENT, WM_MDIGETACTIVE, 0, 0)) : nullptr;
    return boolean(out, w && w == active);
}

uint16_t get_handle(DMLVALUE* out, OBJECT* o) {
    out->type = DML_LONG;
    out->v.i32 = static_cast<int32_t>(reinterpret_cast<uintptr_t>(hwnd_of(o)) & 0x7FFFFFFF);
    return 0;
}

uint16_t get_sdi_handle(DMLVALUE* out, OBJECT* o) {
    if (MDIMODE) return msg::kValidOnlyInSdiMode;
    return get_handle(out, o);
}

uint16_t move_method(OBARGS* args, OBJECT* o) {
    HWND w = hwnd_of(o);
    if (!w) return msg::kInvalidObject;
    if (uint16_t err = state_error(w)) return err;
    if (args->count < 1 || args->count > 4) return msg::kMethodArgumentCountMismatch;
    const RECT r = client_rect(w);
    LONG v[4] = {r.left, r.top, r.right - r.left, r.bottom - r.top};
    for (int i = 0; i < args->count; ++i) {
        int16_t n = 0;
        if (uint16_t err = ARGINT(args, i, &n)) return err;
        v[i] = n;
    }
    args->result.type = DML_EMPTY;
    return place(w, v);
}

uint16_t close_method(OBARGS* args, OBJECT* o) {
    if (args->count) return msg::kMethodArgumentCountMismatch;
    args->result.type = DML_EMPTY;
    OBJECT* held = OBADDREF(o);
    o->Remove();
    OBRELEASE(&held);
    return 0;
}

uint16_t form_not_built(OBARGS*, OBJECT*) { return msg::kInvalidStatement; }

// ---- WindowCollection ----

template <int N>
uint16_t get_default_place(DMLVALUE* out, OBJECT*) {
    const int16_t v = window_defaults()[N];
    return integer(out, v == kDefaultPlace ? -1 : v);
}
template <int N>
uint16_t set_default_place(const DMLVALUE* v, OBJECT*) {
    window_defaults()[N] = v->v.i16 < 0 ? kDefaultPlace : v->v.i16;
    return 0;
}

uint16_t get_default_state(DMLVALUE* out, OBJECT*) {
    const uint16_t f = *new_window_flags();
    return integer(out, (f & kNewMaximised) ? 2 : (f & kNewMinimised) ? 1 : 0);
}
uint16_t set_default_state(const DMLVALUE* v, OBJECT*) {
    uint16_t& f = *new_window_flags();
    f = static_cast<uint16_t>((f & ~3u) | (v->v.i16 == 2 ? kNewMaximised : v->v.i16 == 1 ? kNewMinimised : 0));
    return 0;
}
uint16_t get_default_visible(DMLVALUE* out, OBJECT*) { return boolean(out, !(*new_window_flags() & kNewHidden)); }
uint16_t set_default_visible(const DMLVALUE* v, OBJECT*) {
    uint16_t& f = *new_window_flags();
    f = static_cast<uint16_t>(v->v.i16 ? (f & ~kNewHidden) : (f | kNewHidden));
    return 0;
}

template <UINT Message>
uint16_t arrange_method(OBARGS* args, OBJECT*) {
    if (!MDIMODE || !HWNDMDICLIENT) return msg::kValidOnlyInMdiMode;
    if (args->count > (Message == WM_MDITILE ? 1 : 0)) return msg::kMethodArgumentCountMismatch;
    args->result.type = DML_EMPTY;
    WPARAM how = 0;
    if (Message == WM_MDITILE && args->count == 1) {
        int16_t n = 0;
        if (uint16_t err = ARGINT(args, 0, &n)) return err;
        how = n ? MDITILE_HORIZONTAL : MDITILE_VERTICAL;
    }
    HWND active = reinterpret_cast<HWND>(SendMessage(HWNDMDICLIENT, WM_MDIGETACTIVE, 0, 0));
    if (Message == WM_MDINEXT) SendMessage(HWNDMDICLIENT, WM_MDINEXT, reinterpret_cast<WPARAM>(active), 0);
    else if (Message == WM_MDINEXT + 1) SendMessage(HWNDMDICLIENT, WM_MDINEXT, reinterpret_cast<WPARAM>(active), 1);
    else SendMessage(HWNDMDICLIENT, Message, how, 0);
    return 0;
}

// LoadForm and OpenForm of Windows: the name is checked; opening forms in
// windows is not built yet.
uint16_t collection_form_method(OBARGS* args, OBJECT*) {
    if (args->count != 1) return msg::kMethodArgumentCountMismatch;
    std::string name;
    if (uint16_t err = ARGTEXT(args, 0, &name)) return err;
    if (name.size() > 78) return msg::kNameTooLong;
    if (name.empty()) return msg::kNoFileNameGiven;
    return msg::kInvalidStatement;
}

// ---- Class operations ----

OBJECT* construct_window(OBJECT* owner, OBCLASSDESC* desc) {
    auto* w = new WINDOWOBJ(owner, desc);
    w->slots.assign(desc->slot_count, nullptr);
    return w;
}

uint16_t not_instantiable(OBJECT** out, OBCLASSDESC*) {
    *out = nullptr;
    return msg::kNotAnInstantiableType;
}

// New data windows from Windows.Add and NEW: the window makes its object.
uint16_t create_view_window(const char* name, OBJECT*, uint8_t, OBJECT** out, int16_t, OBCLASSDESC*) {
    *out = nullptr;
    if (!MDIMODE) return msg::kValidOnlyInMdiMode;
    HWND w = nullptr;
    if (uint16_t err = new_named_data_window(name, &w)) return err;
    auto* c = w ? reinterpret_cast<WINDOWCONTEXT*>(GetWindowLongPtr(w, 0)) : nullptr;
    *out = c ? qx::objects::object_of_handle(c->object) : nullptr;
    return *out ? 0 : msg::kInsufficientMemory;
}
uint16_t create_new_view_window(OBJECT** out, OBCLASSDESC* desc) {
    return create_view_window(nullptr, root_object(), 8, out, -1, desc);
}
uint16_t named_not_instantiable(const char*, OBJECT*, uint8_t, OBJECT** out, int16_t, OBCLASSDESC*) {
    *out = nullptr;
    return msg::kNotAnInstantiableType;
}

}  // namespace

void define_window(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->construct = construct_window;
    desc->create_new = not_instantiable;
    // Windows.Add makes a data window.
    desc->create_named = create_view_window;
    ADDPROPERTY(kContentsId, MT_OBJECT, get_contents, nullptr, RF_DEFAULT, nullptr, 0, 0, desc);
}

void define_mdi_window(OBCLASSDESC*, OBCLASSDESC* desc) {
    const int32_t sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    desc->create_named = named_not_instantiable;
    ADDPROPERTY(kCaptionId, MT_TEXT, get_caption, set_caption, RF_DEFAULT, nullptr, 0, 80, desc);
    ADDPROPERTY(kTopId, MT_INTEGER, get_edge<1>, set_edge<1>, 0, nullptr, -sh, sh, desc);
    ADDPROPERTY(kLeftId, MT_INTEGER, get_edge<0>, set_edge<0>, 0, nullptr, -sw, sw, desc);
    ADDPROPERTY(kWidthId, MT_INTEGER, get_edge<2>, set_edge<2>, 0, nullptr, 0, sw, desc);
    ADDPROPERTY(kHeightId, MT_INTEGER, get_edge<3>, set_edge<3>, 0, nullptr, 0, sh, desc);
    ADDPROPERTY(kWindowStateId, MT_INTEGER, get_window_state, set_window_state, 0, nullptr, 0, 2, desc);
    ADDPROPERTY(kVisibleId, MT_INTEGER, get_visible, set_visible, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kActiveId, MT_INTEGER, get_active, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kHandleId, MT_LONG, get_handle, nullptr, 0, nullptr, 0, 0, desc);
    ADDMETHOD(kMoveId, move_method, 0, desc);
    ADDMETHOD(kCloseId, close_method, 0, desc);
}

void define_view_window(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->create_named = create_view_window;
    desc->create_new = create_new_view_window;
    ADDPROPERTY(kContentsId, MT_OBJECT, get_contents, nullptr, RF_DEFAULT, nullptr, 0, 0, desc);
    ADDMETHOD(kLoadFormId, form_not_built, 0, desc);
    ADDMETHOD(kOpenFormId, form_not_built, 0, desc);
    ADDMETHOD(kNewFormId, form_not_built, 0, desc);
}

void define_sdi_window(OBCLASSDESC*, OBCLASSDESC* desc) {
    ADDPROPERTY(kHandleId, MT_LONG, get_sdi_handle, nullptr, 0, nullptr, 0, 0, desc);
    ADDMETHOD(kLoadFormId, form_not_built, 0, desc);
    ADDMETHOD(kOpenFormId, form_not_built, 0, desc);
    ADDMETHOD(kNewFormId, form_not_built, 0, desc);
}

void define_window_collection(OBCLASSDESC*, OBCLASSDESC* desc) {
    const int32_t sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    ADDPROPERTY(kDefLeftId, MT_INTEGER, get_default_place<0>, set_default_place<0>, 0, nullptr, -32768, sw, desc);
    ADDPROPERTY(kDefTopId, MT_INTEGER, get_default_place<1>, set_default_place<1>, 0, nullptr, -32768, sh, desc);
    ADDPROPERTY(kDefWidthId, MT_INTEGER, get_default_place<2>, set_default_place<2>, 0, nullptr, -32768, sw, desc);
    ADDPROPERTY(kDefHeightId, MT_INTEGER, get_default_place<3>, set_default_place<3>, 0, nullptr, -32768, sh, desc);
    ADDPROPERTY(kDefWindowStateId, MT_INTEGER, get_default_state, set_default_state, 0, nullptr, 0, 2, desc);
    ADDPROPERTY(kDefVisibleId, MT_INTEGER, get_default_visible, set_default_visible, 0, nullptr, 0, 0, desc);
    ADDMETHOD(kTileId, arrange_method<WM_MDITILE>, 0, desc);
    ADDMETHOD(kCascadeId, arrange_method<WM_MDICASCADE>, 0, desc);
    ADDMETHOD(kNextId, arrange_method<WM_MDINEXT>, 0, desc);
    ADDMETHOD(kPreviousId, arrange_method<WM_MDINEXT + 1>, 0, desc);
    ADDMETHOD(kArrangeIconsId, arrange_method<WM_MDIICONARRANGE>, 0, desc);
    ADDMETHOD(kLoadFormId, collection_form_method, 0, desc);
    ADDMETHOD(kOpenFormId, collection_form_method, 0, desc);
}

uint16_t get_active_window_object(DMLVALUE* out) {
    HWND w = nullptr;
    if (MDIMODE && HWNDMDICLIENT) w = reinterpret_cast<HWND>(SendMessage(HWNDMDICLIENT, WM_MDIGETACTIVE, 0, 0));
    else w = current_data_window();
    auto* c = w ? reinterpret_cast<WINDOWCONTEXT*>(GetWindowLongPtr(w, 0)) : nullptr;
    set_object_value(out, c ? qx::objects::object_of_handle(c->object) : nullptr, OBCLASSBYID(kWindowClass));
    return 0;
}

}  // namespace qx::objects::core

namespace qx::objects {

uint16_t create_window_object(uint16_t class_id, const char* name, qxplat::HWND window, QXOBJHANDLE* out) {
    using namespace core;
    if (out) *out = 0;
    OBJECT* root = root_object();
    OBCLASSENTRY* entry = OBCLASSBYID(class_id);
    if (!root || !entry || root->slots.size() <= 8 || !root->slots[8]) return 0;
    const bool named = name && name[0];
    OBJECT* made = nullptr;
    uint16_t err = OBCREATECHILD(root, 8, entry, named ? name : nullptr, &made, window, named ? 0 : 2, -1);
    if (err == kFailed) return msg::kCantCreateANewObjectOrStartObject;
    if (err) return err;
    if (out) *out = handle_of(made);
    OBRELEASE(&made);
    return 0;
}

}  // namespace qx::objects

// How an object gets into a field: Insert Object (a new object of a class
// from the registration database), Paste Special (an object, a link, text
// or a record link from the clipboard) and Convert (a link into an embedded
// object, an object into a picture), with their dialogs and the look-ups of
// the registration database.
#include <cstdio>
#include <cstring>
#include <string>

#include "editors/editors.h"
#include "editors/ole/ole.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/dlgctl.h"
#include "qx/msgnum.h"
#include "qxplat/controls.h"
#include "qxplat/dialogs.h"
#include "qxplat/globalmem.h"

using namespace qxplat;
using namespace qx::editors::ole;

namespace {

// Appended to a class key to form the key whose value names that class's server. A class counts as
// insertable only when this value is non-empty.
constexpr const char* kServerPath = "\\protocol\\StdFileEditing\\server";

// Reads the default value of a key under HKEY_CLASSES_ROOT into a 256-byte buffer. Any failure,
// including a missing key, gives an empty string, so callers cannot tell an absent value from an
// empty one.
std::string class_value(const std::string& key) {
    char buf[256] = {};
    LONG size = sizeof buf;
    if (RegQueryValue(HKEY_CLASSES_ROOT, key.c_str(), buf, &size) != ERROR_SUCCESS) return {};
    return buf;
}

// Start shared by the three dialogs here. It stores the help number as the QX_PROP_DIALOG window
// property and places the dialog over the main window, or over HWNDFRAME when no main window is
// set.
void enter(HWND dialog, uint16_t help) {
    SetProp(dialog, QX_PROP_DIALOG, reinterpret_cast<HANDLE>(uintptr_t(help)));
    DLGPOSITION(dialog, context().main_window ? context().main_window : HWNDFRAME, 0, 0, 0);
}

// Control 4 is treated as the Help button. It posts an F1 key-down to the main window and leaves
// the dialog open; true tells the caller the command is handled.
bool help_pressed(HWND dialog, int id) {
    if (id != 4) return false;
    PostMessage(QXGETMAINWIN(dialog), WM_KEYDOWN, VK_F1, 0);
    return true;
}

// Asks for the item's length first, then fetches into a buffer one byte longer so the terminator
// fits, and trims at the first NUL. An index the list rejects with LB_ERR gives an empty string.
std::string list_text(HWND list, int index) {
    const LRESULT n = SendMessage(list, LB_GETTEXTLEN, WPARAM(index), 0);
    if (n == LB_ERR || n < 0) return {};
    std::string s(size_t(n) + 1, '\0');
    SendMessage(list, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(s.data()));
    s.resize(std::strlen(s.c_str()));
    return s;
}

// Class, document and item of link data ("cls\0doc\0item\0\0").
struct ClassDocItem {
    std::string cls, doc, item;
};
// Reads three NUL-terminated strings laid end to end, so the data must hold three terminators. For
// example "Cls\0a.doc\0sel\0\0" gives cls "Cls", doc "a.doc" and item "sel".
ClassDocItem split_link(const char* data) {
    ClassDocItem t;
    t.cls = data;
    const char* p = data + t.cls.size() + 1;
    t.doc = p;
    p += t.doc.size() + 1;
    t.item = p;
    return t;
}
// The clipboard must already be open. The block's NULs are counted within GlobalSize, and the
// block is split only when three are found, so a shorter block returns false and leaves out
// untouched.
bool clipboard_link_texts(UINT format, ClassDocItem* out) {
    HGLOBAL h = HGLOBAL(GetClipboardData(format));
    if (!h) return false;
    const size_t n = GlobalSize(h);
    const char* p = static_cast<const char*>(GlobalLock(h));
    bool ok = false;
    if (p) {
        int nuls = 0;
        for (size_t i = 0; i < n && nuls < 3; ++i) nuls += p[i] == 0;
        if (nuls >= 3) {
            *out = split_link(p);
            ok = true;
        }
        GlobalUnlock(h);
    }
    return ok;
}

// OLEREADCLASSNAME falls back to the class key itself when no readable name is registered, so the
// result is only empty for an empty key.
std::string readable_name(const std::string& cls) {
    char buf[256] = {};
    OLEREADCLASSNAME(cls.c_str(), buf, sizeof buf);
    return buf;
}

// ---- Insert Object ----

char* g_insert_class = nullptr;

}  // namespace

extern "C" {

// Insert Object dialog. List 100 shows readable class names, and OK or a double-click maps the
// chosen name back to its class key in g_insert_class. OLEINSERTOBJECT points that at its own
// 256-byte buffer only while the dialog runs.
BOOL OLEINSERTPROC(HWND dialog, UINT message, WPARAM wp, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            enter(dialog, 230);
            HWND list = GetDlgItem(dialog, 100);
            OLELISTSERVERS(list);
            SendMessage(list, LB_SETCURSEL, 0, 0);
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wp);
            if (help_pressed(dialog, id)) return TRUE;
            if (id == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            // OK and a double-click on the list take the same path. A failed reverse lookup beeps
            // just like having no selection.
            if (id == IDOK || (id == 100 && HIWORD(wp) == LBN_DBLCLK)) {
                HWND list = GetDlgItem(dialog, 100);
                const LRESULT at = SendMessage(list, LB_GETCURSEL, 0, 0);
                // Nothing chosen: the dialog stays.
                if (at == LB_ERR || !OLEFINDCLASS(list_text(list, int(at)).c_str(), g_insert_class)) {
                    MessageBeep(0);
                    return TRUE;
                }
                // A result of 1 is the only one OLEINSERTOBJECT goes on with; 0 from Cancel
                // becomes a break.
                EndDialog(dialog, 1);
                return TRUE;
            }
            return FALSE;
        }
        default: return FALSE;
    }
}

}  // extern "C"

namespace {

// ---- Paste Special ----

struct PasteState {
    // Before the dialog this is 0 when the request has an owner and 9 when it has none; 9 keeps
    // the object row out of the list. After OK it is 1 for the CF_TEXT row, 2 for the "Link" row,
    // 3 to embed and 4 to link the object.
    uint16_t kind = 0;
    // Both are set when the dialog starts, from the library's create-from-clipboard and
    // link-from-clipboard queries.
    bool embeddable = false, linkable = false;
    // Text of the object row: the readable class name followed by "  Object".
    std::string object_entry;
    // The chosen row's text, cut to 255 characters.
    char text[256] = {};
};
// Points at OLEPASTESPECIAL's local state only while its dialog runs; it is null at all other
// times.
PasteState* g_paste = nullptr;

// Enables Paste (103) and Paste Link (104) to match the selected row. The "Link" row allows only
// linking and the text row only pasting. The object row allows whatever the clipboard supports,
// and with no selection both buttons are off.
void paste_buttons(HWND dialog) {
    HWND list = GetDlgItem(dialog, 102);
    const LRESULT at = SendMessage(list, LB_GETCURSEL, 0, 0);
    const std::string t = at == LB_ERR ? std::string() : list_text(list, int(at));
    bool paste = false, link = false;
    if (t == "Link") {
        link = true;
    } else if (t == text_of(20807)) {
        paste = true;
    } else if (!t.empty()) {
        paste = g_paste->embeddable;
        link = g_paste->linkable;
    }
    EnableWindow(GetDlgItem(dialog, 103), paste);
    EnableWindow(GetDlgItem(dialog, 104), link);
}

// Turns the selected row into a kind. For the object row with both embedding and linking possible,
// OK or a double-click gives 3 and Paste Link gives 4; with only linking possible any button gives
// 4. The "Link" and text rows are matched first, so their texts win over the object row.
void paste_choose(HWND dialog, bool link_pressed) {
    HWND list = GetDlgItem(dialog, 102);
    const LRESULT at = SendMessage(list, LB_GETCURSEL, 0, 0);
    if (at == LB_ERR) {
        MessageBeep(0);
        return;
    }
    const std::string t = list_text(list, int(at));
    std::snprintf(g_paste->text, sizeof g_paste->text, "%s", t.c_str());
    if (t == "Link") {
        g_paste->kind = 2;
    } else if (t == text_of(20807)) {
        g_paste->kind = 1;
    } else if (link_pressed || (g_paste->linkable && !g_paste->embeddable)) {
        g_paste->kind = 4;
    } else if (g_paste->embeddable) {
        g_paste->kind = 3;
    } else {
        MessageBeep(0);
        return;
    }
    EndDialog(dialog, 1);
}

}  // namespace

// Paste Special dialog. When it starts it fills rows in this order: object, text, "Link". It also
// shows the class, file and item from the clipboard's link data. If the clipboard cannot be opened
// the list stays empty and both buttons are disabled.
extern "C" BOOL OLEPASTESPECIALPROC(HWND dialog, UINT message, WPARAM wp, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            enter(dialog, 231);
            HWND list = GetDlgItem(dialog, 102);
            PasteState* s = g_paste;
            if (OpenClipboard(dialog)) {
                s->embeddable = lib().QueryCreateFromClip("StdFileEditing", OLERENDER_DRAW, 0) == OLE_OK;
                s->linkable = lib().QueryLinkFromClip("StdFileEditing", OLERENDER_DRAW, 0) == OLE_OK;
                ClassDocItem t;
                // The object-link format is read first when linking is possible. The owner-link
                // format is read only when that fails and embedding is possible, so t comes from
                // the first read that succeeds.
                const bool have = (s->linkable && clipboard_link_texts(format_objectlink(), &t)) ||
                                  (s->embeddable && clipboard_link_texts(format_ownerlink(), &t));
                if (have) {
                    const std::string readable = readable_name(t.cls);
                    SetDlgItemText(dialog, 100, readable.c_str());
                    SetDlgItemText(dialog, 101, (file_part(t.doc) + " " + t.item).c_str());
                    // With kind 9 (no owner) the class and document are still shown, but no object
                    // row is offered.
                    if (s->kind == 0) {
                        s->object_entry = readable + "  Object";
                        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s->object_entry.c_str()));
                    }
                }
                if (IsClipboardFormatAvailable(CF_TEXT)) {
                    const std::string text = text_of(20807);
                    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
                }
                if (IsClipboardFormatAvailable(format_link()))
                    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Link"));
                CloseClipboard();
            }
            // On an empty list the selection fails, so paste_buttons sees LB_ERR and disables both
            // buttons.
            SendMessage(list, LB_SETCURSEL, 0, 0);
            paste_buttons(dialog);
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wp);
            if (help_pressed(dialog, id)) return TRUE;
            if (id == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            if (id == 102 && HIWORD(wp) == LBN_SELCHANGE) {
                paste_buttons(dialog);
                return TRUE;
            }
            if (id == IDOK || id == 103 || id == 104 || (id == 102 && HIWORD(wp) == LBN_DBLCLK)) {
                // Paste and Paste Link do nothing while their button is disabled, so their choice
                // always matches paste_buttons. OK has no such check and relies on paste_choose's
                // own rules.
                if ((id == 103 || id == 104) && !IsWindowEnabled(GetDlgItem(dialog, id))) return TRUE;
                paste_choose(dialog, id == 104);
                return TRUE;
            }
            return FALSE;
        }
        default: return FALSE;
    }
}

namespace {

// ---- Convert ----

OLEOBJRECORD* g_convert = nullptr;

}  // namespace

// Convert dialog. For a link it offers the row from 20587 (to embedded) and a picture row; for any
// other object it offers only the picture row. It shows the class, and for links also the file and
// item.
extern "C" BOOL OLECONVERTPROC(HWND dialog, UINT message, WPARAM wp, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            enter(dialog, 235);
            HWND list = GetDlgItem(dialog, 102);
            char data[1024];
            OLEOBJRECORD* r = g_convert;
            if (r->type == OT_LINK) {
                const std::string entry = text_of(20587);
                SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
                if (OLEGETLINKDATA(r, format_objectlink(), data, sizeof data)) {
                    const ClassDocItem t = split_link(data);
                    SetDlgItemText(dialog, 100, readable_name(t.cls).c_str());
                    SetDlgItemText(dialog, 101, (file_part(t.doc) + " " + t.item).c_str());
                }
            } else if (OLEGETLINKDATA(r, format_ownerlink(), data, sizeof data)) {
                SetDlgItemText(dialog, 100, readable_name(split_link(data).cls).c_str());
            }
            const std::string picture = text_of(20588);
            SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(picture.c_str()));
            SendMessage(list, LB_SETCURSEL, 0, 0);
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wp);
            if (help_pressed(dialog, id)) return TRUE;
            if (id == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            if (id == IDOK || (id == 102 && HIWORD(wp) == LBN_DBLCLK)) {
                HWND list = GetDlgItem(dialog, 102);
                const LRESULT at = SendMessage(list, LB_GETCURSEL, 0, 0);
                if (at == LB_ERR) {
                    MessageBeep(0);
                    return TRUE;
                }
                const std::string t = list_text(list, int(at));
                // Any row other than 20587 requests a picture. The flag is ORed into requests, and
                // OLECONVERTOBJECT reads it and clears it.
                g_convert->requests |= t == text_of(20587) ? ORQ_TO_EMBEDDED : ORQ_TO_STATIC;
                EndDialog(dialog, 1);
                return TRUE;
            }
            return FALSE;
        }
        default: return FALSE;
    }
}

namespace {

// The rule before an object replaces another: asks, then reuses the record
// that shows the old object (keeping the old object as its backup) or makes
// a new one.
uint16_t take_record(OLEOPENREQUEST* q, OLEOBJRECORD** out, bool* reused) {
    *out = nullptr;
    *reused = false;
    // Only a request that names an existing object asks the replace question. Any answer but yes
    // breaks before a record is touched.
    if (q->object_id != OLE_NONE) {
        if (qx::host::show_message_box(20596, 20001, MBS_YESNO_NO) != 1) return qx::msg::kBreak;
        if (OLEOBJRECORD* r = record_of_id(q->document, q->object_id)) {
            // An older backup is deleted first, so at most one is held. Then the current object
            // becomes the backup and the object slot is emptied for the new creation to fill.
            if (r->backup) OLEWAIT(lib().Delete(r->backup), r, 1);
            r->backup = r->object;
            r->object = nullptr;
            // A field given in the request replaces the record's field; otherwise the record keeps
            // its own.
            r->field = q->field ? q->field : r->field;
            q->result = r;
            *out = r;
            *reused = true;
            return 0;
        }
    }
    // Reached with no object id, or when no record matches it. OLENEWOBJECTRECORD's return is
    // passed on as the error code.
    return OLENEWOBJECTRECORD(q->document, q, out);
}

// A failed creation: a reused record gets its old object back and keeps its
// window; only a new record goes.
void undo_record(OLEOBJRECORD* r, bool reused, OLEOPENREQUEST* q) {
    if (reused) {
        // A partly made object is released before the backup takes its place again.
        if (r->object) lib().Release(r->object);
        r->object = r->backup;
        r->backup = nullptr;
        // Repaints so the window shows the restored object.
        if (r->window) InvalidateRect(r->window, nullptr, TRUE);
    } else {
        OLEFREEOBJECTRECORD(r->document, r);
    }
    // A reused record stays the request's result; a new record has just been freed, so the result
    // is cleared.
    if (q) q->result = reused ? r : nullptr;
}

}  // namespace

extern "C" {

// Empties the list, then walks the class keys until RegEnumKey fails. A row is added only for a
// key with a non-empty server value and a non-empty readable name. The return value counts the
// rows added.
uint16_t OLELISTSERVERS(HWND list) {
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    char cls[256];
    uint16_t count = 0;
    for (DWORD i = 0; RegEnumKey(HKEY_CLASSES_ROOT, i, cls, sizeof cls) == ERROR_SUCCESS; ++i) {
        if (class_value(std::string(cls) + kServerPath).empty()) continue;
        const std::string readable = class_value(cls);
        if (readable.empty()) continue;
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(readable.c_str()));
        ++count;
    }
    return count;
}

// Returns the first class key, in enumeration order, whose readable value exactly equals readable.
// It writes up to 255 characters plus NUL into a buffer taken to be 256 bytes. If two classes
// share a readable name, the first one found wins.
uint16_t OLEFINDCLASS(const char* readable, char* buffer) {
    char cls[256];
    for (DWORD i = 0; RegEnumKey(HKEY_CLASSES_ROOT, i, cls, sizeof cls) == ERROR_SUCCESS; ++i)
        if (!class_value(cls).empty() && class_value(cls) == readable) {
            std::snprintf(buffer, 256, "%s", cls);
            return 1;
        }
    return 0;
}

// Writes the readable name, or the class key when there is none, cut to size-2 and ended with two
// NULs. For example, size 6 and "Drawing" give "Draw\0\0" and return 4. The fallback to the key
// still fills the buffer but returns 0.
uint16_t OLEREADCLASSNAME(const char* cls, char* buffer, uint16_t size) {
    if (!buffer || size < 2) return 0;
    const std::string v = class_value(cls);
    const std::string shown = v.empty() ? std::string(cls) : v;
    const size_t n = std::min<size_t>(shown.size(), size - 2u);
    std::memcpy(buffer, shown.data(), n);
    buffer[n] = 0;
    buffer[n + 1] = 0;
    return v.empty() ? 0 : uint16_t(n);
}

// Reads the verbs under numbered subkeys 0, 1, 2 and so on, stopping at the first missing number.
// They are packed as NUL-separated strings with an extra final NUL. For example "Edit" and "Play"
// with size 64 give "Edit\0Play\0\0" and return 2.
uint16_t OLEREADVERBS(const char* cls, char* buffer, uint16_t size) {
    if (!buffer || size < 2) return 0;
    buffer[0] = buffer[1] = 0;
    HKEY key = 0;
    const std::string path = std::string(cls) + "\\protocol\\StdFileEditing\\verb";
    if (RegOpenKey(HKEY_CLASSES_ROOT, path.c_str(), &key) != ERROR_SUCCESS) return 0;
    uint16_t count = 0;
    size_t at = 0;
    for (;; ++count) {
        char number[8], verb[256] = {};
        std::snprintf(number, sizeof number, "%u", unsigned(count));
        LONG n = sizeof verb;
        if (RegQueryValue(key, number, verb, &n) != ERROR_SUCCESS) break;
        const size_t len = std::strlen(verb);
        // A verb needs len+1 bytes plus one for the closing NUL. One that does not fit stops the
        // list and is not counted.
        if (at + len + 2 > size) break;
        std::memcpy(buffer + at, verb, len + 1);
        at += len + 1;
        buffer[at] = 0;
    }
    RegCloseKey(key);
    return count;
}

// Nonzero when the clipboard holds something that could be either embedded or linked.
uint16_t OLECANPASTE(void) {
    return lib().QueryCreateFromClip("StdFileEditing", OLERENDER_DRAW, 0) == OLE_OK ||
           lib().QueryLinkFromClip("StdFileEditing", OLERENDER_DRAW, 0) == OLE_OK;
}

// Runs Insert Object with a local class buffer, then replaces or makes a record via take_record,
// creates the object and gives it a window. A record that already has a window only has its
// information refreshed.
uint16_t OLEINSERTOBJECT(OLEOPENREQUEST* q) {
    char cls[256] = {};
    g_insert_class = cls;
    const intptr_t answer = qx::host::run_dialog_template(16067, OLEINSERTPROC, 0);
    g_insert_class = nullptr;
    // Any dialog result other than 1 (including Cancel) returns a break without touching a record.
    if (answer != 1) return qx::msg::kBreak;
    OLEOBJRECORD* r = nullptr;
    bool reused = false;
    if (uint16_t e = take_record(q, &r, &reused)) return e;
    OLEDOCUMENT* d = q->document;
    const OLESTATUS s =
        lib().Create("StdFileEditing", &r->client, cls, d->client_doc, r->name, &r->object, OLERENDER_DRAW, 0);
    // A nonzero OLEWAIT result is a failure, and so is a call that reports success but leaves no
    // object.
    if (OLEWAIT(s, r, 1) || !r->object) {
        undo_record(r, reused, q);
        return qx::msg::kCantCreateANewObjectOrStartObject;
    }
    r->open = 1;
    // Marks the object as new and clears the changed flag, keeping all other state bits.
    r->state = uint8_t((r->state & ~ORS_CHANGED) | ORS_NEW);
    if (r->window) {
        OLEREFRESHINFO(r, d);
        return 0;
    }
    RECT rect = q->rect;
    // When the window cannot be made, only the request's result is cleared.
    if (!OLECREATEWINDOW(0, r, &rect, q->mode, q->title)) {
        q->result = nullptr;
        return qx::msg::kProblemOpeningWindow;
    }
    return 0;
}

// Kinds 1 and 2 are only returned for the caller to handle. Only kinds 3 and 4 create an object
// here.
uint16_t OLEPASTESPECIAL(uint16_t* kind, OLEOPENREQUEST* q) {
    *kind = 0;
    HWND main = context().main_window;
    // The clipboard is opened and closed at once, only to check that it can be opened before the
    // dialog is shown.
    if (!OpenClipboard(main)) return qx::msg::kCantOpenTheClipboard;
    CloseClipboard();
    PasteState state;
    // A request without an owner gets kind 9, which hides the object row.
    state.kind = q->owner ? 0 : 9;
    g_paste = &state;
    const intptr_t answer = qx::host::run_dialog_template(16068, OLEPASTESPECIALPROC, 0);
    g_paste = nullptr;
    if (answer != 1) return qx::msg::kBreak;
    *kind = state.kind;
    if (state.kind != 3 && state.kind != 4) return 0;
    OLEOBJRECORD* r = nullptr;
    bool reused = false;
    if (uint16_t e = take_record(q, &r, &reused)) return e;
    if (!OpenClipboard(main)) {
        undo_record(r, reused, q);
        return qx::msg::kCantOpenTheClipboard;
    }
    OLEDOCUMENT* d = q->document;
    OLESTATUS s;
    if (state.kind == 4) {
        s = lib().CreateLinkFromClip("StdFileEditing", &r->client, d->client_doc, r->name, &r->object,
                                     OLERENDER_DRAW, 0);
    } else {
        s = lib().CreateFromClip("StdFileEditing", &r->client, d->client_doc, r->name, &r->object, OLERENDER_DRAW, 0);
        // When a normal embed fails with anything but OLE_WAIT_FOR_RELEASE, a second try makes a
        // static picture from the clipboard.
        if (s != OLE_OK && s != OLE_WAIT_FOR_RELEASE)
            s = lib().CreateFromClip("Static", &r->client, d->client_doc, r->name, &r->object, OLERENDER_DRAW, 0);
    }
    // The clipboard stays open until the wait is over.
    const uint16_t e = OLEWAIT(s, r, 1);
    CloseClipboard();
    if (e || !r->object) {
        undo_record(r, reused, q);
        return qx::msg::kCantCreateANewObjectOrStartObject;
    }
    r->state = uint8_t((r->state & ~ORS_CHANGED) | ORS_NEW);
    if (r->window) {
        OLEREFRESHINFO(r, d);
    } else {
        RECT rect = q->rect;
        if (!OLECREATEWINDOW(1, r, &rect, q->mode, q->title)) {
            q->result = nullptr;
            return qx::msg::kProblemOpeningWindow;
        }
        // A new window is shown without taking activation.
        ShowWindow(r->window, SW_SHOWNA);
    }
    // Both a new and an existing window receive message 1027 with OLE_CHANGED and the record.
    SendMessage(r->window, 1027, OLE_CHANGED, reinterpret_cast<LPARAM>(r));
    return 0;
}

// Converts a link into an embedded object or any object into a static one, as the Convert dialog
// requested. The link is first updated with OUL_ASK, and a refusal or failure ends without change.
// A failed creation also leaves the old object in place.
uint16_t OLECONVERTOBJECT(OLEOBJRECORD* r) {
    if (!r || !r->object) return qx::msg::kCantOpenOleObject;
    g_convert = r;
    const intptr_t answer = qx::host::run_dialog_template(16070, OLECONVERTPROC, 0);
    g_convert = nullptr;
    if (answer != 1) return 0;
    const bool to_embedded = r->requests & ORQ_TO_EMBEDDED;
    // Both request flags are cleared before any early return, so a later call never sees a stale
    // request.
    r->requests &= uint8_t(~(ORQ_TO_EMBEDDED | ORQ_TO_STATIC));
    // Converting to embedded applies only to links; for other objects the request is dropped.
    if (to_embedded && r->type != OT_LINK) return 0;
    if (!OLEUPDATELINK(context().main_window, r, OUL_ASK)) return 0;
    OLEDOCUMENT* d = r->document;
    LPOLEOBJECT made = nullptr;
    const OLESTATUS s = to_embedded
                            ? lib().CopyFromLink(r->object, "StdFileEditing", &r->client, d->client_doc, r->name, &made)
                            : lib().ObjectConvert(r->object, "Static", &r->client, d->client_doc, r->name, &made);
    if (OLEWAIT(s, r, 1) || !made) {
        return to_embedded ? qx::msg::kCantCreateANewObjectOrStartObject : qx::msg::kCantOpenOleObject;
    }
    LPOLEOBJECT old = r->object;
    r->object = made;
    r->state |= ORS_CHANGED;
    store_reference(r, false);
    // The type and the update option change only once the old object is deleted. The option -1 is
    // the same one cut_links gives to a link cut into a picture.
    if (OLEWAIT(lib().Delete(old), r, 1) == 0) {
        r->update_option = -1;
        r->type = to_embedded ? OT_EMBEDDED : OT_STATIC;
    }
    if (r->window) InvalidateRect(r->window, nullptr, TRUE);
    return 0;
}

}  // extern "C"

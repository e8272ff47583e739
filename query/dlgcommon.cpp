// The library's entry, the dialog runner and the helpers every dialog of
// the library shares: placement, errors, control texts, file requests and
// copies of queries and lists.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "qr_dialogs.h"
#include "qx/catalogue.h"
#include "qx/errortext.h"
#include "qx/reqdlg.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qx/util_dos.h"
#include "qxplat/charset.h"

using namespace qxplat;

namespace qx::query::dlg {
namespace {

// The instance handle passed to LIBMAIN.
std::atomic<uintptr_t> g_instance{0};
// The help context of the dialog now running. QRYDODIALOG sets it before the dialog is made and
// restores the outer value afterwards.
uint16_t g_help = 0;

constexpr size_t kFileNameRoom = 96;  // a request's answer: a path of at most 78 characters
// The maximum text length given to the file request.
constexpr uint16_t kFileNameLength = 8;

}  // namespace

uint16_t help_context() {
    return g_help;
}

void set_help_context(uint16_t help) {
    g_help = help;
}

// Intended for dialog set-up. The dialog records the help context set by QRYDODIALOG and is placed
// relative to its owner.
void open_dialog(HWND dialog) {
    SetProp(dialog, QX_PROP_DIALOG, reinterpret_cast<HANDLE>(uintptr_t(g_help)));
    DLGPOSITION(dialog, owner_of(dialog), 0, 0, 0);
}

// The request pointer is kept in the dialog's user data. The dialog does not own it.
void keep_request(HWND dialog, void* request) {
    SetWindowLongPtr(dialog, GWL_USERDATA, reinterpret_cast<intptr_t>(request));
}

HWND owner_of(HWND dialog) {
    return GetWindow(dialog, GW_OWNER);
}

// An error of 0 shows nothing. A null window falls back to the active window.
void show_error(HWND window, uint16_t error) {
    if (!error) return;
    if (!window) window = GetActiveWindow();
    if (error > QXERR_NUMBER)  // a string of the library's own beyond the message numbers
        QXMSGREQ(window, error, 0, MB_OK | MB_ICONEXCLAMATION);
    else
        QXERROR(window, QX_ERRORTEXT_KEEP, error);
}

// The buffer has room for max characters and a terminator, and is cut to the count returned. A
// count of 0 or less gives an empty string.
std::string item_text(HWND dialog, int item, size_t max) {
    std::string s(max + 1, '\0');
    const int n = DLGGETOEM(dialog, item, s.data(), int(max + 1));
    s.resize(n > 0 ? size_t(n) : 0);
    return s;
}

void set_item_text(HWND dialog, int item, const std::string& oem) {
    DLGSETOEM(dialog, item, text_arg(oem.c_str()));
}

std::string list_line(HWND list, int index) {
    // A negative length means the index is not valid, and an empty string is returned.
    const LRESULT n = SendMessage(list, LB_GETTEXTLEN, WPARAM(index), 0);
    if (n < 0) return {};
    std::string s(size_t(n) + 1, '\0');
    const LRESULT m = SendMessage(list, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(s.data()));
    s.resize(m > 0 ? size_t(m) : 0);
    return s;
}

int list_selection(HWND dialog, int item) {
    // A negative result, such as when nothing is selected, is passed through unchanged.
    return int(SendDlgItemMessage(dialog, item, LB_GETCURSEL, 0, 0));
}

int list_count(HWND dialog, int item) {
    // Any result of 0 or less counts as an empty list.
    const LRESULT n = SendDlgItemMessage(dialog, item, LB_GETCOUNT, 0, 0);
    return n > 0 ? int(n) : 0;
}

uint16_t source_text(const char* bound, size_t max, std::string* out) {
    out->clear();
    // Null or empty bound text gives an empty result and 0. On an error from EXUNCRUN, out stays
    // empty.
    if (!bound || !*bound) return 0;
    std::string buf(max + 1, '\0');
    uint16_t length = static_cast<uint16_t>(max + 1);
    if (uint16_t e = EXUNCRUN(bound, buf.data(), &length)) return e;
    out->assign(buf.c_str());
    return 0;
}

uint16_t item_number(HWND dialog, int item) {
    // Only leading digits count. For example, "12a" gives 12, empty text gives 0, and "70000"
    // gives 65535.
    const std::string s = item_text(dialog, item, 10);
    uint32_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        n = n * 10 + uint32_t(c - '0');
        // Clamping at every step keeps n within uint32_t, since 65535 * 10 + 9 fits.
        if (n > 0xFFFF) n = 0xFFFF;
    }
    return uint16_t(n);
}

void check(HWND dialog, int item, bool on) {
    CheckDlgButton(dialog, item, on ? 1 : 0);
}

bool checked(HWND dialog, int item) {
    return IsDlgButtonChecked(dialog, item) != 0;
}

void enable(HWND dialog, int item, bool on) {
    EnableWindow(GetDlgItem(dialog, item), on ? TRUE : FALSE);
}

void show(HWND dialog, int item, bool on) {
    if (HWND w = GetDlgItem(dialog, item)) {
        ShowWindow(w, on ? SW_SHOW : SW_HIDE);
        // A hidden control is also disabled. Showing it again does not enable it; that needs
        // enable().
        if (!on) EnableWindow(w, FALSE);
    }
}

void set_caption(HWND dialog, int item, uint16_t string_id) {
    SetDlgItemText(dialog, item, load_ansi_string(string_id).c_str());
}

std::string dialog_title(QXTEXT title, const QUERYRECORD* query) {
    std::string s;
    // A value below 0x10000 is taken as a string number. Anything larger is a pointer to OEM text,
    // which is converted to ANSI.
    if (title && title < 0x10000) {
        s = load_ansi_string(static_cast<uint16_t>(title));
    } else if (title) {
        s = reinterpret_cast<const char*>(title);
        OemToAnsiBuff(s.data(), s.data(), s.size());
    }
    if (!query) return s;
    const char* path = query->file.path;
    // The title is followed by the file name after the last backslash, or by the untitled string
    // when the query has no file. For example, "C:\Q\SALES.QXQ" adds "SALES.QXQ".
    if ((query->options & QO_FILE) && path[0]) {
        const char* name = std::strrchr(path, '\\');
        std::string n = name ? name + 1 : path;
        OemToAnsiBuff(n.data(), n.data(), n.size());
        return s + n;
    }
    return s + load_ansi_string(str::kUntitled);
}

// --- Files ---------------------------------------------------------------------------

namespace {

// The full upper-case path of a name with the extension of the kind.
std::string full_path(const std::string& name, uint16_t kind) {
    char buf[kFileNameRoom] = {};
    // An empty name, or one too long for a path, is returned unchanged, and so is a name
    // PATHMAKEFULL fails on. Otherwise the extension of the kind is appended.
    if (name.empty() || name.size() >= dos::kPathMax) return name;
    std::memcpy(buf, name.c_str(), name.size() + 1);
    if (PATHMAKEFULL(buf, 0)) return name;
    return std::string(buf) + (kind == QK_QUERY ? ".QXQ" : ".QXU");
}

}  // namespace

bool ask_file_name(HWND owner, uint16_t kind, bool save, uint16_t help, std::string* name) {
    char text[kFileNameRoom] = {};
    // The current name fills the request, cut to the buffer less its terminator.
    std::strncpy(text, name->c_str(), sizeof text - 1);
    AUTODLGREQUEST r{};
    r.owner = owner;
    const bool query = kind == QK_QUERY;
    r.prompt =
        save ? (query ? str::kSaveQuery : str::kSaveUpdate) : (query ? str::kOpenQuery : str::kOpenUpdate);
    r.text = text;
    r.max_len = kFileNameLength;
    r.flags_a = ADA_NEEDTEXT | ADA_FILENAME;
    r.kind = ADK_FILES;
    r.options = save ? uint8_t(ADO_COMMON & ~ADO_OPEN) : uint8_t(ADO_OPEN);
    // Splitting the path is asked for only when saving with a name already filled in.
    if (save && text[0]) r.options |= ADO_SPLITPATH;
    std::strcpy(r.pattern, query ? "*.QXQ" : "*.QXU");
    r.help_id = help;
    const int16_t result = AUTODIALOG(&r);
    // A negative result means the request could not be shown, and QXNODIALOG reports that.
    if (result < 0) QXNODIALOG(owner);
    // The name is replaced only when the request returns 1.
    if (result != 1) return false;
    *name = text;
    return true;
}

bool open_query_file(HWND dialog, QUERYRECORD* query, uint16_t help) {
    // Update queries load as updates; every other kind loads as a query.
    const uint16_t kind = query->kind == QK_UPDATE ? uint16_t(QK_UPDATE) : uint16_t(QK_QUERY);
    std::string name;
    if (!ask_file_name(dialog, kind, false, help, &name)) return false;
    const uint16_t e =
        kind == QK_QUERY ? QRYLOADQUERY(query, name.c_str()) : QRYLOADUPDATE(query, name.c_str());
    // This code still counts as a successful load, after an information message.
    if (e == msg::kQbeNotRetained) {
        QXMSGREQ(dialog, str::kQbeNotice, 0, MB_OK | MB_ICONINFORMATION);
        return true;
    }
    if (e) {
        show_error(dialog, e);
        return false;
    }
    return true;
}

bool save_query_file(HWND dialog, QUERYRECORD* query, uint16_t help) {
    std::string name = (query->options & QO_FILE) ? query->file.path : "";
    if (!ask_file_name(dialog, query->kind, true, help, &name)) return false;
    const std::string path = full_path(name, query->kind);
    // A confirmation is asked only when the target differs, ignoring case, from the query's own
    // file and DOSTESTFILE returns 0 for it. Cancelling the question cancels the save.
    if (STRCOMPAREI(path.c_str(), query->file.path) != 0 && DOSTESTFILE(path.c_str()) == 0) {
        char question[QX_REPLACEFILEMSG_ROOM] = {};
        if (uint16_t e = REPLACEFILEMSG(question, path.c_str())) {
            show_error(dialog, e);
            return false;
        }
        if (QXMSGREQ(dialog, text_arg(question), 0, MB_OKCANCEL | MB_ICONQUESTION) != 1) return false;
    }
    if (uint16_t e = QRYSAVEQUERY(query, path.c_str())) {
        show_error(dialog, e);
        return false;
    }
    return true;
}

// --- Texts in edits -------------------------------------------------------------------

void show_texts(HWND dialog, const QUERYRECORD* query, const TextEdit* edits, size_t count) {
    for (size_t k = 0; k < count; ++k) {
        std::string source;
        // On an error, the edit is still set, to the empty text source_text leaves.
        if (uint16_t e = source_text(query->text[edits[k].text], QT_CAPACITY, &source)) show_error(dialog, e);
        set_item_text(dialog, edits[k].item, source);
    }
}

// Typed texts are written into the query before QRYCHKEVAL checks all of them together. On
// failure, every saved text is restored and *failing is set to the item whose mask matches; it
// stays unchanged if none matches.
uint16_t read_texts(HWND dialog, QUERYRECORD* query, const TextEdit* edits, size_t count, int* failing) {
    std::vector<std::string> saved(count);
    for (size_t k = 0; k < count; ++k) {
        char* text = query->text[edits[k].text];
        if (!text) continue;
        const uint16_t capacity = query->capacity[edits[k].text];
        // capacity + 2 bytes are saved, the same span copy_query copies.
        saved[k].assign(text, capacity + 2u);
        // At most capacity characters are read, so the text and its terminator fit in the block.
        const std::string typed = item_text(dialog, edits[k].item, capacity);
        std::memcpy(text, typed.c_str(), typed.size() + 1);
    }
    uint16_t which = 0;
    const uint16_t e = QRYCHKEVAL(query, &which);
    if (!e) {
        query->options &= static_cast<uint16_t>(~QO_LISTS);
        return 0;
    }
    for (size_t k = 0; k < count; ++k) {
        if (query->text[edits[k].text])
            std::memcpy(query->text[edits[k].text], saved[k].data(), saved[k].size());
        if (which == kTextMask[edits[k].text]) *failing = edits[k].item;
    }
    return e;
}

// --- Copies --------------------------------------------------------------------------

void copy_query(QUERYRECORD* to, const QUERYRECORD* from) {
    for (uint16_t k = 0; k < QT_COUNT; ++k) {
        if (!from->text[k]) continue;
        // A block of the same capacity is reused. Otherwise a new block comes from the source's
        // host heap, and if that allocation fails the slot stays null and the copy moves on.
        if (!to->text[k] || to->capacity[k] != from->capacity[k]) {
            if (to->text[k]) SUBHEAPFREE(to->text[k]);
            to->text[k] = nullptr;
            void* block = nullptr;
            if (SUBHEAPALLOC(from->host->heap, from->capacity[k] + 2u, &block) || !block) continue;
            to->text[k] = static_cast<char*>(block);
            to->capacity[k] = from->capacity[k];
        }
        std::memcpy(to->text[k], from->text[k], from->capacity[k] + 2u);
    }
    // Every field is copied except QO_LISTS, which is cleared.
    to->options = static_cast<uint16_t>(from->options & ~QO_LISTS);
    to->kind = from->kind;
    to->report_options = from->report_options;
    to->header_options = from->header_options;
    to->file = from->file;
    to->words[0] = from->words[0];
    to->words[1] = from->words[1];
    to->host = from->host;
    to->crosstab_summary = from->crosstab_summary;
}

REPENTRY* insert_entry(LISTHEAD* list, REPENTRY* after) {
    LISTNODE* node = nullptr;
    // Returns null when LISTADDNODE fails or gives no node.
    if (LISTADDNODE(list, nullptr, after ? &after->link : nullptr, &node) || !node) return nullptr;
    return reinterpret_cast<REPENTRY*>(node);
}

uint16_t copy_list(LISTHEAD* to, const LISTHEAD* from) {
    // The copy takes the source's node size, flags and heap. Entries copied before a failure stay
    // in the copy.
    LISTINIT(to, from->node_size, from->flags, from->heap);
    for (REPENTRY* e = first_entry(from); e; e = next_entry(e)) {
        REPENTRY* c = insert_entry(to, reinterpret_cast<REPENTRY*>(to->last));
        if (!c) return msg::kNoMemory;
        // Only the bytes after the link are copied, so the new node keeps its own place in the
        // list.
        std::memcpy(reinterpret_cast<char*>(c) + sizeof(LISTNODE),
                    reinterpret_cast<const char*>(e) + sizeof(LISTNODE), from->node_size - sizeof(LISTNODE));
        if (e->flags & RE_CALCULATED) {
            // The copied pointer is cleared so set_calc gives the copy its own calculation text
            // instead of sharing the source's. calc_length includes the terminator, hence the - 1.
            c->flags &= static_cast<uint16_t>(~RE_CALCULATED);
            c->calc = nullptr;
            const uint8_t* p = bytes_of(e->calc);
            // A failure inside set_calc is caught and returned as an error code.
            if (uint16_t r = qxplat::Catch(
                    [&] { set_calc(c, p, p + (e->calc_length ? e->calc_length - 1 : 0), from->heap); }))
                return r;
        }
        // Groups, and entries with all the RE_BAND bits, carry a totals list, which is copied
        // recursively.
        if (e->flags & RE_GROUP || (e->flags & RE_BAND) == RE_BAND) {
            auto* g = static_cast<REPGROUP*>(c);
            if (uint16_t r = copy_list(&g->totals, &static_cast<const REPGROUP*>(e)->totals)) return r;
        }
    }
    return 0;
}

uint16_t lock_query(QUERYRECORD* query) {
    // A query with no file needs no lock.
    if (!(query->options & QO_FILE)) return 0;
    QXSETERRORTEXT(nullptr, 0);  // a lock failure names no field: no insert text left over
    return QRYLOCKQFILE(&query->file, 0, query->host);
}

uint16_t text_kind(const char* bound) {
    if (!bound || !*bound) return DMLK_ANY;
    const char* c = bound;
    uint8_t marks = 0;
    uint16_t kind = 0;
    // Only the first expression is checked. A failed check or a kind of 0 gives DMLK_ANY, the same
    // as empty text.
    if (EXPRCHECK(&c, &marks, 0, nullptr, &kind) || !kind) return DMLK_ANY;
    return kind;
}

}  // namespace qx::query::dlg

using namespace qx::query;
using namespace qx::query::dlg;

QX_EXPORT int16_t LIBMAIN(uintptr_t instance, uint16_t, uint16_t, const char*) {
    g_instance.store(instance);
    return 1;
}

QX_EXPORT int16_t WEP(int16_t) {
    return 1;
}

QX_EXPORT uint16_t QXREPTINIT(void) {
    return 0;
}

QX_EXPORT void QXREPTCLEAR(void) {}

// The owner's popups are disabled only while the dialog runs. The caller's help context is
// restored afterwards, so nested dialogs return to the outer help.
QX_EXPORT int16_t QRYDODIALOG(uint16_t template_id, uint16_t help, HWND owner, DLGPROC proc,
                              LPARAM parameter) {
    const uint16_t outer = help_context();
    set_help_context(help);
    POPUPLIST disabled{};
    ENABLEWINDOWPOPUPS(owner, &disabled, 0);
    const int16_t result = QXDIALOGBOXPARAM(template_id, owner, proc, parameter);
    ENABLEWINDOWPOPUPS(owner, &disabled, 1);
    set_help_context(outer);
    return result;
}

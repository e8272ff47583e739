// Loaders of dialogs, menus, accelerator tables and cursors from the
// resource sources built into the library.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "restokens.h"
#include "qx/export.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qxplat/atom.h"
#include "menutable.h"
#include "pictures.h"
#include "ressrc.h"

namespace qxdata {

// Searches the built-in source table by path; on a match out views the table's bytes, size bytes
// long, without copying them.
bool find_source(std::string_view path, std::string_view* out) {
    // The paths measured once: a look-up compares lengths first.
    static const std::vector<std::string_view> paths = [] {
        // Entries without a path keep an empty view and are skipped below.
        std::vector<std::string_view> v(kSourceFileCount);
        for (std::size_t i = 0; i < kSourceFileCount; ++i)
            if (kSourceFiles[i].path) v[i] = kSourceFiles[i].path;
        return v;
    }();
    for (std::size_t i = 0; i < kSourceFileCount; ++i)
        if (kSourceFiles[i].path && path == paths[i]) {
            *out = std::string_view(kSourceFiles[i].bytes, kSourceFiles[i].size);
            return true;
        }
    return false;
}

}  // namespace qxdata

using namespace qxplat;

namespace {

// The id a name stands for: a number below 65536, or "#<id>"; -1 otherwise.
long id_of(uintptr_t name) {
    // Values below 65536 are ids themselves. Example: "#12" gives 12, while "#12a" and "#70000"
    // give -1.
    if (name < 65536) return long(name);
    const char* s = reinterpret_cast<const char*>(name);
    if (s[0] != '#' || !std::isdigit(uint8_t(s[1]))) return -1;
    char* end = nullptr;
    long v = std::strtol(s + 1, &end, 10);
    return *end || v > 65535 ? -1 : v;
}

// The path is folder/id plus ext: id 101 in "dialogs" with ".dlg" is "dialogs/101.dlg"; the bytes
// are copied into out.
bool source(const char* folder, const char* ext, uintptr_t name, std::string* out) {
    long id = id_of(name);
    if (id < 0) return false;
    std::string_view v;
    if (!qxdata::find_source(std::string(folder) + "/" + std::to_string(id) + ext, &v)) return false;
    out->assign(v.data(), v.size());
    return true;
}

using qxdata::source_tokens::Tok;
using qxdata::source_tokens::number;
using qxdata::source_tokens::tokens;

// The tokens of one line, in the table of all the lines' tokens.
struct TokSpan {
    // Points into SourceLines::toks, so it stays valid only while that table is not grown.
    const Tok* p = nullptr;
    size_t n = 0;
    size_t size() const { return n; }
    const Tok& operator[](size_t i) const { return p[i]; }
};
struct SourceLine {
    int first;  // the line's number
    TokSpan second;
};
// Lines without comments and blanks, with their numbers; the tokens of all
// lines are kept in one table.
struct SourceLines {
    std::vector<Tok> toks;
    std::vector<SourceLine> lines;
    bool empty() const { return lines.empty(); }
    size_t size() const { return lines.size(); }
    const SourceLine& operator[](size_t i) const { return lines[i]; }
    const SourceLine& back() const { return lines.back(); }
};

// Splits text at '\n' and numbers every line, kept or not; lines without tokens or starting with
// an unquoted '#' token are dropped. Example: "# note\nMENU 5" keeps one line, numbered 2. A token
// error sets bad_line and returns no lines.
SourceLines lines_of(const std::string& text, std::string* err, int* bad_line) {
    SourceLines out;
    std::vector<std::pair<int, size_t>> starts;  // number and first token of each kept line
    out.toks.reserve(text.size() / 6 + 4);
    size_t pos = 0;
    int no = 0;
    const std::string_view all(text);
    while (pos < all.size()) {
        size_t nl = all.find('\n', pos);
        // A last line without '\n' runs to the end of the text.
        std::string_view line = all.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? all.size() : nl + 1;
        ++no;
        const size_t first = out.toks.size();
        if (!tokens(line, &out.toks, err)) {
            *bad_line = no;
            return {};
        }
        if (out.toks.size() == first || (!out.toks[first].quoted && out.toks[first].s[0] == '#')) {
            // A dropped line's tokens are taken back off the table.
            out.toks.resize(first);
            continue;
        }
        starts.emplace_back(no, first);
    }
    // The spans are made only after every token is in, so growth of toks cannot move what they
    // point to.
    out.lines.reserve(starts.size());
    for (size_t k = 0; k < starts.size(); ++k) {
        // A line's tokens end where the next kept line's begin, or at the table's end.
        const size_t end = k + 1 < starts.size() ? starts[k + 1].second : out.toks.size();
        out.lines.push_back({starts[k].first, TokSpan{out.toks.data() + starts[k].second, end - starts[k].second}});
    }
    return out;
}

struct VkName {
    const char* name;
    unsigned vk;
};
// Key names for accelerator lines, matched exactly by name.
const VkName kVk[] = {
    {"VK_BACK", VK_BACK},     {"VK_TAB", VK_TAB},       {"VK_RETURN", VK_RETURN}, {"VK_ESCAPE", VK_ESCAPE},
    {"VK_SPACE", VK_SPACE},   {"VK_PRIOR", VK_PRIOR},   {"VK_NEXT", VK_NEXT},     {"VK_END", VK_END},
    {"VK_HOME", VK_HOME},     {"VK_LEFT", VK_LEFT},     {"VK_UP", VK_UP},         {"VK_RIGHT", VK_RIGHT},
    {"VK_DOWN", VK_DOWN},     {"VK_INSERT", VK_INSERT}, {"VK_DELETE", VK_DELETE}, {"VK_HELP", VK_HELP},
    {"VK_CANCEL", VK_CANCEL}, {"VK_ADD", VK_ADD},       {"VK_SUBTRACT", VK_SUBTRACT}, {"VK_MULTIPLY", VK_MULTIPLY},
    {"VK_DIVIDE", VK_DIVIDE}, {"VK_F1", VK_F1},         {"VK_F2", VK_F2},         {"VK_F3", VK_F3},
    {"VK_F4", VK_F4},         {"VK_F5", VK_F5},         {"VK_F6", VK_F6},         {"VK_F7", VK_F7},
    {"VK_F8", VK_F8},         {"VK_F9", VK_F9},         {"VK_F10", VK_F10},       {"VK_F11", VK_F11},
    {"VK_F12", VK_F12},
};

// Builds each popup's submenu first, recursively, then appends it; grayed and checked marks apply
// to strings and popups.
HMENU build_menu(const std::vector<qx::MenuSourceItem>& items, bool popup) {
    HMENU m = popup ? CreatePopupMenu() : CreateMenu();
    for (const auto& it : items) {
        UINT f = (it.grayed ? MF_GRAYED : 0) | (it.checked ? MF_CHECKED : 0);
        if (it.separator) AppendMenu(m, MF_SEPARATOR, 0, nullptr);
        else if (it.popup) AppendMenu(m, MF_POPUP | f, reinterpret_cast<uintptr_t>(build_menu(it.items, true)), it.text.c_str());
        else AppendMenu(m, MF_STRING | f, uintptr_t(it.id), it.text.c_str());
    }
    return m;
}

// A compiled menu, made as build_menu makes it from the parsed source: each
// pop-up is made when its row is reached and joins its parent after its items.
HMENU build_compiled(const qxdata::CompiledMenu& menu) {
    // The menu to return to, the popup being filled and the popup's text.
    struct Open {
        HMENU parent, popup;
        const char* text;
    };
    HMENU top = CreateMenu();
    HMENU cur = top;
    std::vector<Open> open;
    for (std::size_t i = 0; i < menu.count; ++i) {
        const qxdata::MenuRow& r = menu.rows[i];
        // Flag bit 1 grays a row and bit 2 checks it.
        const UINT f = ((r.flags & 1) ? MF_GRAYED : 0) | ((r.flags & 2) ? MF_CHECKED : 0);
        // op 0 is an item, 1 a separator, 2 opens a popup, and any other op closes the innermost
        // one; a close with none open is ignored, and a popup never closed is not appended.
        if (r.op == 0) {
            AppendMenu(cur, MF_STRING | f, uintptr_t(r.id), r.text);
        } else if (r.op == 1) {
            AppendMenu(cur, MF_SEPARATOR, 0, nullptr);
        } else if (r.op == 2) {
            HMENU p = CreatePopupMenu();
            open.push_back({cur, p, r.text});
            cur = p;
        } else if (!open.empty()) {
            const Open o = open.back();
            open.pop_back();
            // The popup joins its parent without the closing row's flags.
            AppendMenu(o.parent, MF_POPUP, reinterpret_cast<uintptr_t>(o.popup), o.text);
            cur = o.parent;
        }
    }
    return top;
}

bool load_dialog(HINSTANCE, uintptr_t name, DialogTemplate* t) {
    std::string text;
    // The parse's error text is dropped; only success counts.
    if (!source("dialogs", ".dlg", name, &text)) return false;
    std::string err;
    return parse_dialog_source(text, t, &err);
}

HCURSOR load_cursor(HINSTANCE, uintptr_t name) { return QXLOADCURSOR(name); }

// Its constructor runs when the library's statics are initialized, registering the dialog and
// cursor loaders.
struct Attach {
    Attach() {
        SetDialogTemplateLoader(load_dialog);
        SetCursorLoader(load_cursor);
    }
};
Attach g_attach;

// The 3-D controls library marks the dialogs it decorates with these.
void add_3d_atoms() {
    GlobalAddAtom("C3dH");
    GlobalAddAtom("C3dL");
}

// Returns -1 when the template is not found; the arrow cursor shows while the dialog runs, and the
// earlier cursor is restored after.
int16_t modal(uintptr_t tmpl, HWND owner, DLGPROC proc, LPARAM param) {
    add_3d_atoms();
    DialogTemplate t;
    if (!load_dialog(0, tmpl, &t)) return -1;
    HCURSOR before = SetCursor(LoadCursor(0, IDC_ARROW));
    int r = DialogBoxTemplate(GETRESOURCEHINST(), t, owner, proc, LPARAM(param));
    SetCursor(before);
    return int16_t(r);
}

// Returns null when the template is not found; the cursor is left as it is.
HWND modeless(uintptr_t tmpl, HWND owner, DLGPROC proc, LPARAM param) {
    add_3d_atoms();
    DialogTemplate t;
    if (!load_dialog(0, tmpl, &t)) return nullptr;
    return CreateDialogTemplate(GETRESOURCEHINST(), t, owner, proc, LPARAM(param));
}

}  // namespace

namespace qx {

// The first kept line must be exactly MENU and a number; later lines are POPUP, ITEM, SEPARATOR or
// END. Errors read "line N: what" and leave id and bar unchanged.
bool parse_menu_source(const std::string& text, int* id, std::vector<MenuSourceItem>* bar, std::string* error) {
    std::string err;
    int bad = 0;
    auto lines = lines_of(text, &err, &bad);
    auto fail = [&](int no, const std::string& what) {
        if (error) *error = "line " + std::to_string(no) + ": " + what;
        return false;
    };
    if (bad) return fail(bad, err);
    if (lines.empty()) return fail(1, "MENU expected");
    long v = 0;
    if (lines[0].second.size() != 2 || lines[0].second[0].s != "MENU" || !number(lines[0].second[1], &v))
        return fail(lines[0].first, "MENU <id> expected");
    std::vector<MenuSourceItem> top;
    // Pointers to the popups still open, innermost last; while one is open, only its own items
    // grow, so the popups the pointers name never move.
    std::vector<MenuSourceItem*> stack;  // open popups
    auto current = [&]() -> std::vector<MenuSourceItem>& { return stack.empty() ? top : stack.back()->items; };
    for (size_t k = 1; k < lines.size(); ++k) {
        int no = lines[k].first;
        const auto& tk = lines[k].second;
        const std::string& kw = tk[0].s;
        if (kw == "POPUP") {
            if (tk.size() != 2 || !tk[1].quoted) return fail(no, "POPUP \"<text>\" expected");
            // At most 8 popups may be open at once.
            if (stack.size() >= 8) return fail(no, "menus nest too deep");
            MenuSourceItem it;
            it.popup = true;
            it.text = tk[1].s;
            current().push_back(std::move(it));
            // Taken after the push, so the pointer is to the popup's final place.
            stack.push_back(&current().back());
        } else if (kw == "ITEM") {
            // An ITEM needs a number and quoted text; any further tokens must be unquoted GRAYED
            // or CHECKED.
            if (tk.size() < 3 || !number(tk[1], &v) || !tk[2].quoted)
                return fail(no, "ITEM <command id> \"<text>\" expected");
            MenuSourceItem it;
            it.id = int(v);
            it.text = tk[2].s;
            for (size_t j = 3; j < tk.size(); ++j) {
                if (tk[j].s == "GRAYED" && !tk[j].quoted) it.grayed = true;
                else if (tk[j].s == "CHECKED" && !tk[j].quoted) it.checked = true;
                else return fail(no, "GRAYED or CHECKED expected");
            }
            current().push_back(std::move(it));
        } else if (kw == "SEPARATOR") {
            if (tk.size() != 1) return fail(no, "SEPARATOR stands alone");
            MenuSourceItem it;
            it.separator = true;
            current().push_back(std::move(it));
        } else if (kw == "END") {
            // END closes the innermost open popup; an END with none open fails.
            if (tk.size() != 1 || stack.empty()) return fail(no, "END without POPUP");
            stack.pop_back();
        } else {
            return fail(no, "unknown keyword " + kw);
        }
    }
    // An unclosed popup is reported at the last kept line's number.
    if (!stack.empty()) return fail(lines.back().first, "END expected");
    // The id is read again from the MENU line, since v has been reused by the ITEM lines.
    if (id) *id = int(std::strtol(lines[0].second[1].s.c_str(), nullptr, 10));
    if (bar) *bar = std::move(top);
    return true;
}

// The first kept line must be ACCELERATORS and a number; each later line is a key, a command id
// and any of SHIFT, CONTROL and ALT. Errors leave id and out unchanged.
bool parse_accelerator_source(const std::string& text, int* id, std::vector<ACCEL>* out, std::string* error) {
    std::string err;
    int bad = 0;
    auto lines = lines_of(text, &err, &bad);
    auto fail = [&](int no, const std::string& what) {
        if (error) *error = "line " + std::to_string(no) + ": " + what;
        return false;
    };
    if (bad) return fail(bad, err);
    long v = 0;
    if (lines.empty() || lines[0].second.size() != 2 || lines[0].second[0].s != "ACCELERATORS" ||
        !number(lines[0].second[1], &v))
        return fail(lines.empty() ? 1 : lines[0].first, "ACCELERATORS <id> expected");
    int table = int(v);
    std::vector<ACCEL> acc;
    for (size_t k = 1; k < lines.size(); ++k) {
        int no = lines[k].first;
        const auto& tk = lines[k].second;
        if (tk.size() < 2 || !number(tk[1], &v)) return fail(no, "<key> <command id> expected");
        ACCEL a;
        // The command id is cut to 16 bits.
        a.cmd = WORD(v);
        BYTE mods = 0;
        for (size_t j = 2; j < tk.size(); ++j) {
            if (tk[j].quoted) return fail(no, "SHIFT, CONTROL or ALT expected");
            if (tk[j].s == "SHIFT") mods |= FSHIFT;
            else if (tk[j].s == "CONTROL") mods |= FCONTROL;
            else if (tk[j].s == "ALT") mods |= FALT;
            else return fail(no, "SHIFT, CONTROL or ALT expected");
        }
        // A quoted key is one character; with a modifier it becomes the virtual key of its upper
        // case, so "a" with CONTROL gives key 'A' with FVIRTKEY and FCONTROL.
        if (tk[0].quoted) {
            if (tk[0].s.size() != 1) return fail(no, "one character expected");
            uint8_t c = uint8_t(tk[0].s[0]);
            // With a shift key the character stands for its key.
            if (mods) a.fVirt = BYTE(FVIRTKEY | mods), a.key = WORD(std::toupper(c));
            else a.key = c;
        } else {
            bool found = false;
            // Names are compared exactly, so "vk_f1" is unknown.
            for (const VkName& n : kVk)
                if (tk[0].s == n.name) a.key = WORD(n.vk), found = true;
            if (!found) return fail(no, "unknown key " + tk[0].s);
            a.fVirt = BYTE(FVIRTKEY | mods);
        }
        acc.push_back(a);
    }
    // A table without entries fails, reported at its first line.
    if (acc.empty()) return fail(lines[0].first, "no accelerators");
    if (id) *id = table;
    if (out) *out = std::move(acc);
    return true;
}

}  // namespace qx

// A zero name gives handle_from_id(1). The built-in compiled menus are tried first by id;
// otherwise "menus/<id>.menu" is parsed and built.
QX_EXPORT HMENU QXLOADMENU(uintptr_t name) {
    if (!name) return handle_from_id<HMENU>(1);
    if (const long id = id_of(name); id >= 0)
        for (std::size_t i = 0; i < qxdata::kCompiledMenuCount; ++i)
            if (qxdata::kCompiledMenus[i].id == id) return build_compiled(qxdata::kCompiledMenus[i]);
    std::string text;
    if (!source("menus", ".menu", name, &text)) return nullptr;
    std::vector<qx::MenuSourceItem> bar;
    if (!qx::parse_menu_source(text, nullptr, &bar, nullptr)) return nullptr;
    return build_menu(bar, false);
}

// The table comes from "accelerators/<id>.acc"; a parse error gives null.
QX_EXPORT HACCEL QXLOADACCELERATORS(uintptr_t name) {
    std::string text;
    if (!source("accelerators", ".acc", name, &text)) return nullptr;
    std::vector<ACCEL> acc;
    if (!qx::parse_accelerator_source(text, nullptr, &acc, nullptr)) return nullptr;
    return CreateAcceleratorTable(acc.data(), int(acc.size()));
}

// The variants without a parameter pass 0.
QX_EXPORT int16_t QXDIALOGBOX(uintptr_t tmpl, HWND owner, DLGPROC proc) { return modal(tmpl, owner, proc, 0); }
QX_EXPORT int16_t QXDIALOGBOXPARAM(uintptr_t tmpl, HWND owner, DLGPROC proc, LPARAM param) {
    return modal(tmpl, owner, proc, param);
}
QX_EXPORT HWND QXCREATEDIALOG(uintptr_t tmpl, HWND owner, DLGPROC proc) { return modeless(tmpl, owner, proc, 0); }
QX_EXPORT HWND QXCREATEDIALOGPARAM(uintptr_t tmpl, HWND owner, DLGPROC proc, LPARAM param) {
    return modeless(tmpl, owner, proc, param);
}

// Maps the flag-driven call onto AppendMenu, DeleteMenu, RemoveMenu, ModifyMenu or InsertMenu,
// with the flags tested in that order.
QX_EXPORT BOOL QXCHANGEMENU(HMENU menu, UINT command, uintptr_t item, UINT insert_before, UINT flags) {
    char buf[80] = {};
    const char* text = nullptr;
    // MF_APPEND has the value of MF_OWNERDRAW: ChangeMenu items are texts.
    if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_POPUP))) {
        // Below 65536 the item is a string id, loaded into an 80-byte buffer; otherwise it points
        // to the text.
        if (item < 65536) {
            QXLOADSTRING(uint16_t(item), buf, sizeof buf);
            text = buf;
        } else {
            text = reinterpret_cast<const char*>(item);
        }
    }
    UINT id = insert_before;  // the new item's command id
    // The operation bits are stripped; the rest passes to the menu call.
    UINT pass = flags & ~(MF_APPEND | MF_CHANGE | MF_DELETE | MF_REMOVE);
    // A popup item is the submenu handle; any other item gets insert_before as its command id.
    uintptr_t what = (flags & MF_POPUP) ? item : uintptr_t(id);
    if (flags & MF_APPEND) return AppendMenu(menu, pass, what, text);
    // MF_BYPOSITION in the flags chooses between position and command id.
    if (flags & MF_DELETE) return DeleteMenu(menu, command, pass & MF_BYPOSITION);
    if (flags & MF_REMOVE) return RemoveMenu(menu, command, pass & MF_BYPOSITION);
    if (flags & MF_CHANGE) return ModifyMenu(menu, command, pass, what, text);
    // With no operation bit, the item is inserted before command.
    return InsertMenu(menu, command, pass, what, text);
}

// Cursors and icons are decoded when first drawn; one whose PNG header
// cannot be read is decoded at once, as bitmaps are.
QX_EXPORT HCURSOR QXLOADCURSOR(uintptr_t name) {
    long id = id_of(name);
    if (id < 0) return nullptr;
    qxdata::PictureInfo info;
    // With a readable header, the cursor gets its hot spot and size now and is given
    // picture_pixels and the token to decode later.
    if (qxdata::find_picture("CURSOR", id, &info))
        return CreateCursorOnDemand(info.hot_x, info.hot_y, info.width, info.height, qxdata::picture_pixels,
                                    info.token);
    qxdata::Picture p;
    // Otherwise the whole picture is decoded now.
    if (!qxdata::load_picture("CURSOR", id, &p)) return nullptr;
    return CreateCursorFromPixels(p.hot_x, p.hot_y, p.width, p.height, p.argb.data());
}

QX_EXPORT HICON QXLOADICON(uintptr_t name) {
    long id = id_of(name);
    if (id < 0) return nullptr;
    qxdata::PictureInfo info;
    // Icons go the same way as cursors, with the hot spot at 0, 0.
    if (qxdata::find_picture("ICON", id, &info))
        return reinterpret_cast<HICON>(
            CreateCursorOnDemand(0, 0, info.width, info.height, qxdata::picture_pixels, info.token));
    qxdata::Picture p;
    if (!qxdata::load_picture("ICON", id, &p)) return nullptr;
    return reinterpret_cast<HICON>(CreateCursorFromPixels(0, 0, p.width, p.height, p.argb.data()));
}

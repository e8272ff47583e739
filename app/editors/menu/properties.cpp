// The item properties dialog of the menu and icon-bar editor: a modeless
// dialog that follows the canvas's focus item and applies its changes on
// Set and OK.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editors/menu/menued.h"
#include "ports/windows.h"
#include "ports/menus.h"
#include "qx/appstate.h"
#include "qx/dlgctl.h"
#include "qx/help.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qxplat/charset.h"
#include "qxplat/controls.h"
#include "qxplat/dialogs.h"
#include "qxplat/gdi.h"

using namespace qxplat;
using namespace qx::editors;

namespace {

enum : int {
    IDC_TEXT = 10005,
    IDC_HELP = 10011,
    IDC_CONTEXT = 10017,
    IDC_PROCEDURE = 10009,
    IDC_CHECKED = 10004,
    IDC_UNAVAILABLE = 10003,
    IDC_KEY = 10006,
    IDC_SHIFT = 10015,
    IDC_CTRL = 10013,
    IDC_ALT = 10014,
    IDC_BROWSE = 10001,
    IDC_PREVIEW = 10008,
    IDC_SET = 10012,
    IDC_DEFAULTS = 10016,
};
// These are string ids. Entry 0 of the key box is taken as no key, and each other entry's key code
// is its string id minus kKeyNames; kKeyNamesEnd is the first id that is not loaded.
constexpr uint16_t kNoneKey = 21340;
constexpr uint16_t kKeyNames = 21341;
constexpr uint16_t kKeyNamesEnd = 21597;
// The controls that apply_state switches, including the dialog's command ids 1 and 4. Id 2 is left
// out because it stays enabled in every state.
constexpr int kAllControls[] = {
    IDC_TEXT, IDC_HELP, IDC_CONTEXT, IDC_PROCEDURE, IDC_CHECKED, IDC_UNAVAILABLE, IDC_KEY,      IDC_SHIFT,
    IDC_CTRL, IDC_ALT,  IDC_BROWSE,  IDC_PREVIEW,   1,           IDC_SET,         IDC_DEFAULTS, 4};

// Per-dialog data, reached through two window properties. In state 1 everything can be edited, in
// state 2 only help and context, and in state 0 nothing. keys runs parallel to the key box's
// entries.
struct ITEMDIALOGINFO {
    MENUCANVASRECORD* canvas;
    HWND item;
    int16_t state;               // -1 at start, then 0, 1 or 2
    std::vector<uint16_t> keys;  // the string id of each speed-key entry
};

// The pointer is split across two 32-bit window properties and rejoined here; when no properties
// are set the result is null.
ITEMDIALOGINFO* info_of(HWND dialog) {
    const uintptr_t high = reinterpret_cast<uintptr_t>(GetProp(dialog, "at_dinfH"));
    const uintptr_t low = reinterpret_cast<uintptr_t>(GetProp(dialog, "at_dinfL"));
    return reinterpret_cast<ITEMDIALOGINFO*>((uint64_t(high) << 32) | uint64_t(low & 0xFFFFFFFFu));
}

void attach(HWND dialog, ITEMDIALOGINFO* info) {
    const uint64_t v = reinterpret_cast<uintptr_t>(info);
    SetProp(dialog, "at_dinfH", reinterpret_cast<HANDLE>(uintptr_t(v >> 32)));
    SetProp(dialog, "at_dinfL", reinterpret_cast<HANDLE>(uintptr_t(v & 0xFFFFFFFFu)));
}

bool menu_kind(const ITEMDIALOGINFO* info) {
    return info->canvas->kind == MEK_MENU;
}

void enable(HWND dialog, int id, bool on) {
    if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, on);
}

// Reads at most size - 1 characters and trims the string to the count returned.
std::string text_of(HWND dialog, int id, int size = 512) {
    std::string s(size_t(size), '\0');
    const int n = GetDlgItemText(dialog, id, s.data(), size);
    s.resize(size_t(n > 0 ? n : 0));
    return s;
}

// The modifier boxes follow the key: only with a key, and no Ctrl+Alt+Del.
void modifier_rules(HWND dialog) {
    // Only menu dialogs have modifier boxes. Example: with the Delete entry chosen and Alt
    // checked, Ctrl is disabled. Entry 0, or a disabled key box, disables all three boxes.
    ITEMDIALOGINFO* info = info_of(dialog);
    if (!info || !menu_kind(info)) return;
    HWND combo = GetDlgItem(dialog, IDC_KEY);
    const bool on = combo && IsWindowEnabled(combo);
    const LRESULT sel = SendMessage(combo, CB_GETCURSEL, 0, 0);
    const bool key = on && sel > 0 && size_t(sel) < info->keys.size();
    const bool del = key && info->keys[size_t(sel)] == kKeyNames + VK_DELETE;
    enable(dialog, IDC_SHIFT, key);
    enable(dialog, IDC_CTRL, key && !(del && IsDlgButtonChecked(dialog, IDC_ALT)));
    enable(dialog, IDC_ALT, key && !(del && IsDlgButtonChecked(dialog, IDC_CTRL)));
}

void apply_state(HWND dialog, int16_t state) {
    ITEMDIALOGINFO* info = info_of(dialog);
    // Returns at once when the state has not changed, so nothing is cleared or re-enabled;
    // SHOWITEMPROPERTIES then fills in and adjusts the fields itself.
    if (!info || info->state == state) return;
    info->state = state;
    if (state != 1) {
        SetDlgItemText(dialog, IDC_TEXT, "");
        SetDlgItemText(dialog, IDC_PROCEDURE, "");
        if (HWND k = GetDlgItem(dialog, IDC_KEY)) SendMessage(k, CB_SETCURSEL, WPARAM(-1), 0);
        for (int id : {IDC_CHECKED, IDC_UNAVAILABLE, IDC_SHIFT, IDC_CTRL, IDC_ALT})
            CheckDlgButton(dialog, id, 0);
        // State 2 keeps help and context because its caller writes them next.
        if (state == 0) {
            SetDlgItemText(dialog, IDC_HELP, "");
            SetDlgItemText(dialog, IDC_CONTEXT, "");
        }
    }
    for (int id : kAllControls) {
        bool on = state == 1;
        if (state == 2) on = id == IDC_HELP || id == IDC_CONTEXT || id == 1 || id == IDC_SET || id == 4;
        if (id == IDC_PREVIEW) on = false;
        enable(dialog, id, on);
    }
    enable(dialog, 2, true);
}

void refresh_preview(HWND dialog) {
    if (HWND p = GetDlgItem(dialog, IDC_PREVIEW)) {
        ITEMDIALOGINFO* info = info_of(dialog);
        // Menu items preview at a fixed 30 by 26. For icon bars the size comes from the number
        // read from the text field, and text that is not numeric reads as 0. Resizing and
        // invalidating make WM_DRAWITEM repaint the preview.
        int16_t w = 30, h = 26;
        if (info && !menu_kind(info)) {
            const std::string name = text_of(dialog, IDC_TEXT, 81);
            qx::host::g_menus.icon_button_size(MTF_ICON, uint16_t(std::atoi(name.c_str())), 0, &w, &h);
        }
        SetWindowPos(p, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(p, nullptr, TRUE);
    }
}

// Returns false with no change when there is no record, or when the item is fully editable and its
// procedure name fails the check. Text is read up to 80 characters and the procedure up to 15,
// matching the limits set at init. The procedure is stored in OEM and shown in ANSI.
bool apply(HWND dialog) {
    ITEMDIALOGINFO* info = info_of(dialog);
    MENUITEMWINDOWRECORD* r = info ? item_record(info->item) : nullptr;
    if (!r || !info->canvas) return false;
    MENUCANVASRECORD* c = info->canvas;
    const std::string text = text_of(dialog, IDC_TEXT, 81);
    const std::string help = text_of(dialog, IDC_HELP, 4096);
    std::string procedure = text_of(dialog, IDC_PROCEDURE, 16);
    for (char& ch : procedure) ch = char(qxplat::ansi_to_oem(uint8_t(ch)));
    if (info->state == 1 && !qx::host::g_menus.check_procedure_name(procedure.c_str())) return false;
    // The snapshot is taken before anything changes.
    MENUTAKESNAPSHOT(c, 1, 0);
    uint16_t flags = r->flags;
    // The flag boxes count only for a fully editable item; in any other state the flags stay as
    // they are.
    if (info->state == 1) {
        flags = IsDlgButtonChecked(dialog, IDC_UNAVAILABLE) ? uint16_t(flags & ~MTF_AVAILABLE)
                                                            : uint16_t(flags | MTF_AVAILABLE);
        flags = IsDlgButtonChecked(dialog, IDC_CHECKED) ? uint16_t(flags | MTF_CHECKED)
                                                        : uint16_t(flags & ~MTF_CHECKED);
    }
    // A context that is not a number becomes 0.
    const int32_t context = int32_t(std::strtol(text_of(dialog, IDC_CONTEXT, 16).c_str(), nullptr, 10));
    if (menu_kind(info) && info->state == 1 && c->shortcuts) {
        HWND combo = GetDlgItem(dialog, IDC_KEY);
        const LRESULT sel = IsWindowEnabled(combo) ? SendMessage(combo, CB_GETCURSEL, 0, 0) : -1;
        ACCENTRY old{};
        // The new entry is added before the old one is removed. ACCLISTREMOVE takes the first
        // entry with this command, which is the older one, and fills its slot with the last entry,
        // the new one. So a failed add keeps the old key, and choosing entry 0 just removes the
        // old key.
        const bool had = ACCLISTFIND(c->shortcuts, uintptr_t(r->item), &old) != 0;
        if (sel > 0 && size_t(sel) < info->keys.size()) {
            ACCENTRY e{};
            e.command = uintptr_t(r->item);
            e.key = uint16_t(info->keys[size_t(sel)] - kKeyNames);
            e.flags = uint8_t((IsDlgButtonChecked(dialog, IDC_ALT) ? ACCF_ALT : 0) |
                              (IsDlgButtonChecked(dialog, IDC_SHIFT) ? ACCF_SHIFT : 0) |
                              (IsDlgButtonChecked(dialog, IDC_CTRL) ? ACCF_CTRL : 0));
            // A key combination that another item already owns stops the apply with a message. One
            // owned by this same item is allowed.
            const uintptr_t owner = ACCLISTFINDKEY(c->shortcuts, &e);
            if (owner && owner != e.command) {
                qx::host::g_windows.show_message_box(21322, 0, MB_ICONEXCLAMATION);
                return false;
            }
            if (!ACCLISTADD(c->shortcuts, &e)) return false;
        }
        if (had) ACCLISTREMOVE(c->shortcuts, uintptr_t(r->item));
        InvalidateRect(info->item, nullptr, TRUE);
    }
    MENUTREESTATE st{r->item->reserved, flags};
    // A separator's caption is passed as null, so MENUTREESETITEM keeps it and its window text is
    // left alone. The procedure is written only in state 1.
    const bool separator = r->flags & MTF_SEPARATOR;
    if (!MENUTREESETITEM(r->item, separator ? nullptr : text.c_str(), help.c_str(),
                         info->state == 1 ? procedure.c_str() : nullptr, context, &st))
        return false;
    if (!separator) SetWindowText(info->item, text.c_str());
    // The window record's flags are kept equal to the item's flags.
    r->flags = flags;
    InvalidateRect(info->item, nullptr, TRUE);
    relayout_row(GetParent(info->item));
    MENUMARKCHANGED(c, 1);
    return true;
}

void close_dialog(HWND dialog) {
    DestroyWindow(dialog);
}

BOOL AT_LATTRIBDLGPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        // lParam carries the canvas passed by OPENITEMPROPERTIES. When the canvas or the info is
        // missing, a Cancel command is posted so the dialog closes once creation finishes.
        case WM_INITDIALOG: {
            auto* canvas = reinterpret_cast<MENUCANVASRECORD*>(lp);
            auto* info = new (std::nothrow) ITEMDIALOGINFO{canvas, nullptr, -1, {}};
            if (!info || !canvas) {
                delete info;
                PostMessage(dialog, WM_COMMAND, 2, 0);
                return TRUE;
            }
            attach(dialog, info);
            // Recorded so that OPENITEMPROPERTIES reuses this dialog and WM_DESTROY can clear it.
            canvas->properties = dialog;
            const bool menu = menu_kind(info);
            // Holds one help value for each kind of editor, which the help button passes to
            // DOQXHELP.
            SetProp(dialog, "Propdialog", reinterpret_cast<HANDLE>(uintptr_t(menu ? 552 : 554)));
            if (HWND ctx = GetDlgItem(dialog, IDC_CONTEXT)) DLGSETEDITNUM(ctx);
            // The text field is an edit box in the menu dialog and a combo box filled with
            // procedures in the icon-bar dialog, so the limit message differs.
            SendDlgItemMessage(dialog, IDC_TEXT, menu ? EM_LIMITTEXT : CB_LIMITTEXT, 80, 0);
            if (menu) SendDlgItemMessage(dialog, IDC_HELP, EM_LIMITTEXT, 255, 0);
            SendDlgItemMessage(dialog, IDC_PROCEDURE, CB_LIMITTEXT, 15, 0);
            qx::host::g_menus.fill_procedure_list(GetDlgItem(dialog, IDC_PROCEDURE), 0);
            if (!menu) qx::host::g_menus.fill_procedure_list(GetDlgItem(dialog, IDC_TEXT), 1);
            if (menu) {
                HWND combo = GetDlgItem(dialog, IDC_KEY);
                // Ids whose string fails to load are skipped both in the box and in keys, so
                // keys[i] stays the id of box entry i.
                for (uint16_t id = kNoneKey; id < kKeyNamesEnd; ++id) {
                    const std::string name = qx::load_ansi_string(id);
                    if (name.empty()) continue;
                    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
                    info->keys.push_back(id);
                }
                SendMessage(combo, CB_SETCURSEL, 0, 0);
            }
            SHOWITEMPROPERTIES(dialog, canvas->focus_item);
            // The lower right corner meets the editor's, within the screen.
            HWND editor = GetParent(canvas->window);
            RECT er{}, dr{};
            GetClientRect(editor, &er);
            POINT corner{er.right, er.bottom};
            ClientToScreen(editor, &corner);
            GetWindowRect(dialog, &dr);
            const int w = dr.right - dr.left, h = dr.bottom - dr.top;
            // Each coordinate is clamped to the screen and then never set below the current one,
            // so the dialog only moves right or down. Example: with the corner at (800, 600), a
            // dialog of 300 by 200 and a screen 1024 wide, x comes out as 500, but a dialog
            // already at x 550 stays there.
            const int x = std::clamp(int(corner.x) - w, 0, std::max(0, GetSystemMetrics(SM_CXSCREEN) - w));
            const int y = std::clamp(int(corner.y) - h, 0, std::max(0, GetSystemMetrics(SM_CYSCREEN) - h));
            SetWindowPos(dialog, nullptr, std::max(int(dr.left), x), std::max(int(dr.top), y), 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER);
            ShowWindow(dialog, SW_SHOW);
            SETHELPBUTTONS(dialog);
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wp), code = HIWORD(wp);
            ITEMDIALOGINFO* info = info_of(dialog);
            switch (id) {
                // OK closes the dialog only after a successful apply. Set applies and keeps it
                // open, and Cancel closes it without applying.
                case 1:
                    if (apply(dialog)) close_dialog(dialog);
                    return TRUE;
                case 2:
                    close_dialog(dialog);
                    return TRUE;
                case IDC_SET:
                    apply(dialog);
                    return TRUE;
                case 4:
                    DOQXHELP(dialog, reinterpret_cast<uintptr_t>(GetProp(dialog, "Propdialog")), 0);
                    return TRUE;
                // Fills text, help and context from the procedure's defaults, and beeps when
                // show_command_info reports failure.
                case IDC_DEFAULTS: {
                    const std::string name = text_of(dialog, IDC_PROCEDURE, 16);
                    const bool icon = info && !menu_kind(info);
                    if (!qx::host::g_menus.show_command_info(icon, name.c_str(), GetDlgItem(dialog, IDC_TEXT),
                                                            GetDlgItem(dialog, IDC_HELP),
                                                            GetDlgItem(dialog, IDC_CONTEXT)))
                        MessageBeep(0);
                    refresh_preview(dialog);
                    return TRUE;
                }
                case IDC_BROWSE: {
                    char name[81] = {};
                    GetDlgItemText(dialog, IDC_TEXT, name, 80);
                    if (qx::host::g_menus.pick_bitmap_file(name)) SetDlgItemText(dialog, IDC_TEXT, name);
                    refresh_preview(dialog);
                    return TRUE;
                }
                case IDC_KEY:
                    if (code == CBN_SELCHANGE) modifier_rules(dialog);
                    return TRUE;
                case IDC_CTRL:
                case IDC_ALT:
                    modifier_rules(dialog);
                    return TRUE;
                // Caption and state changes repaint the preview only for icon bars.
                case IDC_TEXT:
                case IDC_CHECKED:
                case IDC_UNAVAILABLE:
                    if (info && !menu_kind(info)) refresh_preview(dialog);
                    return TRUE;
                default:
                    return FALSE;
            }
        }
        case WM_DRAWITEM: {
            const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
            if (!di || int(di->CtlID) != IDC_PREVIEW) return FALSE;
            const std::string name = text_of(dialog, IDC_TEXT, 81);
            const uint16_t state = IsDlgButtonChecked(dialog, IDC_CHECKED)       ? 1
                                   : IsDlgButtonChecked(dialog, IDC_UNAVAILABLE) ? 2
                                                                                 : 0;
            FillRect(di->hDC, &di->rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            qx::host::g_menus.draw_icon_button(MTF_ICON, name.c_str(), state, di->hDC, &di->rcItem);
            return TRUE;
        }
        case WM_ACTIVATE:
            // Sends the frame message 1136 with the dialog's handle on activation and 0 on
            // deactivation. Returning FALSE lets default activation go on.
            if (HWNDFRAME) SendMessage(HWNDFRAME, 1136, LOWORD(wp) != WA_INACTIVE ? WPARAM(dialog) : 0, 0);
            return FALSE;
        case WM_DESTROY: {
            ITEMDIALOGINFO* info = info_of(dialog);
            // The canvas link is cleared only while it still names this dialog. The properties are
            // removed before info is deleted.
            if (info && info->canvas && info->canvas->properties == dialog)
                info->canvas->properties = nullptr;
            RemoveProp(dialog, "at_dinfH");
            RemoveProp(dialog, "at_dinfL");
            RemoveProp(dialog, "Propdialog");
            delete info;
            if (HWNDFRAME) SendMessage(HWNDFRAME, 1136, 0, 0);
            return FALSE;
        }
        default:
            return FALSE;
    }
}

}  // namespace

extern "C" {

// When a dialog is already open, it is focused and returned. With create zero a new one is never
// opened and null is returned. A failed creation leaves the canvas without a dialog.
HWND OPENITEMPROPERTIES(MENUCANVASRECORD* canvas, HWND owner, uint16_t create) {
    if (!canvas) return nullptr;
    if (canvas->properties && IsWindow(canvas->properties)) {
        SetFocus(canvas->properties);
        return canvas->properties;
    }
    if (!create) return nullptr;
    HWND dialog = QXCREATEDIALOGPARAM(canvas->kind == MEK_MENU ? 17501 : 17500, owner, AT_LATTRIBDLGPROC,
                                      reinterpret_cast<LPARAM>(canvas));
    if (!dialog || !IsWindow(dialog)) {
        canvas->properties = nullptr;
        return nullptr;
    }
    return dialog;
}

// Points the dialog at a new item. Separators, placeholders and items of the other kind (an icon
// in a menu dialog, or the reverse) get state 2 when they have a caption and are not placeholders,
// and state 0 otherwise. Example: an icon-bar separator with text "12" offers only help and
// context.
void SHOWITEMPROPERTIES(HWND dialog, HWND item) {
    ITEMDIALOGINFO* info = dialog ? info_of(dialog) : nullptr;
    MENUITEMWINDOWRECORD* r = item_record(item);
    if (!info || !r) return;
    info->item = item;
    const bool menu = menu_kind(info);
    const bool other_kind = bool(r->flags & MTF_ICON) == menu;
    if ((r->flags & (MTF_SEPARATOR | MTF_PLACEHOLDER)) || other_kind) {
        if (r->item->text && r->item->text[0] && !(r->flags & MTF_PLACEHOLDER)) {
            apply_state(dialog, 2);
            SetDlgItemText(dialog, IDC_HELP, r->item->help);
            SetDlgItemText(dialog, IDC_CONTEXT, std::to_string(r->item->help_context).c_str());
        } else {
            apply_state(dialog, 0);
        }
        refresh_preview(dialog);
        return;
    }
    apply_state(dialog, 1);
    CheckDlgButton(dialog, IDC_CHECKED, (r->flags & MTF_CHECKED) ? 1 : 0);
    CheckDlgButton(dialog, IDC_UNAVAILABLE, (r->flags & MTF_AVAILABLE) ? 0 : 1);
    SetDlgItemText(dialog, IDC_TEXT, r->item->text);
    SetDlgItemText(dialog, IDC_HELP, r->item->help);
    SetDlgItemText(dialog, IDC_CONTEXT, std::to_string(r->item->help_context).c_str());
    std::string procedure = r->item->procedure ? r->item->procedure : "";
    for (char& ch : procedure) ch = char(qxplat::oem_to_ansi(uint8_t(ch)));
    SetDlgItemText(dialog, IDC_PROCEDURE, procedure.c_str());
    // Submenu items take no check mark, procedure or speed key.
    const bool submenu = r->flags & MTF_SUBMENU;
    enable(dialog, IDC_CHECKED, !submenu);
    enable(dialog, IDC_PROCEDURE, !submenu);
    if (menu) {
        enable(dialog, IDC_KEY, !submenu);
        ACCENTRY e{};
        if (info->canvas->shortcuts) ACCLISTFIND(info->canvas->shortcuts, uintptr_t(r->item), &e);
        int sel = 0;
        // Only virtual-key entries are matched. Without one, sel stays 0, the no-key entry.
        if (e.command && !(e.flags & ACCF_CHAR))
            for (size_t i = 1; i < info->keys.size(); ++i)
                if (info->keys[i] - kKeyNames == e.key) sel = int(i);
        // A submenu item shows no selection at all, and the modifier boxes are checked only along
        // with a key.
        SendDlgItemMessage(dialog, IDC_KEY, CB_SETCURSEL, submenu ? WPARAM(-1) : WPARAM(sel), 0);
        CheckDlgButton(dialog, IDC_SHIFT, sel && (e.flags & ACCF_SHIFT) ? 1 : 0);
        CheckDlgButton(dialog, IDC_CTRL, sel && (e.flags & ACCF_CTRL) ? 1 : 0);
        CheckDlgButton(dialog, IDC_ALT, sel && (e.flags & ACCF_ALT) ? 1 : 0);
        modifier_rules(dialog);
    }
    refresh_preview(dialog);
}

}  // extern "C"

// The generic request dialog built at run time: a prompt, a check box, a
// second prompt, a list with a directory list, an edit, two option buttons
// and the button row, laid out in dialog units from the request record.
//
// The templates hold every control the dialog may show; those a request does
// not need stay hidden. AUTODIALOG runs the dialog on a copy of the request
// whose text is an ANSI copy of the caller's: the caller's text changes only
// on OK, and then in OEM.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qx/help.h"
#include "qx/msgbox.h"
#include "qx/reqdlg.h"
#include "qx/resloaders.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"
#include "qxplat/dialogs.h"
#include "qxplat/dos.h"
#include "reqdlg_internal.h"
#include "winutil_internal.h"

using namespace qxplat;
using qx::uwin::has_wildcards;
using qx::uwin::item_text_oem;
using qx::uwin::text_units;

namespace {

// The templates AUTODIALOG chooses from. List requests pick by the file-name flag and then the
// multi-column option; text requests pick by max_len and then the password flag.
enum : uint16_t {
    kTplPrompt = 16004,
    kTplText = 16005,
    kTplPassword = 16006,
    kTplFileName = 16007,
    kTplList = 16008,
    kTplColumns = 16043,
};

// Control ids shared by the templates. A template may lack some of them, so every lookup goes
// through GetDlgItem and tolerates null.
enum : int {
    kIdClear = 3,
    kIdPrompt = 100,
    kIdPrompt2 = 101,
    kIdEdit = 102,
    kIdList = 103,
    kIdDirCaption = 105,
    kIdDirList = 110,
    kIdCheck = 111,
    kIdExclusive = 113,
    kIdShared = 114,
    kIdEditLong = 120,
    kIdEditLonger = 121,
};

// Posted at the end of build, so it arrives after WM_INITDIALOG has returned.
constexpr UINT kMsgRefill = 1175;
// With ADA_TIMED, this timer ends the dialog with result 1 after kTimerMs.
constexpr UINT kTimer = 600;
constexpr UINT kTimerMs = 2000;
constexpr uint16_t kMsgCantAccessDir = 12;
constexpr uint16_t kMsgNameTooLong = 14;
// Cap on a prompt or title taken from a text-or-id field.
constexpr size_t kPromptMax = 255;
constexpr size_t kPrefixMax = 30;    // the directory shown before a file name
// List height in dialog units; the layout moves down by this plus a 4-unit gap.
constexpr int kListHeight = 84;
constexpr int kDirListWidth = 68, kDirListHeight = 82;
constexpr int kButtonWidth = 40, kButtonHeight = 14, kButtonStep = 44;
constexpr int kMinListChars = 16;  // a DOS name and a little more
constexpr int kMaxListChars = 72, kMaxEditChars = 60;
// Tab stops for ADK_TABBED lists that have no column widths.
constexpr int kFixedStops[] = {32, 64, 96, 128, 160, 192, 224, 256};

// What the dialog keeps besides the request.
struct Built {
    // The record from WM_INITDIALOG's lParam; AUTODIALOG passes its working copy.
    AUTODLGREQUEST* req = nullptr;
    int edit = 0;              // 102, 120 or 0
    bool dir_list = false;     // template 16007
    std::string shown_prefix;  // ANSI, shown before a file name
    std::string real_prefix;   // OEM, the directory it stands for
    std::string chosen;        // OEM, the line chosen in a list without edit
};

// Per-dialog state keyed by window handle. An entry is added in WM_INITDIALOG and erased in
// WM_DESTROY.
std::map<HWND, std::unique_ptr<Built>>& built() {
    static std::map<HWND, std::unique_ptr<Built>> m;
    return m;
}

// Null before WM_INITDIALOG has stored an entry or after WM_DESTROY; QXDIALOGPROC then returns
// FALSE.
Built* built_of(HWND dlg) {
    auto it = built().find(dlg);
    return it == built().end() ? nullptr : it->second.get();
}

bool is_list_request(const AUTODLGREQUEST* r) {
    return r->kind != ADK_TEXT;
}

// Options in the high byte and kind in the low byte; options 0x01 with kind 0x03 gives 0x0103. The
// list callback receives this code.
uint16_t request_code(const AUTODLGREQUEST* r) {
    return uint16_t((r->options << 8) | r->kind);
}

// A text-or-id field of the request; 0 is none.
std::string field_text(QXTEXT t) {
    return t ? qx::uwin::ansi_text(t, kPromptMax) : std::string();
}

// Converts in place on its own copy; OEM and ANSI map byte for byte, so the length is unchanged.
std::string to_ansi(std::string s) {
    OemToAnsiBuff(s.data(), s.data(), s.size());
    return s;
}

// The pattern field may fill its array without a terminator, so its length is bounded by strnlen.
std::string pattern_of(const AUTODLGREQUEST* r) {
    return std::string(r->pattern, strnlen(r->pattern, QX_AUTODLG_PATTERN - 1));
}

void set_pattern(AUTODLGREQUEST* r, const std::string& p) {
    qx::uwin::copy_text(r->pattern, QX_AUTODLG_PATTERN, p);
}

// Places a control and shows it; the next control in the tab order follows it.
HWND place(HWND dlg, int id, int x, int y, int cx, int cy) {
    // Returns null when the template lacks the control; follow ignores null, so a missing control
    // drops out of the tab chain.
    HWND c = GetDlgItem(dlg, id);
    if (!c) return nullptr;
    DLGMOVEWND(dlg, c, x, y, cx, cy);
    ShowWindow(c, SW_SHOWNA);
    EnableWindow(c, TRUE);
    return c;
}

void hide(HWND dlg, int id) {
    if (HWND c = GetDlgItem(dlg, id)) ShowWindow(c, SW_HIDE);
}

// Tab stops of the list: fixed for kind 3, from the column widths with
// option 0x01.
void set_tab_stops(HWND list, const AUTODLGREQUEST* r) {
    // Each column width, in characters, becomes dialog units with a factor that shrinks as the
    // width grows. Stops accumulate and end at the first zero width; widths 12, 6, 0 give stops 48
    // and 90.
    if (r->options & ADO_COLUMNS) {
        std::vector<int> stops;
        int at = 0;
        for (int i = 0; i < 3; ++i) {
            const int w = r->col_widths[i];
            if (!w) break;
            at += w >= 11 ? w * 4 : w >= 8 ? w * 6 : w >= 5 ? w * 7 : w * 9;
            stops.push_back(at);
        }
        SendMessage(list, LB_SETTABSTOPS, WPARAM(stops.size()), reinterpret_cast<LPARAM>(stops.data()));
    } else if (r->kind == ADK_TABBED) {
        SendMessage(list, LB_SETTABSTOPS, WPARAM(std::size(kFixedStops)), reinterpret_cast<LPARAM>(kFixedStops));
    }
}

// Fills the list (and the directory list of the file-name template).
void fill_lists(HWND dlg, Built* b) {
    // ADK_FILES lists come from DlgDirList with the pattern. Other kinds are cleared and filled by
    // the caller's list_proc, and stay empty without one.
    AUTODLGREQUEST* r = b->req;
    HWND list = GetDlgItem(dlg, kIdList);
    if (!list) return;
    if (r->kind == ADK_FILES) {
        // DlgDirList may rewrite its path argument, so the buffer is writable and larger than the
        // pattern.
        char pat[DOS_MAX_PATH + QX_AUTODLG_PATTERN] = {};
        qx::uwin::copy_text(pat, QX_AUTODLG_PATTERN, pattern_of(r));
        DlgDirList(dlg, pat, kIdList, 0, DDL_READWRITE);
    } else {
        SendMessage(list, LB_RESETCONTENT, 0, 0);
        if (r->list_proc) r->list_proc(reinterpret_cast<uintptr_t>(r->pattern), list, request_code(r));
    }
    // The directory list shows drives and directories only, because DDL_EXCLUSIVE leaves out
    // files; DlgDirList writes the current path to the caption control.
    if (b->dir_list) {
        char all[] = "*.*";
        DlgDirList(dlg, all, kIdDirList, kIdDirCaption, DDL_DRIVES | DDL_DIRECTORY | DDL_EXCLUSIVE);
        DLGADDPREVDIR(GetDlgItem(dlg, kIdDirList));
    }
}

// Without an edit, the answer is the OEM line last chosen in the list. The read allows for the
// prefix, because the edit shows the prefix and the text together.
std::string edit_text(HWND dlg, const Built* b) {
    if (!b->edit) return b->chosen;
    const size_t room = qx::uwin::answer_room(*b->req) + b->shown_prefix.size();
    std::string s = item_text_oem(dlg, b->edit, room);
    // The directory shown before a file name stands for the real one.
    std::string shown = b->shown_prefix;
    AnsiToOemBuff(shown.data(), shown.data(), shown.size());
    // For example, with real prefix "C:\PROJECTS\WORK\" shown as "C:...\WORK\", "C:...\WORK\A.TXT"
    // becomes "C:\PROJECTS\WORK\A.TXT". The comparison is done in OEM because item_text_oem
    // returns OEM.
    if (!shown.empty() && s.compare(0, shown.size(), shown) == 0) s = b->real_prefix + s.substr(shown.size());
    return s;
}

void show_text(HWND dlg, const Built* b, const std::string& oem) {
    if (b->edit) DLGSETOEM(dlg, b->edit, qx::text_arg(oem.c_str()));
}

// OK follows the edit's emptiness only with ADA_NEEDTEXT or ADA_CLEAR and without ADA_ALWAYSOK.
// Clear follows it whenever ADA_CLEAR is set.
void update_buttons(HWND dlg, const Built* b) {
    const AUTODLGREQUEST* r = b->req;
    if (!b->edit) return;
    const bool has_text = GetWindowTextLength(GetDlgItem(dlg, b->edit)) > 0;
    if (!(r->flags_a & ADA_ALWAYSOK) && (r->flags_a & (ADA_NEEDTEXT | ADA_CLEAR)))
        EnableWindow(GetDlgItem(dlg, IDOK), has_text ? TRUE : FALSE);
    if (r->flags_a & ADA_CLEAR) EnableWindow(GetDlgItem(dlg, kIdClear), has_text ? TRUE : FALSE);
}

// The line of a list as the edit shows it.
std::string line_for_edit(const AUTODLGREQUEST* r, std::string line) {
    // EXDLGTABSTRING writes in place. Its output never exceeds max_len, or the input length when
    // max_len is 0, so this size plus a terminator always fits; a negative return leaves an empty
    // line.
    if (r->options & ADO_COLUMNS) {
        line.resize(std::max<size_t>(line.size(), r->max_len) + 1, '\0');
        line.resize(size_t(std::max<int16_t>(EXDLGTABSTRING(r, line.data()), 0)));
    }
    if (r->kind == ADK_TABBED) std::replace(line.begin(), line.end(), '\t', ' ');
    // A trailing dot is dropped for every kind but ADK_CALLER8, so "README." shows as "README".
    if (r->kind != ADK_CALLER8 && !line.empty() && line.back() == '.') line.pop_back();
    return line;
}

void build(HWND dlg, Built* b) {
    AUTODLGREQUEST* r = b->req;
    // The request's address is kept as two window properties, removed again in WM_DESTROY.
    qx::uwin::set_address(dlg, qx::uwin::kRequestLo, qx::uwin::kRequestHi, r);
    qx::uwin::set_help_id(dlg, r->help_id);
    const HFONT font = reinterpret_cast<HFONT>(SendMessage(dlg, WM_GETFONT, 0, 0));
    const HFONT fixed = static_cast<HFONT>(GetStockObject(SYSTEM_FIXED_FONT));
    const bool use_fixed = (r->options & ADO_FIXEDFONT) != 0;
    const HFONT field_font = use_fixed ? fixed : font;
    // In the fixed font, a width is measured on a row of '0's. Otherwise it counts 4 dialog units
    // per character, so 20 characters give 80.
    auto chars_units = [&](int chars) {
        return use_fixed ? text_units(dlg, fixed, std::string(size_t(chars), '0')) : chars * 4;
    };

    // The title, and with ADA_PROMPTTITLE the prompts move up one place.
    const bool prompt_title = (r->flags_a & ADA_PROMPTTITLE) != 0;
    std::string title;
    if (prompt_title)
        title = field_text(r->prompt);
    else if (r->title)
        title = field_text(r->title);
    else
        title = qx::uwin::system_title(r->owner);
    SetWindowText(dlg, title.c_str());
    // The dialog starts as wide as its title plus 16 units; reach only widens it.
    int width = text_units(dlg, font, title) + 16;
    // When the first prompt is the title, the second prompt takes the first place and no second
    // prompt is shown.
    const std::string prompt = field_text(prompt_title ? r->prompt2 : r->prompt);
    const std::string prompt2 = prompt_title ? std::string() : field_text(r->prompt2);

    int y = 4;
    HWND last = nullptr;  // the tab order follows the layout
    // Z-order sets the tab order. The first placed control goes to the top and each later one goes
    // after the one before it.
    auto follow = [&](HWND c) {
        if (!c) return;
        SetWindowPos(c, last ? last : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        last = c;
    };
    // Widens the dialog to a control's right edge plus a 4-unit margin.
    auto reach = [&](int right) { width = std::max(width, right + 4); };

    if (!prompt.empty()) {
        const int w = text_units(dlg, font, prompt);
        SetDlgItemText(dlg, kIdPrompt, prompt.c_str());
        follow(place(dlg, kIdPrompt, 4, 4, w, 8));
        reach(4 + w);
        y += 12;
    } else {
        hide(dlg, kIdPrompt);
        // Without a prompt, the first control starts at 8 instead of 16.
        y = 8;
    }
    if (r->flags_a & ADA_CHECKBOX) {
        const std::string caption = field_text(qx::text_arg(r->check_text));
        const int w = text_units(dlg, font, caption) + 12;
        SetDlgItemText(dlg, kIdCheck, caption.c_str());
        follow(place(dlg, kIdCheck, 4, y, w, 12));
        // The check box's starting state comes from result, which the box then keeps current.
        CheckDlgButton(dlg, kIdCheck, r->result ? 1 : 0);
        reach(4 + w);
        y += 16;
    }
    if (!prompt2.empty()) {
        const int w = text_units(dlg, font, prompt2);
        SetDlgItemText(dlg, kIdPrompt2, prompt2.c_str());
        follow(place(dlg, kIdPrompt2, 4, y, w, 9));
        reach(4 + w);
        y += 12;
    }
    if (is_list_request(r)) {
        // With ADA_TEXTPATTERN, a non-empty text (the ANSI copy) becomes the OEM pattern.
        // Otherwise an empty pattern defaults to "*.*".
        if ((r->flags_a & ADA_TEXTPATTERN) && r->text && *r->text) {
            std::string p = r->text;
            AnsiToOemBuff(p.data(), p.data(), p.size());
            set_pattern(r, p);
        } else if (!r->pattern[0]) {
            set_pattern(r, "*.*");
        }
        // The list is max_len+3 characters wide, clamped to 16..72. A max_len of 8 gives 16; a
        // max_len of 40 gives 43.
        const int chars = std::max(std::min(int(r->max_len) + 3, kMaxListChars), kMinListChars);
        const int w = chars_units(chars);
        if (b->dir_list) {
            // The caption spans both the list and the directory list beside it.
            follow(place(dlg, kIdDirCaption, 4, y, w + 4 + kDirListWidth, 9));
            y += 12;
        }
        HWND list = place(dlg, kIdList, 4, y, w, kListHeight);
        follow(list);
        if (use_fixed) SendMessage(list, WM_SETFONT, reinterpret_cast<WPARAM>(fixed), FALSE);
        reach(4 + w);
        if (b->dir_list) {
            follow(place(dlg, kIdDirList, 8 + w, y, kDirListWidth, kDirListHeight));
            reach(8 + w + kDirListWidth);
        }
        // Tab stops and column width are set before filling, so the lines are laid out with them.
        set_tab_stops(list, r);
        if (r->options & ADO_MULTICOL) {
            // Columns as wide as an answer and a blank.
            RECT col{0, 0, chars_units(r->max_len + 1), 0};
            MapDialogRect(dlg, &col);
            SendMessage(list, LB_SETCOLUMNWIDTH, WPARAM(col.right), 0);
        }
        fill_lists(dlg, b);
        y += kListHeight + 4;
    }
    // Edits over 100 characters use the 28-unit-high edit. Every edit is hidden when max_len is 0,
    // and 121 is always hidden.
    const int edit_id = r->max_len > 100 ? kIdEditLong : kIdEdit;
    for (int id : {int(kIdEdit), int(kIdEditLong), int(kIdEditLonger)})
        if (id != edit_id || !r->max_len) hide(dlg, id);
    if (r->max_len && GetDlgItem(dlg, edit_id)) {
        b->edit = edit_id;
        // The width counts the prefix, is capped at 60 characters, and has one more added; max_len
        // 12 with a 10-character prefix gives 23.
        const int chars = std::min(int(r->max_len + b->shown_prefix.size()), kMaxEditChars) + 1;
        const int w = chars_units(chars);
        const int h = edit_id == kIdEditLong ? 28 : 12;
        HWND edit = place(dlg, edit_id, 4, y, w, h);
        follow(edit);
        SendMessage(edit, WM_SETFONT, reinterpret_cast<WPARAM>(field_font), FALSE);
        // The limit includes the prefix, because the edit holds it in front of the answer.
        SendMessage(edit, EM_LIMITTEXT, WPARAM(r->max_len + b->shown_prefix.size()), 0);
        SetWindowText(edit, (b->shown_prefix + (r->text ? r->text : "")).c_str());
        reach(4 + w);
        y += h + 4;
    }
    // Both option buttons take the width of the wider template caption plus 12. Result is 0 for
    // exclusive and 1 for shared, set now so it is valid even if neither is clicked.
    if (r->flags_a & ADA_ACCESS) {
        char a[80] = {}, s[80] = {};
        GetDlgItemText(dlg, kIdExclusive, a, sizeof a);
        GetDlgItemText(dlg, kIdShared, s, sizeof s);
        const int half = std::max(text_units(dlg, font, a), text_units(dlg, font, s)) + 12;
        follow(place(dlg, kIdExclusive, 4, y, half, 12));
        follow(place(dlg, kIdShared, 8 + half, y, half, 12));
        reach(8 + 2 * half);
        const bool exclusive = (r->flags_b & ADB_EXCLUSIVE) != 0;
        CheckRadioButton(dlg, kIdExclusive, kIdShared, exclusive ? kIdExclusive : kIdShared);
        r->result = exclusive ? 0 : 1;
        y += 16;
    }

    // OK on the right; Cancel and Clear 44 units apart to its left.
    std::vector<int> buttons{IDOK};
    // Cancel shows only with ADA_NEEDTEXT or ADA_CLEAR; without either, OK is the only button.
    if (r->flags_a & (ADA_NEEDTEXT | ADA_CLEAR)) buttons.push_back(IDCANCEL);
    if (r->flags_a & ADA_CLEAR) buttons.push_back(kIdClear);
    // The row needs 40 units for OK plus 44 for each other button and 8 of margin; three buttons
    // need 136.
    width = std::max(width, kButtonWidth + kButtonStep * int(buttons.size() - 1) + 8);
    for (int id : {int(IDCANCEL), int(kIdClear)})
        if (std::find(buttons.begin(), buttons.end(), id) == buttons.end()) hide(dlg, id);
    // Button i sits 44·i units left of OK, whose right edge is 4 units from the dialog's edge.
    for (size_t i = 0; i < buttons.size(); ++i)
        follow(place(dlg, buttons[i], width - 4 - kButtonWidth - kButtonStep * int(i), y, kButtonWidth,
                     kButtonHeight));
    // Room for the 14-unit buttons plus a 4-unit bottom margin.
    const int height = y + 18;

    // Dialog units become pixels, and the frame from the dialog's styles is added, before
    // positioning.
    RECT client{0, 0, width, height};
    MapDialogRect(dlg, &client);
    AdjustWindowRectEx(&client, DWORD(GetWindowLong(dlg, GWL_STYLE)), FALSE, DWORD(GetWindowLong(dlg, GWL_EXSTYLE)));
    const int cx = client.right - client.left, cy = client.bottom - client.top;
    // The size goes in one value: width in the high 16 bits, height in the low.
    DLGPOSITION(dlg, r->owner, r->x, r->y, (uint32_t(cx) << 16) | uint32_t(cy));

    if (HWND list = GetDlgItem(dlg, kIdList); list && is_list_request(r)) SendMessage(list, LB_SETCURSEL, 0, 0);
    update_buttons(dlg, b);
    if (r->flags_a & ADA_TIMED) SetTimer(dlg, kTimer, kTimerMs, nullptr);
    // Focus goes to the edit, else the list, else OK. WM_INITDIALOG returns FALSE so this focus
    // stays.
    HWND focus = b->edit ? GetDlgItem(dlg, b->edit) : is_list_request(r) ? GetDlgItem(dlg, kIdList) : nullptr;
    if (!focus) focus = GetDlgItem(dlg, IDOK);
    SetFocus(focus);
    // After the dialog is up, the refill clears the list selection and reloads the edit with the
    // whole text selected.
    PostMessage(dlg, kMsgRefill, 0, 0);
}

// A directory chosen in the directory list: entered and listed.
void enter_listed_dir(HWND dlg, Built* b) {
    char sel[DOS_MAX_PATH + 1] = {};
    // DlgDirSelect returns zero when the selection is not a drive or directory; nothing happens
    // then.
    if (!DlgDirSelect(dlg, sel, kIdDirList)) return;
    if (!qx::uwin::enter_dir(sel)) {
        QXERROR(dlg, nullptr, kMsgCantAccessDir);
        return;
    }
    fill_lists(dlg, b);
}

// OK: the answer is stored and the dialog ends, unless the text moved to
// another directory or named a new pattern.
void ok(HWND dlg, Built* b) {
    AUTODLGREQUEST* r = b->req;
    // Enter while the directory list has focus opens the chosen directory instead of answering.
    if (b->dir_list && GetFocus() == GetDlgItem(dlg, kIdDirList)) {
        enter_listed_dir(dlg, b);
        return;
    }
    std::string text = edit_text(dlg, b);
    // For example, "..\*.TXT" enters "..\", makes "*.TXT" the pattern, refills the lists, shows
    // the pattern in the edit, and keeps the dialog open. A text naming an existing directory is
    // entered whole.
    if (r->kind == ADK_FILES) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
        while (!text.empty() && text.front() == ' ') text.erase(0, 1);
        std::string dir, name;
        qx::uwin::split_path(text, &dir, &name);
        if (!name.empty() && !has_wildcards(name) && qx::uwin::is_directory(text)) {
            dir = text;
            name.clear();
        }
        if (!dir.empty() && !qx::uwin::enter_dir(dir)) {
            QXERROR(dlg, nullptr, kMsgCantAccessDir);
            return;
        }
        if (has_wildcards(name)) {
            STRUPPER(name.data());
            set_pattern(r, name);
            // Bit 1 of state records that the pattern changed; AUTODIALOG copies state back.
            r->state |= 1;
        }
        if (!dir.empty() || has_wildcards(name)) fill_lists(dlg, b);
        if (name.empty() || has_wildcards(name)) {
            show_text(dlg, b, pattern_of(r));
            return;
        }
        text = name;
    }
    // File names are resolved to a full upper-case path, which must fit the answer's room.
    if (r->flags_a & ADA_FILENAME) {
        text = qx::uwin::resolve_name(text);
        if (text.size() > qx::uwin::answer_room(*r)) {
            QXERROR(dlg, nullptr, kMsgNameTooLong);
            return;
        }
    }
    // r->text is AUTODIALOG's buffer of room+1 bytes, so the answer plus its terminator fits.
    qx::uwin::copy_text(r->text, qx::uwin::answer_room(*r) + 1, text);
    EndDialog(dlg, 1);
}

void list_selection(HWND dlg, Built* b) {
    HWND list = GetDlgItem(dlg, kIdList);
    const LRESULT i = SendMessage(list, LB_GETCURSEL, 0, 0);
    // No line is selected.
    if (i < 0) return;
    const LRESULT n = SendMessage(list, LB_GETTEXTLEN, WPARAM(i), 0);
    std::string line(size_t(std::max<LRESULT>(n, 0)) + 1, '\0');
    // LB_GETTEXT returns the copied length or a negative error; a negative result leaves an empty
    // line.
    line.resize(size_t(std::max<LRESULT>(SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(line.data())), 0)));
    line = line_for_edit(b->req, line);
    if (b->edit) {
        SetDlgItemText(dlg, b->edit, line.c_str());
    } else {
        // With no edit to show it, the line is kept in OEM as the answer that ok will take.
        AnsiToOemBuff(line.data(), line.data(), line.size());
        b->chosen = line;
    }
}

}  // namespace

namespace qx::uwin {
size_t answer_room(const AUTODLGREQUEST& r) {
    // Path requests get at least a DOS path's room even when max_len is smaller.
    const bool path = (r.flags_a & ADA_FILENAME) || (r.options & ADO_COMMON);
    return path ? std::max<size_t>(r.max_len, qx::dos::kPathMax) : r.max_len;
}
}  // namespace qx::uwin

QX_EXPORT BOOL QXDIALOGPROC(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* r = reinterpret_cast<AUTODLGREQUEST*>(lp);
        // With no request, nothing is registered, and every later message falls through to FALSE.
        if (!r) return FALSE;
        auto b = std::make_unique<Built>();
        b->req = r;
        b->dir_list = GetDlgItem(dlg, kIdDirList) != nullptr;
        // A file-name text request whose text has no directory shows the current directory (ending
        // in a backslash, shortened to 30 characters) in front of it; edit_text maps it back.
        if (r->kind == ADK_TEXT && (r->flags_a & ADA_FILENAME) && r->max_len && r->text) {
            std::string dir, name;
            qx::uwin::split_path(r->text, &dir, &name);
            if (dir.empty()) {
                b->real_prefix = qx::uwin::current_dir();
                if (!b->real_prefix.empty() && b->real_prefix.back() != '\\') b->real_prefix += '\\';
                b->shown_prefix = to_ansi(qx::uwin::short_dir(b->real_prefix, kPrefixMax));
            }
        }
        // The pointer is taken before ownership moves into the map.
        Built* raw = b.get();
        built()[dlg] = std::move(b);
        build(dlg, raw);
        return FALSE;
    }
    Built* b = built_of(dlg);
    if (!b) return FALSE;
    AUTODLGREQUEST* r = b->req;
    switch (msg) {
        case kMsgRefill:
            if (HWND list = GetDlgItem(dlg, kIdList)) SendMessage(list, LB_SETCURSEL, WPARAM(-1), 0);
            if (b->edit) {
                SetDlgItemText(dlg, b->edit, (b->shown_prefix + (r->text ? r->text : "")).c_str());
                SendDlgItemMessage(dlg, b->edit, EM_SETSEL, 0, -1);
            }
            update_buttons(dlg, b);
            return TRUE;
        // Ends with result 1 without calling ok, so the edit's text is not read.
        case WM_TIMER:
            if (wp != kTimer) return FALSE;
            KillTimer(dlg, kTimer);
            EndDialog(dlg, 1);
            return TRUE;
        case WM_COMMAND: {
            const int id = LOWORD(wp), code = HIWORD(wp);
            switch (id) {
                case IDOK:
                    ok(dlg, b);
                    return TRUE;
                case IDCANCEL:
                    EndDialog(dlg, 0);
                    return TRUE;
                case kIdClear:
                    // Nothing to clear without an edit; OK becomes the default button again.
                    if (!b->edit) return TRUE;
                    SetDlgItemText(dlg, b->edit, "");
                    SetFocus(GetDlgItem(dlg, b->edit));
                    SendMessage(dlg, DM_SETDEFID, IDOK, 0);
                    update_buttons(dlg, b);
                    return TRUE;
                case kIdEdit:
                case kIdEditLong:
                    // Only changes from the edit in use count.
                    if (code != EN_CHANGE || id != b->edit) return FALSE;
                    update_buttons(dlg, b);
                    // With ADA_WILDFILTER, typed text containing wildcards becomes the pattern as
                    // soon as it differs, and the list is refilled.
                    if ((r->flags_a & ADA_WILDFILTER) && is_list_request(r)) {
                        const std::string text = edit_text(dlg, b);
                        if (has_wildcards(text) && text != pattern_of(r)) {
                            set_pattern(r, text);
                            r->state |= 1;
                            fill_lists(dlg, b);
                        }
                    }
                    return TRUE;
                case kIdList:
                    if (code == LBN_SELCHANGE) list_selection(dlg, b);
                    else if (code == LBN_DBLCLK) ok(dlg, b);
                    return TRUE;
                case kIdDirList:
                    if (code == LBN_DBLCLK) enter_listed_dir(dlg, b);
                    return TRUE;
                case kIdCheck:
                    // The check box and option buttons write result directly; AUTODIALOG copies
                    // result back whatever the dialog returns.
                    r->result = uint16_t(IsDlgButtonChecked(dlg, kIdCheck) ? 1 : 0);
                    return TRUE;
                case kIdExclusive:
                case kIdShared:
                    r->result = IsDlgButtonChecked(dlg, kIdExclusive) ? 0 : 1;
                    return TRUE;
                default:
                    return FALSE;
            }
        }
        // Returns FALSE so default handling continues after the map entry is erased.
        case WM_DESTROY:
            KillTimer(dlg, kTimer);
            qx::uwin::remove_address(dlg, qx::uwin::kRequestLo, qx::uwin::kRequestHi);
            RemoveProp(dlg, QX_PROP_DIALOG);
            built().erase(dlg);
            return FALSE;
        default:
            return FALSE;
    }
}

// Rewrites line in place. Each of the first four tab-separated fields is padded with blanks to its
// column width and its tab removed; the rest is kept as it is. With widths 8 and 4, "A.TXT\t12\tX"
// becomes "A.TXT   12  X".
QX_EXPORT int16_t EXDLGTABSTRING(const AUTODLGREQUEST* request, char* line) {
    if (!request || !line) return 0;
    const std::string in = line;
    // With max_len 0, the output may not grow past the input's length, so the padding beyond it is
    // cut.
    const size_t limit = request->max_len ? request->max_len : in.size();
    std::string out;
    size_t column = 0, at = 0;
    while (true) {
        const size_t tab = in.find('\t', at);
        if (tab == std::string::npos || column >= 4) {
            out += in.substr(at);
            break;
        }
        out += in.substr(at, tab - at);
        const size_t start = out.size() - (tab - at);
        const size_t w = request->col_widths[column];
        // A field wider than its column is left as it is.
        if (out.size() - start < w) out.append(w - (out.size() - start), ' ');
        at = tab + 1;
        ++column;
    }
    if (out.size() > limit) out.resize(limit);
    // The caller's buffer must hold limit+1 bytes.
    std::memcpy(line, out.c_str(), out.size() + 1);
    return int16_t(out.size());
}

// Runs the dialog on a copy whose text is an ANSI buffer of room+1 bytes. Result, state and
// pattern always return to the caller; the text returns only when the dialog returns 1. Negative
// results become -1.
QX_EXPORT int16_t AUTODIALOG(AUTODLGREQUEST* request) {
    if (!request) return 0;
    if (request->options & ADO_COMMON) return qx::uwin::common_file_dialog(request);
    // The dialog works on a copy; the caller's record takes the answers back.
    AUTODLGREQUEST work = *request;
    const size_t room = qx::uwin::answer_room(*request);
    std::vector<char> text(room + 1, '\0');
    if (request->text) {
        std::string t = qx::uwin::oem_text(qx::text_arg(request->text), room);
        OemToAnsiBuff(t.data(), t.data(), t.size());
        std::memcpy(text.data(), t.c_str(), t.size() + 1);
    }
    work.text = text.data();
    uint16_t tmpl;
    if (is_list_request(&work)) {
        // List requests never run with ADA_MULTISELECT.
        work.flags_a &= uint16_t(~ADA_MULTISELECT);
        tmpl = (work.flags_a & ADA_FILENAME) ? kTplFileName : (work.options & ADO_MULTICOL) ? kTplColumns : kTplList;
    } else {
        tmpl = !work.max_len ? kTplPrompt : (work.flags_a & ADA_PASSWORD) ? kTplPassword : kTplText;
    }
    const int16_t result = QXDIALOGBOXPARAM(tmpl, work.owner, QXDIALOGPROC, reinterpret_cast<LPARAM>(&work));
    request->result = work.result;
    request->state = work.state;
    std::memcpy(request->pattern, work.pattern, sizeof request->pattern);
    if (result == 1 && request->text) qx::uwin::copy_text(request->text, room + 1, text.data());
    return result < 0 ? -1 : result;
}

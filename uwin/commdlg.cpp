// The common Open and Save dialogs of the generic request: the filter sets of
// the system's file types, the templates with the extra controls (new window,
// new file from a template, template title, access buttons) and their hook.
//
// The dialog gets a name buffer of the library's own (maximum length + 66
// characters); the caller's text receives the final path only, within its
// room (see answer_room), on OK.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "qx/help.h"
#include "qx/msgbox.h"
#include "qx/reqdlg.h"
#include "qx/resources.h"
#include "qxplat/charset.h"
#include "qxplat/dialogs.h"
#include "qxplat/dos.h"
#include "reqdlg_internal.h"
#include "winutil_internal.h"

using namespace qxplat;

namespace {

// Resource numbers of the three dialog templates and of the strings and messages shown here.
enum : uint16_t {
    kTplOpen = 16100,
    kTplOpenMulti = 16101,
    kTplNewFile = 16105,
    kStrTooManyFiles = 20045,
    kMsgEnterFileName = 473,
    kMsgNameTooLong = 14,
};

// Control ids of the extra controls in the templates, used by init_hook, hook_ok and the hook.
enum : int {
    kIdNewWindow = 124,
    kIdFromTemplate = 127,
    kIdTemplates = 128,
    kIdTemplateTitle = 129,
    kIdTemplateTitleLabel = 130,
    kIdExclusive = 1065,
    kIdShared = 1066,
};
// Limit put on the template title edit, and on the text read back from it in hook_ok.
constexpr int kTemplateTitleMax = 30;
// The dialog's buffer is max_len plus this plus 2 characters. A path may therefore come back
// longer than the caller's room; common_file_dialog then shows a message instead of cutting the
// path.
constexpr size_t kNameExtra = 66;

// The file types: pattern strings 21200 to 21227 in this order, each with
// its description and up to two related filters (a type index, or one of the
// sets below).
constexpr uint16_t kPatternBase = 21200;
// Markers for the related slots. kNone is an empty slot, and kPictures and kIndexes stand for the
// sets below. Any other value is an index into kTypes, and all three markers lie above its last
// index, 27.
constexpr uint8_t kNone = 0xFF, kPictures = 0xFE, kIndexes = 0xFD;
struct FileType {
    uint16_t description;
    uint8_t related[2];
};
// Entry i belongs to pattern string kPatternBase + i, so the order must stay in step with those
// strings. Related indexes point back into this table; entry 6, for example, lists 7 and 8.
constexpr FileType kTypes[28] = {
    {21100, {1, kNone}},         // *.QXD definition, its data file
    {21101, {kNone, kNone}},     // *.QXF data file
    {21102, {3, kNone}},         // *.QXV form, older forms
    {21103, {2, kNone}},         // *.Q2V
    {21104, {5, kNone}},         // *.QXQ query, updates
    {21105, {4, kNone}},         // *.QXU
    {21132, {7, 8}},             // *.QXP program, protected and text
    {21133, {6, kNone}},         // *.QXR
    {21134, {15, kNone}},        // *.QXT text
    {21106, {kNone, kNone}},     // *.QXK function keys
    {21107, {kNone, kNone}},     // *.QXB label definition
    {21108, {1, kNone}},         // *.QXO objects file, its data file
    {21109, {kIndexes, kNone}},  // *.DBF dBASE file, its indexes
    {21110, {12, kNone}},        // *.DBD
    {21111, {12, kNone}},        // *.NDX index, its data file
    {21112, {16, kNone}},        // *.TXT
    {21113, {15, kNone}},        // *.CSV
    {21114, {kNone, kNone}},     // *.INI
    {21115, {15, kNone}},        // *.LOG
    {21116, {kPictures, kNone}}, // *.BMP
    {21117, {kPictures, kNone}}, // *.PCX
    {21118, {kPictures, kNone}}, // *.GIF
    {21119, {12, kNone}},        // *.mdx index, its data file
    {21120, {kPictures, kNone}}, // *.TIF
    {21121, {kPictures, kNone}}, // *.TGA
    {21122, {kPictures, kNone}}, // *.IMG
    {21123, {kPictures, kNone}}, // *.WMF
    {21124, {kPictures, kNone}}, // *.EPS
};
// Indexes into kTypes. set_filter joins their patterns with ';' into one filter.
constexpr uint8_t kPictureTypes[] = {19, 20, 21, 23, 24, 25, 26, 27};
constexpr uint8_t kIndexTypes[] = {14, 22};
// The single type offered to forms and reports requests.
constexpr uint8_t kFormType = 2;
enum : uint16_t {
    kStrAllFiles = 21125,
    kStrExternal = 21126,
    kStrSelection = 21127,
    kStrForms = 21128,
    kStrReports = 21129,
    kStrPictures = 21130,
    kStrIndexes = 21131,
};

struct Filter {
    // description is the text shown in the type list; patterns is one pattern or several joined by
    // ';'.
    std::string description, patterns;  // ANSI
};

std::string ansi_string(uint16_t id) {
    return qx::load_ansi_string(id);
}

std::string type_pattern(uint8_t type) {
    return ansi_string(uint16_t(kPatternBase + type));
}

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(uint8_t(c)));
    return s;
}

// The extension of a pattern ("QXP" of "*.QXP"), upper case.
std::string extension_of(const std::string& pattern) {
    // Text after the last dot, unless a backslash or colon comes later. "*.qxp" gives "QXP",
    // "C:\DIR.X\*" gives "" and a pattern with no dot gives "".
    const size_t dot = pattern.rfind('.');
    const size_t sep = pattern.find_last_of("\\:");
    if (dot == std::string::npos || (sep != std::string::npos && sep > dot)) return {};
    return upper(pattern.substr(dot + 1));
}

Filter make(uint16_t description, const std::string& patterns) {
    // Shows the patterns after the description, as in "<description> (*.QXP)".
    return {ansi_string(description) + " (" + patterns + ")", patterns};
}

Filter set_filter(uint16_t description, const uint8_t* types, size_t n) {
    std::string p;
    for (size_t i = 0; i < n; ++i) p += (i ? ";" : "") + type_pattern(types[i]);
    return make(description, p);
}

Filter related_filter(uint8_t r) {
    // r must be kPictures, kIndexes or a kTypes index; filters_for leaves out kNone before
    // calling.
    if (r == kPictures) return set_filter(kStrPictures, kPictureTypes, std::size(kPictureTypes));
    if (r == kIndexes) return set_filter(kStrIndexes, kIndexTypes, std::size(kIndexTypes));
    return make(kTypes[r].description, type_pattern(r));
}

std::vector<Filter> filters_for(const AUTODLGREQUEST* r) {
    std::vector<Filter> v;
    // The pattern field need not end in a NUL, so reading stops at QX_AUTODLG_PATTERN - 1
    // characters.
    const std::string pattern(r->pattern, strnlen(r->pattern, QX_AUTODLG_PATTERN - 1));
    std::string pattern_ansi = pattern;
    // The ANSI copy is what the dialog shows. The extension is still taken from the unconverted
    // text.
    OemToAnsiBuff(pattern_ansi.data(), pattern_ansi.data(), pattern_ansi.size());
    // Forms and reports requests get one filter and return at once, without the all-files entry.
    if (r->flags_b & (ADB_FORMS | ADB_REPORTS)) {
        v.push_back(make((r->flags_b & ADB_FORMS) ? kStrForms : kStrReports, type_pattern(kFormType)));
        return v;
    }
    const std::string ext = extension_of(pattern);
    if (r->flags_a & ADA_CHECKBOX) {
        v.push_back(make(kStrExternal, pattern_ansi));
    } else if (!ext.empty() && ext != "*") {
        int found = -1;
        for (int i = 0; i < int(std::size(kTypes)) && found < 0; ++i)
            if (extension_of(type_pattern(uint8_t(i))) == ext) found = i;
        if (found < 0) {
            v.push_back(make(kStrSelection, pattern_ansi));
        } else {
            v.push_back(make(kTypes[found].description, type_pattern(uint8_t(found))));
            for (uint8_t rel : kTypes[found].related)
                if (rel != kNone) v.push_back(related_filter(rel));
        }
    }
    v.push_back(make(kStrAllFiles, "*.*"));
    // Keeps only the first filter. A list that holds just the all-files entry is left as it is.
    if ((r->flags_b & ADB_FIRSTFILTER) && v.size() > 1) v.resize(1);
    return v;
}

// Builds the list the dialog's lpstrFilter reads: description NUL patterns NUL for each filter,
// then one more NUL. std::string holds the embedded NULs, and c_str adds a further terminator.
std::string filter_pairs(const std::vector<Filter>& v) {
    std::string s;
    for (const Filter& f : v) {
        s += f.description;
        s += '\0';
        s += f.patterns;
        s += '\0';
    }
    s += '\0';
    return s;
}

AUTODLGREQUEST* request_of(HWND dlg) {
    // Null before init_hook has stored the request and after WM_DESTROY removes it.
    return static_cast<AUTODLGREQUEST*>(qx::uwin::get_address(dlg, qx::uwin::kRequestLo, qx::uwin::kRequestHi));
}

bool shown(HWND dlg, int id) {
    HWND c = GetDlgItem(dlg, id);
    // Controls hidden by init_hook report false, so hook_ok leaves the matching request fields
    // alone.
    return c && IsWindowVisible(c);
}

// The room of a node's text in the caller's template list.
size_t node_room(const LISTHEAD* list, LISTNODE* node) {
    // Fixed data size after the header, plus the current key length and its NUL for variable-size
    // lists, less one for the NUL. For example, a node 31 bytes past the header gives 30, and no
    // data gives 0.
    size_t data = list->node_size > sizeof(LISTNODE) ? list->node_size - sizeof(LISTNODE) : 0;
    if (list->flags & LIST_VARSIZE) data += std::strlen(list_node_key(node)) + 1;
    return data ? data - 1 : 0;
}

bool node_in(const LISTHEAD* list, const LISTNODE* node) {
    // Checks that the chosen node is still on the list before anything writes to it. A null list
    // gives false.
    for (LISTNODE* n = list ? list->first : nullptr; n; n = n->next)
        if (n == node) return true;
    return false;
}

void init_hook(HWND dlg, AUTODLGREQUEST* r) {
    // Stores the request on the dialog so request_of finds it for every later message.
    qx::uwin::set_address(dlg, qx::uwin::kRequestLo, qx::uwin::kRequestHi, r);
    qx::uwin::set_help_id(dlg, r->help_id);
    std::vector<uint16_t> hidden;
    // Collects the ids of controls whose feature the request did not ask for. The list ends with
    // the 0 pushed below, as DLGHIDELIST reads it.
    auto offer = [&](bool on, std::initializer_list<int> ids) {
        if (on) return;
        for (int id : ids) hidden.push_back(uint16_t(id));
    };
    offer(r->flags_b & ADB_NEWWINDOW, {kIdNewWindow});
    offer(r->flags_b & ADB_TEMPLATE, {kIdFromTemplate, kIdTemplates});
    offer(r->flags_b & ADB_TEMPLATETITLE, {kIdTemplateTitle, kIdTemplateTitleLabel});
    offer(r->flags_a & ADA_ACCESS, {kIdExclusive, kIdShared});
    hidden.push_back(0);
    DLGHIDELIST(dlg, hidden.data());

    CheckDlgButton(dlg, kIdNewWindow, r->new_window ? 1 : 0);
    // With ADB_NOWINDOW the box still shows its state but cannot be changed.
    if (r->flags_b & ADB_NOWINDOW) EnableWindow(GetDlgItem(dlg, kIdNewWindow), FALSE);
    CheckDlgButton(dlg, kIdFromTemplate, r->from_template ? 1 : 0);
    HWND combo = GetDlgItem(dlg, kIdTemplates);
    if (combo && (r->flags_b & ADB_TEMPLATE)) {
        int chosen = 0;
        // Each entry keeps its node pointer as item data, so hook_ok can turn the selection back
        // into a node. The chosen node is preselected, and the first entry is selected when none
        // matches.
        for (LISTNODE* n = r->templates ? r->templates->first : nullptr; n; n = n->next) {
            const int16_t at = DLGADDCBTEXT(combo, qx::text_arg(list_node_key(n)));
            // A negative index from adding stops the fill; later nodes are not offered.
            if (at < 0) break;
            SendMessage(combo, CB_SETITEMDATA, WPARAM(at), reinterpret_cast<LPARAM>(n));
            if (n == r->chosen_template) chosen = at;
        }
        SendMessage(combo, CB_SETCURSEL, WPARAM(chosen), 0);
        // The list can be used only while "from template" is checked; the hook's kIdFromTemplate
        // case keeps this in step.
        EnableWindow(combo, r->from_template ? TRUE : FALSE);
    }
    SendDlgItemMessage(dlg, kIdTemplateTitle, EM_LIMITTEXT, kTemplateTitleMax, 0);
    if ((r->flags_b & ADB_TEMPLATETITLE) && r->chosen_template && node_in(r->templates, r->chosen_template))
        DLGSETOEM(dlg, kIdTemplateTitle, qx::text_arg(list_node_key(r->chosen_template)));
    // Exclusive when ADB_EXCLUSIVE is set, otherwise shared.
    CheckRadioButton(dlg, kIdExclusive, kIdShared, (r->flags_b & ADB_EXCLUSIVE) ? kIdExclusive : kIdShared);
    DLGPOSITION(dlg, r->owner, r->x, r->y, 0);
}

// OK: a typed pattern takes the pattern field's extension, or is refused
// while the template controls show; otherwise the extra controls' states go
// into the request. True when OK must not go on.
bool hook_ok(HWND dlg, AUTODLGREQUEST* r) {
    char typed[DOS_MAX_PATH * 2] = {};
    GetDlgItemText(dlg, IDC_FILE_NAME_EDIT, typed, sizeof typed);
    std::string text = typed;
    // A name with wildcards is not an answer. Unless ADA_WILDFILTER is set, its extension becomes
    // the pattern's: "A*.TXT" with "*.QXP" becomes "A*.QXP". A dot before the last separator is no
    // extension, so "D.X\*" gets ".QXP" appended.
    if (qx::uwin::has_wildcards(text)) {
        if (!(r->flags_a & ADA_WILDFILTER)) {
            std::string pattern(r->pattern, strnlen(r->pattern, QX_AUTODLG_PATTERN - 1));
            OemToAnsiBuff(pattern.data(), pattern.data(), pattern.size());
            const std::string ext = extension_of(pattern);
            const size_t dot = text.rfind('.'), sep = text.find_last_of("\\:");
            if (!ext.empty()) {
                if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) text.resize(dot);
                text += "." + ext;
                SetDlgItemText(dlg, IDC_FILE_NAME_EDIT, text.c_str());
            }
        }
        // While the template controls show, a pattern is refused with a message and OK does not go
        // on.
        if (shown(dlg, kIdFromTemplate)) {
            QXERROR(dlg, nullptr, kMsgEnterFileName);
            return true;
        }
        return false;
    }
    // Only shown controls are read; hidden ones leave the request's values as they were.
    if (shown(dlg, kIdNewWindow)) r->new_window = uint16_t(IsDlgButtonChecked(dlg, kIdNewWindow) ? 1 : 0);
    if (shown(dlg, kIdFromTemplate)) {
        r->from_template = uint16_t(IsDlgButtonChecked(dlg, kIdFromTemplate) ? 1 : 0);
        const LRESULT sel = SendDlgItemMessage(dlg, kIdTemplates, CB_GETCURSEL, 0, 0);
        // A list selection counts only while the box is checked; otherwise chosen_template keeps
        // its old node.
        if (r->from_template && sel >= 0)
            r->chosen_template =
                reinterpret_cast<LISTNODE*>(SendDlgItemMessage(dlg, kIdTemplates, CB_GETITEMDATA, WPARAM(sel), 0));
    }
    // The title goes into the chosen node's key within node_room, and only while the node is still
    // on the list. An empty title leaves the key unchanged.
    if (shown(dlg, kIdTemplateTitle) && r->chosen_template && node_in(r->templates, r->chosen_template)) {
        const size_t room = node_room(r->templates, r->chosen_template);
        const std::string title = qx::uwin::item_text_oem(dlg, kIdTemplateTitle, kTemplateTitleMax);
        if (!title.empty()) qx::uwin::copy_text(list_node_key(r->chosen_template), room + 1, title);
    }
    // 0 for exclusive and 1 for shared. Without the access buttons, result is untouched.
    if (shown(dlg, kIdExclusive)) r->result = IsDlgButtonChecked(dlg, kIdExclusive) ? 0 : 1;
    return false;
}

}  // namespace

QX_EXPORT UINT FILEDLGHOOKPROC(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    // WM_INITDIALOG carries the OPENFILENAME whose lCustData common_file_dialog set to its working
    // copy of the request.
    if (msg == WM_INITDIALOG) {
        auto* o = reinterpret_cast<OPENFILENAME*>(lp);
        auto* r = o ? reinterpret_cast<AUTODLGREQUEST*>(o->lCustData) : nullptr;
        if (r) init_hook(dlg, r);
        return TRUE;
    }
    AUTODLGREQUEST* r = request_of(dlg);
    if (!r) return FALSE;
    // The registered id is fetched once. Selection changes in the file list reach list_proc only
    // for forms and reports requests, with flags_a in the low and flags_b in the high half of the
    // first argument, and options and kind packed into one word.
    static const UINT selchange = RegisterWindowMessage("commdlg_LBSelChangedNotify");
    if (msg == selchange) {
        if ((r->flags_b & (ADB_FORMS | ADB_REPORTS)) && r->list_proc)
            r->list_proc(uintptr_t(r->flags_a) | (uintptr_t(r->flags_b) << 16), GetDlgItem(dlg, IDC_FILE_LIST),
                         uint16_t((r->options << 8) | r->kind));
        return FALSE;
    }
    switch (msg) {
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case IDOK:
                    return hook_ok(dlg, r) ? TRUE : FALSE;
                case IDC_HELP_BUTTON:
                    // Help is passed as an F1 key press to the main window rather than handled
                    // here.
                    PostMessage(QXGETMAINWIN(dlg), WM_KEYDOWN, VK_F1, 0);
                    return TRUE;
                case kIdFromTemplate:
                    // Keeps the template list usable only while the box is checked, as init_hook
                    // set it up.
                    EnableWindow(GetDlgItem(dlg, kIdTemplates), IsDlgButtonChecked(dlg, kIdFromTemplate) ? TRUE : FALSE);
                    return FALSE;
                default:
                    return FALSE;
            }
        case WM_DESTROY:
            // After this, request_of finds no request, so any later messages are ignored.
            qx::uwin::remove_address(dlg, qx::uwin::kRequestLo, qx::uwin::kRequestHi);
            RemoveProp(dlg, QX_PROP_DIALOG);
            return FALSE;
        default:
            return FALSE;
    }
}

// Turns a multiple-selection answer "DIR NAME1 NAME2" into "DIR\NAME1" and returns 1; a single
// path returns 0. For example, "C:\X A.QXD B.QXD" becomes "C:\X\A.QXD", and a directory already
// ending in a backslash gets none added. The result is converted to OEM in place.
QX_EXPORT int16_t PROCFILENAMES(char* buffer) {
    if (!buffer) return 0;
    std::string s = buffer;
    int16_t several = 0;
    const size_t blank = s.find(' ');
    if (blank != std::string::npos) {
        std::string dir = s.substr(0, blank);
        const size_t end = s.find(' ', blank + 1);
        const std::string first = s.substr(blank + 1, end == std::string::npos ? std::string::npos : end - blank - 1);
        if (!dir.empty() && dir.back() != '\\') dir += '\\';
        s = dir + first;  // never longer than the answer it comes from
        several = 1;
    }
    // The conversion keeps the length, so the copy back fits the caller's buffer.
    AnsiToOemBuff(s.data(), s.data(), s.size());
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    return several;
}

namespace qx::uwin {

// Works on a copy, so the caller's request changes only when a path is accepted; the hook writes
// into that copy. Returns -1 on a dialog error, 0 on cancel or a path over the room, and 1 on
// success.
int16_t common_file_dialog(AUTODLGREQUEST* caller) {
    AUTODLGREQUEST work = *caller;
    const bool open = (work.options & ADO_OPEN) != 0;
    const size_t room = answer_room(work);
    std::vector<char> file(size_t(work.max_len) + kNameExtra + 2, '\0');
    // The caller's text is converted to ANSI and limited to the buffer less two.
    std::string initial = caller->text ? ansi_text(qx::text_arg(caller->text), file.size() - 2) : std::string();
    std::string start_dir;
    // With ADO_SPLITPATH the directory becomes the starting directory and only the name goes into
    // the edit.
    if (work.options & ADO_SPLITPATH) {
        std::string name;
        split_path(initial, &start_dir, &name);
        initial = name;
    }
    std::memcpy(file.data(), initial.c_str(), initial.size() + 1);
    const std::string filters = filter_pairs(filters_for(&work));
    const std::string title = work.prompt ? ansi_text(work.prompt, 255) : std::string();
    std::string def_ext;
    if ((work.flags_a & ADA_DEFEXT) && work.check_text) {
        // At most 4 characters, and a leading dot is dropped: ".QXP" becomes "QXP".
        def_ext = ansi_text(qx::text_arg(work.check_text), 4);
        if (!def_ext.empty() && def_ext[0] == '.') def_ext.erase(0, 1);
    }

    OPENFILENAME o;
    o.hwndOwner = work.owner;
    o.hInstance = GETRESOURCEHINST();
    // The template flags pick the new-file template in either mode. Otherwise a multiple-selection
    // Open gets its own template, and the rest get the plain one.
    const uint16_t tmpl = (work.flags_b & (ADB_TEMPLATE | ADB_TEMPLATETITLE)) ? kTplNewFile
                          : (open && (work.flags_a & ADA_MULTISELECT)) ? kTplOpenMulti
                                                                       : kTplOpen;
    // The template is named by its number cast to a pointer, as MAKEINTRESOURCE does.
    o.lpTemplateName = reinterpret_cast<const char*>(uintptr_t(tmpl));
    o.lpstrFilter = filters.c_str();
    // The filter index is 1-based. Open always starts on the first filter; Save starts on the
    // caller's filter when it is not 0.
    o.nFilterIndex = !open && work.filter_index ? work.filter_index : 1;
    o.lpstrFile = file.data();
    o.nMaxFile = DWORD(file.size() - 1);
    o.lpstrInitialDir = start_dir.empty() ? nullptr : start_dir.c_str();
    o.lpstrTitle = title.empty() ? nullptr : title.c_str();
    o.lpstrDefExt = def_ext.empty() ? nullptr : def_ext.c_str();
    o.lCustData = reinterpret_cast<LPARAM>(&work);
    o.lpfnHook = FILEDLGHOOKPROC;
    o.Flags = OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_PATHMUSTEXIST;
    if (open) o.Flags |= OFN_FILEMUSTEXIST;
    if (!open && (work.options & ADO_OVERWRITE)) o.Flags |= OFN_OVERWRITEPROMPT;
    if (open && (work.flags_a & ADA_MULTISELECT)) o.Flags |= OFN_ALLOWMULTISELECT;
    if (INHELPBUTTONMODE(work.owner)) o.Flags |= OFN_SHOWHELP;

    HWND main = main_window(work.owner);
    // The working copy is stored on the main window only while the dialog runs.
    if (main) set_address(main, kCommdlgLo, kCommdlgHi, &work);
    const HCURSOR cursor = GetCursor();
    BOOL ok = FALSE;
    DWORD error = 0;
    while (true) {
        ok = open ? GetOpenFileName(&o) : GetSaveFileName(&o);
        error = ok ? 0 : CommDlgExtendedError();
        // Only a multiple selection that overflows the buffer repeats the dialog, after a message
        // and with the name cleared. Success and other failures leave the loop.
        if (ok || error != FNERR_BUFFERTOOSMALL || !(o.Flags & OFN_ALLOWMULTISELECT)) break;
        QXMSGREQ(work.owner, kStrTooManyFiles, 0, MB_OK | MB_ICONEXCLAMATION);
        file[0] = 0;
    }
    if (main) remove_address(main, kCommdlgLo, kCommdlgHi);
    SetCursor(cursor);
    // Cancel leaves no extended error and gives 0; a failure gives -1.
    if (!ok) return error ? -1 : 0;

    // Ensures a terminator before PROCFILENAMES reads the buffer.
    file.back() = 0;
    PROCFILENAMES(file.data());
    // Too long for the caller: a message, 0, and the caller's request unchanged.
    if (std::strlen(file.data()) > room) {
        QXERROR(work.owner, nullptr, kMsgNameTooLong);
        return 0;
    }
    if (caller->text) copy_text(caller->text, room + 1, file.data());
    caller->result = work.result;
    caller->new_window = work.new_window;
    caller->from_template = work.from_template;
    caller->chosen_template = work.chosen_template;
    // Copied back only for Save, the only mode that starts from the caller's index.
    if (!open) caller->filter_index = uint16_t(o.nFilterIndex);
    return 1;
}

}  // namespace qx::uwin

// Links: updating a link, finding broken ones, the Links dialog (update
// type, update now, cutting a link into a picture, pointing links at another
// document) and the Change Link dialog. Cancel gives every object changed in
// the dialog back from the copy taken when it opened.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "editors/ole/ole.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/dlgctl.h"
#include "qx/msgnum.h"
#include "qxplat/controls.h"
#include "qxplat/dialogs.h"
#include "qxplat/dos.h"
#include "qxplat/gdi.h"

using namespace qxplat;
using namespace qx::editors::ole;

namespace {

// Control ids of the Links dialog: list, automatic and manual buttons, Update Now, Cut Link and
// Change Link.
constexpr int kList = 100, kAuto = 101, kManual = 102, kUpdate = 103, kCut = 104, kChange = 105;

// The text of the topic atom, used as the link's document name. Comparisons of it here ignore
// case.
std::string topic_of(OLEOBJRECORD* r) { return atom_text(r->topic_atom); }

// Falls back to the class key when no readable name is registered.
std::string readable_of(const std::string& cls) {
    char buf[256] = {};
    OLEREADCLASSNAME(cls.c_str(), buf, sizeof buf);
    return buf;
}

// The longest prefix of text that fits the width, found by halving.
std::string cut_to(HDC dc, const std::string& text, int width) {
    // Text that already fits is returned whole, without searching.
    if (GetTextExtent(dc, text.c_str(), int(text.size())).cx <= width) return text;
    size_t lo = 0, hi = text.size();
    while (lo < hi) {
        // mid rounds up so that lo always moves and lo is always a length that fits. For "abcdef"
        // where four characters fit: mid 3 fits, mid 5 fails, mid 4 fits, giving "abcd".
        const size_t mid = (lo + hi + 1) / 2;
        if (GetTextExtent(dc, text.c_str(), int(mid)).cx <= width) lo = mid;
        else hi = mid - 1;
    }
    return text.substr(0, lo);
}

// Records of every open document, in document order and then chain order. OLELINKSPROC numbers
// clones by this order.
std::vector<OLEOBJRECORD*> all_records() {
    std::vector<OLEOBJRECORD*> out;
    const ClientContext& c = context();
    for (uint16_t i = 0; i < c.document_count; ++i)
        for (OLEOBJRECORD* r = c.documents[i]->first; r; r = r->next) out.push_back(r);
    return out;
}

HWND list_of(HWND dialog) { return GetDlgItem(dialog, kList); }
int row_count(HWND dialog) { return int(SendMessage(list_of(dialog), LB_GETCOUNT, 0, 0)); }
// Item data holds the record pointer that OLELINKSPROC stored when the row was added.
OLEOBJRECORD* row_record(HWND dialog, int i) {
    return reinterpret_cast<OLEOBJRECORD*>(SendMessage(list_of(dialog), LB_GETITEMDATA, WPARAM(i), 0));
}
bool row_selected(HWND dialog, int i) { return SendMessage(list_of(dialog), LB_GETSEL, WPARAM(i), 0) > 0; }

// Deleting and reinserting a row loses its selection and item data. Both are saved first and
// restored after the new text goes in.
void renew_row(HWND dialog, int i) {
    HWND list = list_of(dialog);
    OLEOBJRECORD* r = row_record(dialog, i);
    const bool selected = row_selected(dialog, i);
    const std::string text = link_row_text(r, context().link_column, list);
    SendMessage(list, LB_DELETESTRING, WPARAM(i), 0);
    SendMessage(list, LB_INSERTSTRING, WPARAM(i), reinterpret_cast<LPARAM>(text.c_str()));
    SendMessage(list, LB_SETITEMDATA, WPARAM(i), reinterpret_cast<LPARAM>(r));
    SendMessage(list, LB_SETSEL, selected, i);
}

// Over selected link rows it counts update option 0 (automatic), 2 (manual) and -2 (unavailable)
// and checks for one shared document. Change Link needs one document or all links unavailable. A
// radio button is checked only when the selection is uniform: two automatic and one manual check
// neither.
void set_buttons(HWND dialog) {
    int automatic = 0, manual = 0, unavailable = 0, links = 0;
    bool one_document = true;
    std::string document;
    for (int i = 0; i < row_count(dialog); ++i) {
        OLEOBJRECORD* r = row_record(dialog, i);
        if (!row_selected(dialog, i) || r->type != OT_LINK) continue;
        ++links;
        if (r->update_option == 0) ++automatic;
        else if (r->update_option == 2) ++manual;
        else if (r->update_option == -2) ++unavailable;
        const std::string t = topic_of(r);
        if (links == 1) document = t;
        else if (strcasecmp(t.c_str(), document.c_str()) != 0) one_document = false;
    }
    EnableWindow(GetDlgItem(dialog, kUpdate), (automatic + manual) > 0 && !unavailable);
    EnableWindow(GetDlgItem(dialog, kCut), (automatic + manual) > 0);
    EnableWindow(GetDlgItem(dialog, kChange), links > 0 && (one_document || unavailable == links));
    CheckDlgButton(dialog, kAuto, automatic && !manual);
    CheckDlgButton(dialog, kManual, manual && !automatic);
    EnableWindow(GetDlgItem(dialog, kAuto), links > 0);
    EnableWindow(GetDlgItem(dialog, kManual), links > 0);
    HWND focus = GetFocus();
    // When the focused control has just been disabled, focus moves to OK.
    if (focus && GetParent(focus) == dialog && !IsWindowEnabled(focus)) SetFocus(GetDlgItem(dialog, IDOK));
}

// Sets the option on each selected link that differs. The record's option is set before the call,
// but the row and dialog_changed change only after the call succeeds.
void set_option(HWND dialog, int16_t option) {
    for (int i = 0; i < row_count(dialog); ++i) {
        OLEOBJRECORD* r = row_record(dialog, i);
        if (!row_selected(dialog, i) || r->type != OT_LINK || r->update_option == option) continue;
        r->update_option = option;
        if (OLEWAIT(lib().SetLinkUpdateOptions(r->object, option), r, 1) == 0) {
            renew_row(dialog, i);
            r->dialog_changed = 1;
        }
    }
}

// Marks are used only during one Update Now, and this ends it.
void clear_marks() {
    for (OLEOBJRECORD* r : all_records()) r->mark = 0;
}

// Unselected, unmarked links of the same document.
std::vector<int> others_of(HWND dialog, const std::string& document) {
    std::vector<int> out;
    for (int i = 0; i < row_count(dialog); ++i) {
        OLEOBJRECORD* r = row_record(dialog, i);
        if (!row_selected(dialog, i) && !r->mark && r->type == OT_LINK &&
            strcasecmp(topic_of(r).c_str(), document.c_str()) == 0)
            out.push_back(i);
    }
    return out;
}

// The text for id is used as a printf format with one string argument. The result is cut to 1023
// characters.
std::string format_with(uint16_t id, const std::string& arg) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, text_of(id).c_str(), arg.c_str());
    return buf;
}

// Updates one row's link; false stops the command.
bool update_row(HWND dialog, int i, uint16_t flags) {
    OLEOBJRECORD* r = row_record(dialog, i);
    const int16_t before = r->update_option;
    // The row is rebuilt only when the update changed the option, for example to -2 on failure or
    // back to 0 after a success.
    const uint16_t ok = OLEUPDATELINK(dialog, r, flags);
    if (r->update_option != before) renew_row(dialog, i);
    return ok != 0;
}

// For each selected, unmarked link it updates that link, then marks every selected row of the same
// document so those are skipped. It then offers to update the unselected links of that document,
// found before marking. Any update_row that returns false ends the whole command, and marks are
// always cleared.
void update_now(HWND dialog) {
    for (int i = 0; i < row_count(dialog); ++i) {
        OLEOBJRECORD* r = row_record(dialog, i);
        if (!row_selected(dialog, i) || r->type != OT_LINK || r->mark) continue;
        if (!update_row(dialog, i, 0)) break;
        const std::string document = topic_of(r);
        const std::vector<int> others = others_of(dialog, document);
        for (int j = 0; j < row_count(dialog); ++j)
            if (row_selected(dialog, j) && strcasecmp(topic_of(row_record(dialog, j)).c_str(), document.c_str()) == 0)
                row_record(dialog, j)->mark = 1;
        r->mark = 1;
        if (others.empty()) continue;
        const std::string name = file_part(document);
        const std::string question = format_with(20584, name) + format_with(20585, name);
        // The question joins two texts, each given the document's file name.
        if (ask(question, text_of(20586), MB_YESNO | MB_ICONQUESTION) != IDYES) continue;
        bool stop = false;
        for (int j : others)
            if (!update_row(dialog, j, 0)) {
                stop = true;
                break;
            }
        if (stop) break;
    }
    clear_marks();
}

// The first pass updates every selected link with OUL_ASK, and a refusal stops before anything is
// converted. The second pass turns each link into a static object; a failed conversion leaves that
// row a link and goes on.
void cut_links(HWND dialog) {
    std::vector<int> rows;
    for (int i = 0; i < row_count(dialog); ++i)
        if (row_selected(dialog, i) && row_record(dialog, i)->type == OT_LINK) rows.push_back(i);
    for (int i : rows)
        if (!update_row(dialog, i, OUL_ASK)) return;
    for (int i : rows) {
        OLEOBJRECORD* r = row_record(dialog, i);
        LPOLEOBJECT made = nullptr;
        const OLESTATUS s =
            lib().ObjectConvert(r->object, "Static", &r->client, r->document->client_doc, r->name, &made);
        if (OLEWAIT(s, r, 1) || !made) continue;
        LPOLEOBJECT old = r->object;
        r->object = made;
        OLEWAIT(lib().Delete(old), r, 1);
        r->update_option = -1;
        r->type = OT_STATIC;
        renew_row(dialog, i);
        r->dialog_changed = 1;
    }
}

// ---- Change Link ----

struct ChangeState {
    // cls, document and item come from the first selected link; new_document and new_item are
    // filled on OK. 257 bytes match the 256-character EM_LIMITTEXT plus the NUL.
    std::string cls, document, item;
    char new_document[257] = {};
    char new_item[257] = {};
};
// Points at change_link's local state only while the Change Link dialog runs.
ChangeState* g_change = nullptr;

}  // namespace

// Change Link dialog. It shows the class, document and item; OK copies the edited document and
// item into g_change. Button 103 lets the user browse for a file.
extern "C" BOOL OLECHANGELINKPROC(HWND dialog, UINT message, WPARAM wp, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            SetProp(dialog, QX_PROP_DIALOG, reinterpret_cast<HANDLE>(uintptr_t(236)));
            DLGPOSITION(dialog, context().main_window, 0, 0, 0);
            SetDlgItemText(dialog, 100, readable_of(g_change->cls).c_str());
            SetDlgItemText(dialog, 101, g_change->document.c_str());
            SetDlgItemText(dialog, 102, g_change->item.c_str());
            SendDlgItemMessage(dialog, 101, EM_LIMITTEXT, 256, 0);
            SendDlgItemMessage(dialog, 102, EM_LIMITTEXT, 256, 0);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case IDOK:
                    GetDlgItemText(dialog, 101, g_change->new_document, 257);
                    GetDlgItemText(dialog, 102, g_change->new_item, 257);
                    EndDialog(dialog, 1);
                    return TRUE;
                case IDCANCEL: EndDialog(dialog, 0); return TRUE;
                case 4: PostMessage(QXGETMAINWIN(dialog), WM_KEYDOWN, VK_F1, 0); return TRUE;
                case 103: {
                    char name[257] = {};
                    GetDlgItemText(dialog, 101, name, sizeof name);
                    std::string pattern = "*.*";
                    const std::string base = file_part(name);
                    // The file pattern follows the extension of the name's file part: "sales.xls"
                    // gives "*.xls", and a name without a dot keeps "*.*".
                    if (size_t dot = base.find_last_of('.'); dot != std::string::npos)
                        pattern = "*" + base.substr(dot);
                    // The folder is whatever comes before the file part. Changing to it starts the
                    // file request there, with the file part as the first name.
                    const std::string folder = std::string(name).substr(0, std::strlen(name) - base.size());
                    char current[260] = {};
                    if (!folder.empty()) dos_chdir(folder.c_str());
                    std::snprintf(current, sizeof current, "%s", base.c_str());
                    // The edit text is replaced only when the request returns 1.
                    if (qx::host::general_request(20589, 0, current, 256, pattern.c_str(), 0, 0) == 1)
                        SetDlgItemText(dialog, 101, current);
                    return TRUE;
                }
                default: return FALSE;
            }
        default: return FALSE;
    }
}

namespace {

// Takes the first selected link's class, document and item from its object-link data and runs
// Change Link. On OK every selected link of the same document is pointed at the new document and
// item and then updated. Next it offers to move the unselected links of the old document too.
void change_link(HWND dialog) {
    int first = -1;
    for (int i = 0; i < row_count(dialog) && first < 0; ++i)
        if (row_selected(dialog, i) && row_record(dialog, i)->type == OT_LINK) first = i;
    // No selected link, or no readable link data, ends without opening the dialog.
    if (first < 0) return;
    char data[1024];
    if (!OLEGETLINKDATA(row_record(dialog, first), format_objectlink(), data, sizeof data)) return;
    ChangeState state;
    state.cls = data;
    state.document = data + state.cls.size() + 1;
    state.item = data + state.cls.size() + 1 + state.document.size() + 1;
    g_change = &state;
    const intptr_t answer = qx::host::run_dialog_template(16071, OLECHANGELINKPROC, 0);
    g_change = nullptr;
    if (answer != 1) return;
    const std::string old_document = state.document;
    auto relink = [&](int i, const char* item) {
        OLEOBJRECORD* r = row_record(dialog, i);
        if (!OLESETLINKDATA(r, format_objectlink(), state.new_document, item)) return;
        // A link marked unavailable (-2) becomes automatic once it is pointed elsewhere.
        if (r->update_option == -2) r->update_option = 0;
        renew_row(dialog, i);
        r->dialog_changed = 1;
    };
    std::vector<int> changed;
    for (int i = 0; i < row_count(dialog); ++i) {
        OLEOBJRECORD* r = row_record(dialog, i);
        if (!row_selected(dialog, i) || r->type != OT_LINK ||
            strcasecmp(topic_of(r).c_str(), old_document.c_str()) != 0)
            continue;
        relink(i, state.new_item);
        changed.push_back(i);
    }
    for (int i : changed)
        if (!update_row(dialog, i, 0)) return;
    const std::vector<int> others = others_of(dialog, old_document);
    if (others.empty()) return;
    const std::string name = file_part(old_document);
    const std::string question = format_with(20590, name) + format_with(20591, name);
    if (ask(question, text_of(20592), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    for (int i : others) relink(i, "");
    for (int i : others)
        if (!update_row(dialog, i, 0)) return;
}

// With keep (OK), changed records store their reference and are flagged changed, and every backup
// is dropped. Without keep (Cancel), each changed record gets back the clone taken when the dialog
// opened. The clone is renamed to the record's name, refreshed, reconnected if it was open before,
// and the client is told.
void finish(HWND dialog, bool keep) {
    for (int i = 0; i < row_count(dialog); ++i) {
        OLEOBJRECORD* r = row_record(dialog, i);
        if (keep || !r->dialog_changed) {
            if (keep && r->dialog_changed) {
                store_reference(r, false);
                r->state |= ORS_CHANGED;
            }
            if (r->backup) OLEWAIT(lib().Delete(r->backup), r, 1);
            r->backup = nullptr;
            continue;
        }
        if (r->object) OLEWAIT(lib().Delete(r->object), r, 1);
        r->object = r->backup;
        r->backup = nullptr;
        // When no clone was made, the record is left with no object and nothing more is done.
        if (!r->object) continue;
        // The clone was made under a "Clone #n" name, so it takes the record's name back here.
        lib().Rename(r->object, r->name);
        OLEREFRESHINFO(r, r->document);
        if (r->was_open) OLEWAIT(lib().Reconnect(r->object), r, 1);
        CLIENTCALLBACK(&r->client, OLE_CHANGED, r->object);
    }
}

}  // namespace

// When it opens, it lists each link that has an object, takes a clone of each as its Cancel backup
// and notes whether it was open. It pumps messages while c.running is set, then selects the first
// row. A command that arrives while another runs only beeps.
extern "C" BOOL OLELINKSPROC(HWND dialog, UINT message, WPARAM wp, LPARAM) {
    ClientContext& c = context();
    switch (message) {
        case WM_INITDIALOG: {
            SetProp(dialog, QX_PROP_DIALOG, reinterpret_cast<HANDLE>(uintptr_t(234)));
            c.links_busy = 0;
            HWND list = list_of(dialog);
            // Three tab stops, 74 dialog units apart, make four columns. link_column is 74 units
            // in pixels less 8, but at least 8; if 74 units map to 111 pixels the columns are cut
            // to 103.
            const int stops[3] = {74, 148, 222};
            SendMessage(list, LB_SETTABSTOPS, 3, reinterpret_cast<LPARAM>(stops));
            RECT unit{0, 0, 74, 8};
            MapDialogRect(dialog, &unit);
            c.link_column = uint16_t(std::max<int>(unit.right - 8, 8));
            // Every record is counted, not just links, so a clone's number follows the record's
            // position in all_records.
            int clone_number = 0;
            for (OLEOBJRECORD* r : all_records()) {
                ++clone_number;
                if (r->type != OT_LINK || !r->object) continue;
                const std::string text = link_row_text(r, c.link_column, list);
                const LRESULT at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
                SendMessage(list, LB_SETITEMDATA, WPARAM(at), reinterpret_cast<LPARAM>(r));
                if (r->backup) OLEWAIT(lib().Delete(r->backup), r, 1);
                r->backup = nullptr;
                char name[24];
                std::snprintf(name, sizeof name, "Clone #%d", clone_number);
                OLEWAIT(lib().Clone(r->object, &r->client, r->document->client_doc, name, &r->backup), r, 0);
                r->was_open = lib().QueryOpen(r->object) == OLE_OK;
                r->dialog_changed = 0;
            }
            while (c.running) {
                MSG msg;
                if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
                else WaitMessage();
            }
            SendMessage(list, LB_SETSEL, TRUE, 0);
            DLGPOSITION(dialog, c.main_window, 0, 0, 0);
            set_buttons(dialog);
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wp);
            if (id == kList) {
                if (HIWORD(wp) == LBN_SELCHANGE) set_buttons(dialog);
                return TRUE;
            }
            if (id == 4) {
                PostMessage(QXGETMAINWIN(dialog), WM_KEYDOWN, VK_F1, 0);
                return TRUE;
            }
            // Commands other than OK, Cancel and 101 to 105 go to default handling.
            if (id != IDOK && id != IDCANCEL && (id < kAuto || id > kChange)) return FALSE;
            // links_busy blocks a second command that arrives while one runs, for example through
            // a message box's message loop.
            if (c.links_busy) {
                MessageBeep(0);
                return TRUE;
            }
            c.links_busy = 1;
            HCURSOR old = SetCursor(LoadCursor(0, IDC_WAIT));
            switch (id) {
                case kAuto:
                    // A radio button acts only when the click leaves it checked.
                    if (IsDlgButtonChecked(dialog, kAuto)) set_option(dialog, 0);
                    break;
                case kManual:
                    if (IsDlgButtonChecked(dialog, kManual)) set_option(dialog, 2);
                    break;
                case kUpdate: update_now(dialog); break;
                case kCut: cut_links(dialog); break;
                case kChange:
                    change_link(dialog);
                    break;
                case IDOK: finish(dialog, true); break;
                case IDCANCEL: finish(dialog, false); break;
                default: break;
            }
            SetCursor(old);
            c.links_busy = 0;
            // OK and Cancel end the dialog only after finish has kept or restored every object.
            // Other commands set the buttons again.
            if (id == IDOK || id == IDCANCEL) {
                EndDialog(dialog, id == IDOK ? 1 : 0);
                return TRUE;
            }
            set_buttons(dialog);
            if (id == kChange) SetFocus(GetDlgItem(dialog, kChange));
            return TRUE;
        }
        default: return FALSE;
    }
}

namespace qx::editors {

// No record is passed, so the dialog lists links from every open document.
void edit_links() { OLEOPENLINKSDIALOG(nullptr); }

}  // namespace qx::editors

namespace qx::editors::ole {

// Builds four tab-separated columns: readable class, document file name, item, and an update-type
// text. Option 2, -1 and -2 each pick their own text and any other option picks 20580. With a list
// and a positive column each column is cut to that width; otherwise the full texts are used.
std::string link_row_text(OLEOBJRECORD* r, int column, HWND list) {
    static const uint16_t kTypes[] = {20580, 20581, 20582, 20583};
    uint16_t type = kTypes[0];
    switch (r->update_option) {
        case 2: type = kTypes[1]; break;
        case -1: type = kTypes[2]; break;
        case -2: type = kTypes[3]; break;
        default: break;
    }
    const std::string columns[4] = {readable_of(atom_text(r->class_atom)), file_part(topic_of(r)),
                                    atom_text(r->item_atom), text_of(type)};
    HDC dc = list ? GetDC(list) : nullptr;
    HGDIOBJ font = nullptr;
    if (dc) {
        // The list's font is selected so that widths are measured in the font the list draws with.
        if (auto f = reinterpret_cast<HGDIOBJ>(SendMessage(list, WM_GETFONT, 0, 0))) font = SelectObject(dc, f);
    }
    std::string out;
    for (int i = 0; i < 4; ++i) {
        if (i) out += '\t';
        out += dc && column > 0 ? cut_to(dc, columns[i], column) : columns[i];
    }
    if (dc) {
        if (font) SelectObject(dc, font);
        ReleaseDC(list, dc);
    }
    return out;
}

}  // namespace qx::editors::ole

extern "C" {

// Returns 1 for anything that is not a link with an object, and 1 after a successful update. On
// failure the link becomes -2 and OUL_QUIET returns 0 silently. Otherwise a box on the main window
// reports it, and with OUL_ASK a yes turns the failure into 1. dialog_changed is set whenever
// Update is tried.
uint16_t OLEUPDATELINK(HWND owner, OLEOBJRECORD* r, uint16_t flags) {
    if (!r || r->type != OT_LINK || !r->object) return 1;
    const uint16_t e = OLEWAIT(lib().Update(r->object), r, 1);
    r->dialog_changed = 1;
    if (!e) {
        // A successful update restores an unavailable link to automatic.
        if (r->update_option == -2) r->update_option = 0;
        return 1;
    }
    r->update_option = -2;
    if (flags & OUL_QUIET) return 0;
    std::string text = format_with(20593, file_part(topic_of(r)));
    if (flags & OUL_ASK) text += "\n" + text_of(20001);
    (void)owner;
    const int answer = MessageBox(context().main_window, text.c_str(), text_of(20586).c_str(),
                                  MB_ICONEXCLAMATION | ((flags & OUL_ASK) ? MB_YESNO : MB_OK));
    return (flags & OUL_ASK) && answer == IDYES ? 1 : 0;
}

// Updates quietly only the links that are open or set to automatic, either the one record given or
// all records. If any update failed it offers the Links dialog for that same record, or for all.
// It returns whether any link was examined.
uint16_t OLECHECKLINKS(OLEOBJRECORD* record) {
    std::vector<OLEOBJRECORD*> records = record ? std::vector<OLEOBJRECORD*>{record} : all_records();
    bool examined = false, failed = false;
    for (OLEOBJRECORD* r : records) {
        if (r->type != OT_LINK || !r->object) continue;
        // Skipped only when the object is neither open nor set to automatic (0).
        if (lib().QueryOpen(r->object) != OLE_OK && r->update_option != 0) continue;
        examined = true;
        if (!OLEUPDATELINK(context().main_window, r, OUL_QUIET)) failed = true;
    }
    if (failed && ask(text_of(20598), text_of(20597), MB_YESNO | MB_ICONEXCLAMATION) == IDYES)
        OLEOPENLINKSDIALOG(record);
    return examined;
}

uint16_t OLEOPENLINKSDIALOG(OLEOBJRECORD* record) {
    // The owners' files stand on the objects' records: the record's, or
    // every link's.
    if (record) {
        position_owner(record);
    } else {
        const ClientContext& c = context();
        for (uint16_t i = 0; i < c.document_count; ++i)
            for (OLEOBJRECORD* r = c.documents[i] ? c.documents[i]->first : nullptr; r; r = r->next)
                if (r->type == OT_LINK) position_owner(r);
    }
    // 1 only when the dialog ends with OK.
    return qx::host::run_dialog_template(16069, OLELINKSPROC, 0) == 1 ? 1 : 0;
}

}  // extern "C"

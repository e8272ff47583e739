// The source combo (101) and source list (102) of the definition dialogs,
// the formula builder and the crosstab definition: columns, groups, the
// fields of each open file, variables and the column commands.
//
// A combo line's item data is the source kind, or for a file the address of
// its FILEOBJECT.
#include <cstring>
#include <string>

#include "qr_dialogs.h"
#include "qx/catalogue.h"
#include "qx/cruncher.h"
#include "qx/fileengine.h"
#include "qx/resources.h"
#include "qx/variables.h"
#include "qxplat/charset.h"

using namespace qxplat;

namespace qx::query::dlg {
namespace {

// Fills the dialog's source combo with one line per requested kind and fills the source list from
// the chosen combo line. A file line's item data is its FILEOBJECT address, and every other line's
// item data is its kind number, so chosen_data and chosen_file tell the two apart by comparing
// with kLastKind. source_item maps a list line back to a field, entry, variable or command token
// by walking the same sequence that fill_source_list listed, so the two must keep the same order.
// collect_open_files builds the file list that fill_sources shows, and free_open_files releases
// it; item_formula_text turns a resolved item into formula text.
constexpr uint16_t kCommands[] = {TK_DOWN, TK_EJECT, TK_FIELD, TK_NEWLINE, TK_ON};
constexpr uint16_t kFieldList = 6;  // REPLISTDATA: the fields that are not deleted
// Item data above this value is read as a FILEOBJECT address and item data at or below it as a
// source kind, so every kind must stay at or below 0xFF.
constexpr uintptr_t kLastKind = 0xFF;

// Pairs a source kind with the string resource shown on its combo line.
struct KindName {
    uint16_t kind;
    uint16_t string_id;
};
constexpr KindName kKindNames[] = {
    {QS_COLUMNS, str::kQueryColumns},
    {QS_GROUPS, str::kQueryGroups},
    {QS_VARIABLES, str::kVariables},
    {QS_COMMANDS, str::kColumnCommands},
};

// With nothing selected, CB_GETCURSEL returns a negative value, so this gives 0, which matches no
// kind and falls to the default case of each switch.
uintptr_t chosen_data(HWND dialog) {
    const LRESULT sel = SendDlgItemMessage(dialog, id::kSourceCombo, CB_GETCURSEL, 0, 0);
    if (sel < 0) return 0;
    return uintptr_t(SendDlgItemMessage(dialog, id::kSourceCombo, CB_GETITEMDATA, WPARAM(sel), 0));
}

void add_line(HWND list, const std::string& oem) {
    std::string ansi = oem;
    // The OEM text is converted to ANSI in place before it is shown; source_item converts a file
    // line back with AnsiToOemBuff before looking up the field.
    OemToAnsiBuff(ansi.data(), ansi.data(), ansi.size());
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ansi.c_str()));
}

// GETOBJNAME with flags 0 writes at most RE_HEADING_MAX characters plus the ending zero, with
// trailing blanks removed.
std::string entry_text(const REPENTRY* e) {
    char buf[RE_HEADING_MAX + 1];
    GETOBJNAME(e, buf, 0);
    return buf;
}

// n is zero-based and counts only entries that are neither bands nor commands. For example, in a
// report [band, A, command, B], n = 1 returns B. Past the last group it returns null.
const REPENTRY* nth_group(const QUERYRECORD* q, int n) {
    for (const REPENTRY* g = first_entry(&q->report); g; g = next_entry(g))
        if (!is_band_or_command(g) && n-- == 0) return g;
    return nullptr;
}

}  // namespace

// Puts the selected file first, then, when all is set, the current window's open files, then those
// of the other windows. A list with node_size 0 is initialised here on first use. Returns 0 or
// kNoMemory; on failure the nodes added so far stay in out for free_open_files.
uint16_t collect_open_files(REPORTHOST* host, FILEOBJECT* selected, bool all, LISTHEAD* out) {
    if (!out->node_size) LISTINIT(out, sizeof(QFILENODE), LIST_ZEROFILL, host->heap);
    auto add = [&](FILEOBJECT* f) -> uint16_t {
        for (LISTNODE* n = out->first; n; n = n->next)
            if (STRCOMPAREI(reinterpret_cast<QFILENODE*>(n)->file->name, f->name) == 0) return 0;
        LISTNODE* node = nullptr;
        if (LISTADDNODE(out, nullptr, out->last, &node) || !node) return msg::kNoMemory;
        reinterpret_cast<QFILENODE*>(node)->file = f;
        return 0;
    };
    if (selected)
        if (uint16_t e = add(selected)) return e;
    if (!all) return 0;
    WINDOWCONTEXT* current = current_window(host);
    if (current)
        for (LISTNODE* n = current->open_files.first; n; n = n->next)
            if (uint16_t e = add(reinterpret_cast<FILEOBJECT*>(n))) return e;
    if (LISTHEAD* windows = window_list(host))
        for (LISTNODE* w = windows->first; w; w = w->next) {
            // The current window's files were already added above.
            if (reinterpret_cast<WINDOWCONTEXT*>(w) == current) continue;
            for (LISTNODE* n = reinterpret_cast<WINDOWCONTEXT*>(w)->open_files.first; n; n = n->next)
                if (uint16_t e = add(reinterpret_cast<FILEOBJECT*>(n))) return e;
        }
    return 0;
}

// A list that was never initialised has node_size 0 and nothing to delete.
void free_open_files(LISTHEAD* files) {
    if (files->node_size) LISTDELETE(files, nullptr);
}

void fill_sources(HWND dialog, const Sources& s) {
    HWND combo = GetDlgItem(dialog, id::kSourceCombo);
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    // kinds is zero-ended; a null kinds leaves the combo empty.
    for (const uint16_t* k = s.kinds; k && *k; ++k) {
        // QS_FILES expands into one line per collected file instead of a single line for the kind.
        if (*k == QS_FILES) {
            for (LISTNODE* n = s.open_files ? s.open_files->first : nullptr; n; n = n->next) {
                FILEOBJECT* f = reinterpret_cast<QFILENODE*>(n)->file;
                const LRESULT at = DLGADDCBTEXT(combo, text_arg(f->name));
                SendMessage(combo, CB_SETITEMDATA, WPARAM(at), LPARAM(reinterpret_cast<uintptr_t>(f)));
            }
            continue;
        }
        // A kind that is neither QS_FILES nor in kKindNames adds no line.
        for (const KindName& kn : kKindNames)
            if (kn.kind == *k) {
                const LRESULT at = DLGADDCBTEXT(combo, kn.string_id);
                SendMessage(combo, CB_SETITEMDATA, WPARAM(at), LPARAM(*k));
            }
    }
    // When the combo is empty, the selection fails, chosen_data gives 0 and the list stays empty.
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    fill_source_list(dialog, s);
}

FILEOBJECT* chosen_file(HWND dialog) {
    const uintptr_t data = chosen_data(dialog);
    return data > kLastKind ? reinterpret_cast<FILEOBJECT*>(data) : nullptr;
}

void fill_source_list(HWND dialog, const Sources& s) {
    HWND list = GetDlgItem(dialog, id::kSourceList);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    const uintptr_t data = chosen_data(dialog);
    if (data > kLastKind) {
        // A host with no replistdata callback leaves the file's field list empty.
        if (s.host && s.host->replistdata)
            s.host->replistdata(s.host, reinterpret_cast<FILEOBJECT*>(data), nullptr, list, kFieldList);
        return;
    }
    switch (data) {
        case QS_COLUMNS:
            for (const REPENTRY* c = s.query ? FIRSTCOLUMN(&s.query->columns) : nullptr; c; c = NEXTCOLUMN(c))
                add_line(list, entry_text(c));
            break;
        case QS_GROUPS:
            // nth_group is restarted from the first entry for each n, and the loop ends at the
            // first null.
            for (int n = 0; const REPENTRY* g = s.query ? nth_group(s.query, n) : nullptr; ++n)
                add_line(list, entry_text(g));
            break;
        case QS_VARIABLES:
            for (LISTNODE* n = s.host && s.host->globals ? s.host->globals->first : nullptr; n; n = n->next)
                add_line(list, reinterpret_cast<VARRECORD*>(n)->name);
            break;
        case QS_COMMANDS:
            for (uint16_t t : kCommands) add_line(list, dml_token(t)->name);
            break;
        default:
            break;
    }
}

// out is reset first, so on every false return its members are empty.
bool source_item(HWND dialog, const Sources& s, int line, SourceItem* out) {
    *out = SourceItem{};
    if (line < 0) return false;
    const uintptr_t data = chosen_data(dialog);
    if (data > kLastKind) {
        out->kind = QS_FILES;
        out->file = reinterpret_cast<FILEOBJECT*>(data);
        // The host filled the field lines itself, so the field is found again by its name in OEM
        // form.
        std::string name = list_line(GetDlgItem(dialog, id::kSourceList), line);
        AnsiToOemBuff(name.data(), name.data(), name.size());
        out->field = find_field(out->file, name.c_str());
        return out->field != nullptr;
    }
    out->kind = static_cast<uint16_t>(data);
    switch (data) {
        case QS_COLUMNS: {
            int n = line;
            const REPENTRY* c = s.query ? FIRSTCOLUMN(&s.query->columns) : nullptr;
            while (c && n-- > 0) c = NEXTCOLUMN(c);
            out->entry = c;
            return c != nullptr;
        }
        case QS_GROUPS:
            out->entry = s.query ? nth_group(s.query, line) : nullptr;
            return out->entry != nullptr;
        case QS_VARIABLES: {
            LISTNODE* n = s.host && s.host->globals ? s.host->globals->first : nullptr;
            for (int k = 0; n && k < line; ++k) n = n->next;
            out->variable = reinterpret_cast<VARRECORD*>(n);
            return n != nullptr;
        }
        case QS_COMMANDS:
            // line is already known to be non-negative, so the cast keeps its value; lines past
            // the five commands give false.
            if (size_t(line) >= std::size(kCommands)) return false;
            out->token = kCommands[line];
            return true;
        default:
            return false;
    }
}

// Tries field, then variable, then entry; an item with none of these, such as a command token,
// gives an empty string.
std::string item_formula_text(const SourceItem& item) {
    auto qualified = [](const FIELDREC* f) {
        // FNAMEQ writes the file qualifier into these 40 bytes, which follow the field name; a
        // field with no file keeps its bare name.
        char file[40] = {};
        if (f->file) FNAMEQ(file, f->file->name);
        return std::string(f->name) + file;
    };
    if (item.field) return qualified(item.field);
    if (item.variable) return item.variable->name;
    if (const REPENTRY* e = item.entry) {
        // Calculated and quoted entries are referred to by their name in double quotes.
        if (e->flags & (RE_CALCULATED | RE_QUOTED)) return std::string("\"") + e->name + "\"";
        if (e->field) return qualified(e->field);
        return e->name;
    }
    return {};
}

}  // namespace qx::query::dlg

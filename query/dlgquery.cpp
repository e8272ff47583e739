// The quick-report definition (18003) and its list dialogs: groups (18004),
// order (18005) and totals (18007), all served by WGREQ on a definition
// request. Query mode edits the query's column list and keeps a copy of the
// whole query for Cancel; the other modes edit one list and keep a copy of
// it.
//
// Line n of the entry list (144) is the n-th shown entry of the edited list:
// band entries of the report list are shown in program mode only.
#include <cstring>
#include <string>

#include "qr_dialogs.h"
#include "qx/catalogue.h"
#include "qx/fileengine.h"
#include "qx/resources.h"
#include "qx/variables.h"
#include "qxplat/charset.h"

using namespace qxplat;

namespace qx::query::dlg {
namespace {

// Runs the quick-report definition dialog and its nested list dialogs, all through WGREQ.
// run_definition allocates a QRYDEFREQUEST on the host subheap and snapshots what the dialog
// edits: a copy of the whole query in query mode, or the edited list copied into work_list
// otherwise. It then runs the mode's template and frees everything afterwards. Edits go straight
// into the query's lists: every change rebuilds the entry list box with fill_entries and calls
// changed(), which marks the request and, in query mode, locks the query file. Cancel puts the
// snapshot back, OK writes the check boxes and texts, and the Properties, Groups and Order dialogs
// re-enter run_definition with a request of their own.
enum : int {
    kProperties = 143,
    kInsertAll = 147,
    kDistinct = 150,
    kOptimizer = 151,
    kConsistency = 152,
    kGroups = 153,
    kFilter = 154,
    kOrder = 155,
    kHeader = 156,
    kEdit = 157,
    kOpen = 158,
    kSave = 159,
    kDestination = 161,
    kCrosstab = 162,
    kSummary = 163,
    kSummarize = 170,
    kHeaderBand = 171,
    kFooterBand = 172,
    kTotalList = 180,
    kAllRecords = 181,
    kCountGroup = 182,
    kDefaultOrder = 190,
};

// Templates, titles and help contexts by mode.
struct ModeInfo {
    // The XQ_ bit matched against the request's mode; info() returns the first row whose bit is
    // set.
    uint16_t mode;
    uint16_t tmpl;
    // String ids of the Calculate title and of the Properties title prefix, copied into the
    // request.
    uint16_t calc_title;
    uint16_t props_title;
    // Help contexts of the formula builder, in normal and in program mode.
    uint16_t calc_help, calc_program_help;
    // Help contexts of the Properties dialogs, in normal and in program mode; zero for totals,
    // which have no Properties.
    uint16_t props_help, props_program_help;
    uint16_t program_help;  // of the dialog itself in program mode (0: the one in force)
};
// Query is the first row, so it is also what info() falls back to.
constexpr ModeInfo kModes[] = {
    {XQ_QUERY, 18003, 20414, 20423, 133, 133, 134, 134, 0},
    {XQ_GROUPS, 18004, 20412, 20530, 136, 605, 137, 137, 604},
    {XQ_ORDER, 18005, 20415, 20424, 145, 607, 143, 608, 606},
    {XQ_TOTALS, 18007, 20413, 0, 138, 138, 0, 0, 0},
};

// The seven destinations of combo 161 (strings 20700 on), Window first.
constexpr uint16_t kDestinations[] = {QD_WINDOW,        QD_SCREEN,    QD_PRINTER, QD_DISK_FILE,
                                      QD_DATABASE_FILE, QD_CLIPBOARD, QD_ANSWER};

constexpr uint16_t kGroupsTitle = 20410, kOrderTitle = 20411, kFilterTitle = 20408;
constexpr uint16_t kHelpGroups = 135, kHelpOrder = 141, kHelpFilter = 208, kHelpHeader = 144,
                   kHelpEditor = 146, kHelpOpen = 131, kHelpSave = 132, kHelpEject = 232, kHelpTotals = 137,
                   kHelpCrosstab = 665;
constexpr uint16_t kTplColumnOptions = 18008, kTplOrderOptions = 18009, kTplEjectOptions = 18010,
                   kTplHeader = 18013, kTplEditor = 18014;

// The controls that wait for a query to be opened.
constexpr uint16_t kNeedQuery[] = {101, 102, 140, 147, 141, 142, 146, 143, 144, 150, 151,
                                   152, 153, 154, 155, 156, 159, 1,   3,   162, 0};
// Hidden when the request carries XQ_NO_FILES.
constexpr uint16_t kOpenSave[] = {kOpen, kSave, 0};

using R = QRYDEFREQUEST;

// The list controls of the definition templates and of the crosstab
// definition, which shares their commands.
struct ListIds {
    // properties is 0 in the crosstab set, and update_buttons then leaves that control alone.
    int entries, insert, remove, calculate, modify, properties;
};
constexpr ListIds kDefinitionIds{144, 140, 141, 142, 146, 143};
constexpr ListIds kCrosstabIds{108, 103, 104, 105, 106, 0};

bool crosstab_dialog(HWND dlg) {
    // The crosstab template has no control 144; this is how the shared list code tells the two
    // dialogs apart.
    return !GetDlgItem(dlg, kDefinitionIds.entries);
}
const ListIds& ids(HWND dlg) {
    return crosstab_dialog(dlg) ? kCrosstabIds : kDefinitionIds;
}

// Falls back to the query row when no mode bit matches.
const ModeInfo& info(const R* r) {
    for (const ModeInfo& m : kModes)
        if (r->mode & m.mode) return m;
    return kModes[0];
}

bool query_mode(const R* r) {
    return (r->mode & XQ_QUERY) != 0;
}
bool group_mode(const R* r) {
    return (r->mode & XQ_GROUPS) != 0;
}
bool order_mode(const R* r) {
    return (r->mode & XQ_ORDER) != 0;
}
bool totals_mode(const R* r) {
    return (r->mode & XQ_TOTALS) != 0;
}
bool program_mode(const R* r) {
    return (r->mode & XQ_PROGRAM) != 0;
}
bool crosstab(const R* r) {
    return (r->mode & XQ_CROSSTAB) != 0;
}

bool is_band(const REPENTRY* e) {
    // Every bit of RE_BAND must be set, not just one of them.
    return (e->flags & RE_BAND) == RE_BAND;
}

// Band entries are listed only in program mode; all other entries are always listed.
bool shown(const R* r, const REPENTRY* e) {
    return !is_band(e) || program_mode(r);
}

REPENTRY* entry_at(const R* r, int line) {
    if (line < 0) return nullptr;
    for (REPENTRY* e = first_entry(r->edited_list); e; e = next_entry(e))
        if (shown(r, e) && line-- == 0) return e;
    return nullptr;
}

// The entry's index among the shown entries; -1 when it is not in the edited list.
int line_of(const R* r, const REPENTRY* e) {
    int n = 0;
    for (REPENTRY* x = first_entry(r->edited_list); x; x = next_entry(x)) {
        if (x == e) return n;
        if (shown(r, x)) ++n;
    }
    return -1;
}

Sources sources_of(R* r) {
    Sources s;
    s.host = r->host;
    s.query = r->query;
    s.kinds = r->source_kinds;
    // The open-file list is passed by address, so a later Open that recollects it is seen by the
    // source list.
    s.open_files = &r->open_files;
    return s;
}

int column_count(const QUERYRECORD* q) {
    int n = 0;
    for (const REPENTRY* c = FIRSTCOLUMN(&q->columns); c; c = NEXTCOLUMN(c)) ++n;
    return n;
}

bool has_groups(const QUERYRECORD* q) {
    for (const REPENTRY* g = first_entry(&q->report); g; g = next_entry(g))
        if (!is_band_or_command(g)) return true;
    return false;
}

// Writes a zero-terminated list of source kinds. Columns are offered when the edited list is not
// the columns themselves; groups only to Order when the report has groups; commands only to a
// non-crosstab query.
void set_source_kinds(R* r) {
    uint16_t* k = r->source_kinds;
    const QUERYRECORD* q = r->query;
    if (!query_mode(r) && FIRSTCOLUMN(&q->columns)) *k++ = QS_COLUMNS;
    if (order_mode(r) && has_groups(q)) *k++ = QS_GROUPS;
    if (r->open_files.first) *k++ = QS_FILES;
    if (program_mode(r)) *k++ = QS_VARIABLES;
    if (query_mode(r) && !crosstab(r)) *k++ = QS_COMMANDS;
    *k = 0;
}

// --- The entry list -----------------------------------------------------------------

std::string entry_line(const R* r, const REPENTRY* e) {
    char buf[RE_HEADING_MAX + 1] = {};
    if (is_band(e)) {
        GETGRPLABEL(e, buf, 0, 0);
        return buf;
    }
    // In totals mode the name is asked for in its aggregate form; band labels are returned without
    // the OEM-to-ANSI conversion.
    GETOBJNAME(e, buf, totals_mode(r) ? GOD_AGGREGATE : 0);
    OemToAnsi(buf, buf);
    return buf;
}

// The band entries that stay at the ends of the shown list.
void count_fixed(R* r) {
    // Only program mode shows bands, so only there are leading and trailing bands held fixed. For
    // [H1, H2, A, F1] the result is top 2 and bottom 1. A list of bands only counts all of them as
    // top. move_entry uses these counts as its bounds.
    r->fixed_top = r->fixed_bottom = 0;
    if (!program_mode(r)) return;
    REPENTRY* e = first_entry(r->edited_list);
    for (; e && is_band(e); e = next_entry(e)) ++r->fixed_top;
    if (!e) return;
    for (LISTNODE* n = r->edited_list->last; n && is_band(reinterpret_cast<REPENTRY*>(n)); n = n->prev)
        ++r->fixed_bottom;
}

void update_buttons(HWND dlg, R* r) {
    const ListIds& id = ids(dlg);
    // Nothing counts as selected until a query is opened.
    const REPENTRY* e = r->opened ? entry_at(r, list_selection(dlg, id.entries)) : nullptr;
    // In group mode bands cannot be removed; they are deleted only together with their groups.
    enable(dlg, id.remove, e && !(group_mode(r) && is_band(e)));
    enable(dlg, id.modify, e && (e->flags & RE_CALCULATED));
    if (id.properties) enable(dlg, id.properties, e != nullptr);
    if (crosstab_dialog(dlg)) return;
    if (query_mode(r)) enable(dlg, kDistinct, e != nullptr);
    if (order_mode(r)) enable(dlg, kDefaultOrder, e != nullptr);
    // In group program mode the Header and Footer boxes carry the selected group's band labels and
    // bits; for a band or no selection they are blank, unchecked and disabled.
    if (group_mode(r) && program_mode(r)) {
        const auto* g = static_cast<const REPGROUP*>(e);
        char label[66] = {};
        const bool group = g && !is_band(g);
        GETGRPLABEL(g, label, 0, 1);
        SetDlgItemText(dlg, kHeaderBand, group ? label : "");
        GETGRPLABEL(g, label, 1, 1);
        SetDlgItemText(dlg, kFooterBand, group ? label : "");
        check(dlg, kHeaderBand, group && (g->group_bits & RG_HEADER));
        check(dlg, kFooterBand, group && (g->group_bits & RG_FOOTER));
        enable(dlg, kHeaderBand, group);
        enable(dlg, kFooterBand, group);
    }
}

void fill_entries(HWND dlg, R* r, const REPENTRY* select) {
    HWND list = GetDlgItem(dlg, ids(dlg).entries);
    SendMessage(list, WM_SETREDRAW, FALSE, 0);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    for (REPENTRY* e = first_entry(r->edited_list); e; e = next_entry(e))
        if (shown(r, e))
            SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry_line(r, e).c_str()));
    SendMessage(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    const int line = select ? line_of(r, select) : -1;
    SendMessage(list, LB_SETCURSEL, WPARAM(line), 0);
    r->last_selection = uint16_t(line + 1);
    count_fixed(r);
    update_buttons(dlg, r);
}

// --- Query mode state ---------------------------------------------------------------

int destination_line(uint16_t value, bool window_printer) {
    // The crosstab window is shown as the Window line. In the window/printer form the combo holds
    // only two lines, so Printer is 1 and everything else 0; an unknown value also gives 0.
    if (value == QD_CROSSTAB_WINDOW) return 0;
    if (window_printer) return value == QD_PRINTER ? 1 : 0;
    for (size_t k = 0; k < std::size(kDestinations); ++k)
        if (kDestinations[k] == value) return int(k);
    return 0;
}

void fill_destinations(HWND dlg, R* r) {
    const QUERYRECORD* q = r->query;
    HWND combo = GetDlgItem(dlg, kDestination);
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    const bool window_printer = (q->options & QO_WINDOW_PRINTER) != 0;
    // In window/printer form only the Window and Printer strings are added, in kDestinations
    // order.
    for (size_t k = 0; k < std::size(kDestinations); ++k)
        if (!window_printer || kDestinations[k] == QD_WINDOW || kDestinations[k] == QD_PRINTER)
            DLGADDCBTEXT(combo, uint16_t(str::kDestinations + k));
    SendMessage(combo, CB_SETCURSEL, WPARAM(destination_line(q->report_options, window_printer)), 0);
    // QD_NONE means the caller did not ask for a destination, and the combo is then disabled.
    EnableWindow(combo, q->report_options != QD_NONE);
}

uint16_t chosen_destination(HWND dlg, const R* r) {
    const QUERYRECORD* q = r->query;
    const int line = int(SendDlgItemMessage(dlg, kDestination, CB_GETCURSEL, 0, 0));
    uint16_t value = QD_WINDOW;
    if (q->options & QO_WINDOW_PRINTER)
        value = line == 1 ? uint16_t(QD_PRINTER) : uint16_t(QD_WINDOW);
    else if (line >= 0 && size_t(line) < std::size(kDestinations))
        value = kDestinations[line];
    if (value == QD_WINDOW && (q->options & QO_CROSSTAB)) value = QD_CROSSTAB_WINDOW;
    return value;
}

void show_options(HWND dlg, R* r) {
    const QUERYRECORD* q = r->query;
    check(dlg, kDistinct, q->options & QO_DISTINCT);
    check(dlg, kOptimizer, q->options & QO_OPTIMIZE);
    const bool sharing = r->host->sharing_mode && *r->host->sharing_mode;
    // Without a sharing mode, Consistency shows checked and disabled; with one, it follows the
    // option and is enabled once a query is opened.
    check(dlg, kConsistency, !sharing || (q->options & QO_CONSISTENCY));
    enable(dlg, kConsistency, sharing && r->opened);
}

// Groups and Order, the summary combo and the column commands follow the
// query's crosstab option.
void apply_crosstab_state(HWND dlg, R* r) {
    QUERYRECORD* q = r->query;
    if (q->options & QO_CROSSTAB) {
        r->mode |= XQ_CROSSTAB;
        // Turning on crosstab empties the report and order lists of the query itself; only Cancel,
        // through the saved query, brings them back.
        CLRREPLIST(&q->report);
        CLRREPLIST(&q->order);
        fill_crosstab_functions(dlg, kSummary, q->crosstab_summary);
    } else {
        r->mode &= static_cast<uint16_t>(~XQ_CROSSTAB);
    }
    show(dlg, kSummary, crosstab(r));
    if (crosstab(r)) enable(dlg, kSummary, r->opened);
    enable(dlg, kGroups, r->opened && !crosstab(r));
    enable(dlg, kOrder, r->opened && !crosstab(r));
    // The source kinds depend on the crosstab bit, so they are rebuilt after it changes.
    set_source_kinds(r);
    fill_sources(dlg, sources_of(r));
}

void refresh_title(HWND dlg, R* r) {
    SetWindowText(dlg, dialog_title(r->title, query_mode(r) ? r->query : nullptr).c_str());
}

// The controls of a query that is there (after Open, or from the start).
void enable_query_controls(HWND dlg, R* r) {
    // The 1 enables the listed controls. Save is then disabled again for an edition without it,
    // and Crosstab is enabled only with the crosstab library flag.
    DLGENABLELIST(dlg, kNeedQuery, 1);
    if (r->host->edition & kEditionNoSave) enable(dlg, kSave, false);
    enable(dlg, kCrosstab, r->host->library_flags && (*r->host->library_flags & kCrosstabLibrary));
    show_options(dlg, r);
    update_buttons(dlg, r);
}

// Writes the check boxes into the options and the lists into the texts.
uint16_t write_texts(HWND dlg, R* r) {
    QUERYRECORD* q = r->query;
    q->options &= static_cast<uint16_t>(~(QO_DISTINCT | QO_OPTIMIZE));
    if (checked(dlg, kDistinct)) q->options |= QO_DISTINCT;
    if (checked(dlg, kOptimizer)) q->options |= QO_OPTIMIZE;
    // Returns QRYSETDML's code; callers treat nonzero as an error to show.
    return QRYSETDML(q);
}

// Cancel of query mode: the query as it was.
void restore_query(R* r) {
    QUERYRECORD* q = r->query;
    // The current lists are cleared and the file lock released before the saved copy, when one was
    // made, is put back.
    QRYCLRLISTS(q);
    UNLOCKNAMEDFILE(&q->file);
    if (r->saved_query) copy_query(q, r->saved_query);
}

// Cancel of the other modes: the list as it was.
void restore_list(R* r) {
    CLRREPLIST(r->edited_list);
    *r->edited_list = r->work_list;
    LISTINIT(&r->work_list, r->edited_list->node_size, r->edited_list->flags, r->edited_list->heap);
}

// Every change marks the request; in query mode the query file's lock is
// taken. False when that failed and the dialog ended.
bool changed(HWND dlg, R* r) {
    // The request is marked even when the lock then fails.
    r->modified = 1;
    // Only the query's own dialog locks the file; the other modes and the crosstab dialog just
    // mark the change.
    if (!query_mode(r) || crosstab_dialog(dlg)) return true;
    if (uint16_t e = lock_query(r->query)) {
        show_error(dlg, e);
        restore_query(r);
        EndDialog(dlg, 0);
        return false;
    }
    return true;
}

// --- Inserting ------------------------------------------------------------------------------

// Where a new entry goes: after the selected entry, past the fixed bands at
// the top and before those at the bottom.
REPENTRY* insertion_point(HWND dlg, R* r) {
    // For the program-mode list [H, A, B, F]: selecting H or A returns H or A; selecting F, or
    // having no selection (anchor = last = F), returns B, so the new entry goes before the
    // trailing band.
    LISTHEAD* list = r->edited_list;
    const int sel = list_selection(dlg, ids(dlg).entries);
    REPENTRY* after = sel >= 0 ? entry_at(r, sel) : reinterpret_cast<REPENTRY*>(list->last);
    REPENTRY* top_end = nullptr;  // the last band of the leading run
    for (REPENTRY* e = first_entry(list); e && is_band(e); e = next_entry(e)) top_end = e;
    REPENTRY* bottom_start = nullptr;  // the first band of the trailing run
    for (LISTNODE* n = list->last; n && is_band(reinterpret_cast<REPENTRY*>(n)); n = n->prev)
        bottom_start = reinterpret_cast<REPENTRY*>(n);
    if (bottom_start == first_entry(list)) bottom_start = nullptr;  // bands only: all at the top
    // With no anchor (an empty list) the insertion counts as being at the top.
    bool in_top = !after;
    // Marks the insertion as being at the top when the anchor is one of the leading bands.
    for (REPENTRY* e = first_entry(list); e && top_end; e = next_entry(e)) {
        if (e == after) in_top = true;
        if (e == top_end) break;
    }
    if (in_top && top_end) return top_end;
    if (bottom_start) {
        for (REPENTRY* e = bottom_start; e; e = next_entry(e))
            if (e == after) return reinterpret_cast<REPENTRY*>(bottom_start->link.prev);
    }
    return after;
}

bool name_in_list(const R* r, const char* name) {
    for (const REPENTRY* e = first_entry(r->edited_list); e; e = next_entry(e))
        if (!is_band(e) && STRCOMPAREI(e->name, name) == 0) return true;
    return false;
}

// Name, field and kind of an entry made from a source item.
void fill_from_item(REPENTRY* e, const SourceItem& item) {
    // A field takes precedence over a copied entry, and a copied entry over a variable. Copying a
    // calculated or quoted entry marks the copy as quoted.
    if (item.field) {
        e->field = item.field;
        e->kind = field_kind(item.field);
        set_name(e, field_entry_name(item.field));
    } else if (const REPENTRY* from = item.entry) {
        std::memcpy(e->name, from->name, sizeof e->name);
        e->field = from->field;
        e->kind = from->kind;
        if (from->flags & (RE_CALCULATED | RE_QUOTED)) e->flags |= RE_QUOTED;
    } else if (item.variable) {
        set_name(e, item.variable->name);
        e->kind = item.variable->value.type;
    }
}

// Whether the columns already hold a source item: a column on its field, or
// of its name.
bool in_columns(const R* r, const SourceItem& item) {
    // Field items match columns on the same field pointer; other items match by the name they
    // would be given.
    if (item.field) {
        for (const REPENTRY* e = first_entry(r->edited_list); e; e = next_entry(e))
            if (!is_band_or_command(e) && e->field == item.field) return true;
        return false;
    }
    REPENTRY probe{};
    fill_from_item(&probe, item);
    return name_in_list(r, probe.name);
}

void make_column(REPENTRY* e) {
    auto* c = static_cast<REPCOLUMN*>(e);
    // The separator count and colours match the defaults of the Column Properties dialog. Commands
    // and bands get only these; real columns also get RE_COLUMN, RS_NEW and, without a field, a
    // heading copied from the name.
    c->separators = 1;
    c->fg = 2;
    c->bg = 1;
    if (c->flags & RE_COMMAND_OR_BAND) return;
    c->flags |= RE_COLUMN;
    c->summary = RS_NEW;
    if (!c->field) std::memcpy(c->heading, c->name, sizeof c->name);
}

void make_group(REPENTRY* e, const R* r, SUBHEAP heap) {
    auto* g = static_cast<REPGROUP*>(e);
    g->flags |= RE_GROUP;
    g->summary = RS_NEW;
    // Every new group gets an empty totals list on the host heap; in program mode it also starts
    // with a footer band.
    LISTINIT(&g->totals, sizeof(REPTOTAL), kEntryListFlags, heap);
    if (program_mode(r)) g->group_bits |= RG_FOOTER;
}

// The summary bit chosen in the Total list (180) of the totals dialog.
uint16_t chosen_summary(HWND dlg) {
    const int line = list_selection(dlg, kTotalList);
    return uint16_t(1u << (line > 0 ? line : 0));
}

// A total of an operand (bound text) made by the total reader, so that it
// is checked like the report text's totals; placed after an entry.
REPENTRY* add_total(HWND dlg, R* r, REPENTRY* after, const DmlText& operand, uint16_t bit, bool all,
                    const char* name) {
    DmlText text;
    if (bit) {
        text.token(aggregate_token(bit));
        text.ch('(');
        if (all) text.token(TK_ALL);
    }
    text.raw(operand.s.data(), operand.s.size());
    if (bit) text.ch(')');
    if (name && *name) {
        text.token(TK_AS);
        text.quoted(name);
    }
    const char* cursor = text.s.c_str();
    REPTOTAL* t = nullptr;
    if (uint16_t e = SETTOTAL(&cursor, r->edited_list, &t, STF_CHECK_KIND, r->host->heap)) {
        show_error(dlg, e);
        return nullptr;
    }
    if (!t) return nullptr;
    LISTMOVEAFTER(r->edited_list, &t->link, after ? &after->link : nullptr);
    return t;
}

// Inserts one source item; the new entry, or null (a beep or an error was given).
REPENTRY* insert_item(HWND dlg, R* r, const SourceItem& item, REPENTRY* after) {
    LISTHEAD* list = r->edited_list;
    if (totals_mode(r)) {
        DmlText operand;
        REPENTRY probe{};
        fill_from_item(&probe, item);
        if (item.variable) {
            // A variable is passed as a bound reference in token bytes rather than by its name.
            uint8_t ref[kRefSize] = {kTokenLead, kRefVariable};
            ref_put(ref + 2, qx_ref_bind(const_cast<VARRECORD*>(item.variable), QXREF_VARIABLE));
            operand.raw(reinterpret_cast<const char*>(ref), kRefSize);
        } else {
            entry_dml(&probe, 0, operand);
        }
        return add_total(dlg, r, after, operand, chosen_summary(dlg), checked(dlg, kAllRecords),
                         item.variable ? item.variable->name : nullptr);
    }
    if (group_mode(r)) {
        REPENTRY probe{};
        fill_from_item(&probe, item);
        // Group names must be unique in the list; a duplicate only beeps.
        if (name_in_list(r, probe.name)) {
            DLGBELL();
            return nullptr;
        }
    }
    REPENTRY* e = insert_entry(list, after);
    if (!e) {
        show_error(dlg, msg::kNoMemory);
        return nullptr;
    }
    if (item.kind == QS_COMMANDS) {
        DmlText name;
        name.token(item.token);
        // ON takes the selected file's name in quotes, or an empty name when no file is selected.
        if (item.token == TK_ON) name.quoted(r->selected_file ? r->selected_file->name : "");
        set_name(e, name.s);
        // Assigned rather than or-ed: a command entry carries RE_COMMAND as its only flag at this
        // point.
        e->flags = RE_COMMAND;
    } else {
        fill_from_item(e, item);
    }
    if (query_mode(r)) make_column(e);
    if (group_mode(r)) make_group(e, r, r->host->heap);
    if (order_mode(r)) e->flags |= RE_ORDER;
    return e;
}

// Inserts the items of the source list at the lines given (-1: every line).
void insert_lines(HWND dlg, R* r, int line) {
    const Sources s = sources_of(r);
    const int first = line < 0 ? 0 : line;
    const int last = line < 0 ? list_count(dlg, id::kSourceList) - 1 : line;
    if (line >= 0 && list_count(dlg, id::kSourceList) <= line) {
        DLGBELL();
        return;
    }
    REPENTRY* after = insertion_point(dlg, r);
    REPENTRY* last_made = nullptr;
    HWND entries = GetDlgItem(dlg, ids(dlg).entries);
    if (line < 0) SendMessage(entries, WM_SETREDRAW, FALSE, 0);
    for (int k = first; k <= last; ++k) {
        SourceItem item;
        if (!source_item(dlg, s, k, &item)) continue;
        // Insert All adds the columns the report lacks: those it already
        // holds (a report defined before) are not added again.
        if (line < 0 && query_mode(r) && item.kind != QS_COMMANDS && in_columns(r, item)) continue;
        if (REPENTRY* e = insert_item(dlg, r, item, after)) after = last_made = e;
    }
    if (line < 0) SendMessage(entries, WM_SETREDRAW, TRUE, 0);
    if (!last_made) return;
    fill_entries(dlg, r, last_made);
    changed(dlg, r);
}

// --- Calculations ----------------------------------------------------------------------------

uint16_t formula_flags(const R* r) {
    // Group and total formulas must carry an AS name; totals take aggregates; program mode takes
    // raw text.
    uint16_t flags = FB_ANY_FILE | FB_ALL_FILES;
    if (group_mode(r)) flags |= FB_NEED_AS;
    if (totals_mode(r)) flags |= FB_TOTAL | FB_NEED_AS;
    if (program_mode(r)) flags |= FB_RAW;
    return flags;
}

// Calculate... (entry null) and Modify...: the formula builder, then a new
// entry, the entry changed, or (an empty formula) the entry removed.
void calculate(HWND dlg, R* r, REPENTRY* entry) {
    const ModeInfo& m = info(r);
    char text[QT_CAPACITY + 2] = {};
    char name[FB_NAME_MAX + 1] = {};
    FORMULAREQUEST f{};
    f.host = r->host;
    f.selected_file = r->selected_file;
    f.title = m.calc_title;
    f.flags = formula_flags(r);
    uint16_t* k = f.source_kinds;
    for (const uint16_t* s = r->source_kinds; *s; ++s)
        if (*s != QS_COMMANDS) *k++ = *s;
    f.open_files = r->open_files;
    f.capacity = sizeof text - 1;
    f.text = text;
    f.name = order_mode(r) ? nullptr : name;
    f.help = program_mode(r) ? m.calc_program_help : m.calc_help;
    f.query = r->query;
    if (entry) {
        if (entry->calc)
            std::memcpy(text, entry->calc, std::min<size_t>(entry->calc_length, sizeof text - 1));
        std::memcpy(name, entry->name, std::min(std::strlen(entry->name), size_t(FB_NAME_MAX)));
        if (totals_mode(r)) {
            for (uint16_t b = 0; b < 7; ++b)
                if (entry->summary & (1u << b)) f.aggregate = uint16_t(b + 1);
            f.all = (entry->all & entry->summary) != 0;
        }
    }
    // Any result other than 1 leaves everything unchanged.
    if (PXMWHERE(dlg, &f) != 1) return;
    LISTHEAD* list = r->edited_list;
    // An empty formula deletes the entry under Modify and does nothing under Calculate.
    if (!text[0]) {
        if (!entry) return;
        free_entry_parts(entry);
        LISTDELETE(list, &entry->link);
        fill_entries(dlg, r, nullptr);
        changed(dlg, r);
        return;
    }
    const size_t length = (f.flags & FB_RAW) ? std::strlen(text) : VCRSTRLEN(text);
    const uint16_t kind = (f.flags & FB_RAW) ? uint16_t(DMLK_ANY) : text_kind(text);
    // The aggregate number is turned back into a bit: aggregate 3 gives 4.
    const uint16_t bit = f.aggregate ? uint16_t(1u << (f.aggregate - 1)) : 0;
    if (totals_mode(r)) {
        DmlText operand;
        operand.raw(text, length);
        // A modified total is rebuilt as a new total placed after the old one's predecessor, and
        // only then is the old one deleted, so it keeps its place; if building fails, the old
        // total stays.
        REPENTRY* after = entry ? reinterpret_cast<REPENTRY*>(entry->link.prev) : insertion_point(dlg, r);
        REPENTRY* made = add_total(dlg, r, after, operand, bit, f.all != 0, name);
        if (!made) return;
        if (entry) {
            free_entry_parts(entry);
            LISTDELETE(list, &entry->link);
        }
        fill_entries(dlg, r, made);
        changed(dlg, r);
        return;
    }
    // The duplicate check applies only to a new group, since a modified group may keep its own
    // name.
    if (!entry && group_mode(r) && name_in_list(r, name)) {
        DLGBELL();
        return;
    }
    REPENTRY* e = entry;
    if (!e) {
        e = insert_entry(list, insertion_point(dlg, r));
        if (!e) {
            show_error(dlg, msg::kNoMemory);
            return;
        }
        if (query_mode(r)) make_column(e);
        if (group_mode(r)) make_group(e, r, r->host->heap);
        if (order_mode(r)) e->flags |= RE_ORDER;
    }
    const uint8_t* p = bytes_of(text);
    if (uint16_t err = qxplat::Catch([&] { set_calc(e, p, p + length, r->host->heap); })) {
        show_error(dlg, err);
        return;
    }
    // A calculation has no field; its kind comes from the text and the quoted and bound flags are
    // dropped.
    e->field = nullptr;
    e->kind = kind;
    e->flags &= static_cast<uint16_t>(~(RE_QUOTED | RE_BOUND));
    set_name(e, name, RE_NAME_MAX - 1);
    // In query mode the column heading follows the new name.
    if (query_mode(r)) std::memcpy(static_cast<REPCOLUMN*>(e)->heading, e->name, sizeof e->name);
    fill_entries(dlg, r, e);
    changed(dlg, r);
}

int16_t run_definition(HWND owner, LISTHEAD* query_list, QUERYRECORD* q, FILEOBJECT* file, QXTEXT title,
                       HCURSOR* cursors, uint16_t mode, uint16_t help, REPGROUP* group);

// --- Properties ------------------------------------------------------------------------------

void properties(HWND dlg, R* r) {
    REPENTRY* e = entry_at(r, list_selection(dlg, kDefinitionIds.entries));
    if (!e) return;
    const ModeInfo& m = info(r);
    r->current_entry = e;
    int16_t result = 0;
    if (query_mode(r)) {
        if (!(e->flags & RE_COMMAND_OR_BAND))
            result = QRYDODIALOG(kTplColumnOptions, m.props_help, dlg, WNCOLOPT, reinterpret_cast<LPARAM>(r));
        else if (token_at(bytes_of(e->name)) == TK_EJECT)
            result = QRYDODIALOG(kTplEjectOptions, kHelpEject, dlg, WNEJTOPT, reinterpret_cast<LPARAM>(r));
        else
            DLGBELL();
    } else if (group_mode(r)) {
        std::string title = load_oem_string(m.props_title);
        char name[RE_HEADING_MAX + 1] = {};
        if (is_band(e))
            GETGRPLABEL(e, name, 0, 0);  // ANSI; band labels are plain
        else
            std::memcpy(name, e->name, sizeof e->name);
        title += name;
        // The nested totals dialog keeps the program and all-files bits and is titled with the
        // properties prefix followed by the entry's name.
        result = run_definition(dlg, r->query_list, r->query, r->selected_file, text_arg(title.c_str()),
                                r->cursors, uint16_t(XQ_TOTALS | (r->mode & (XQ_PROGRAM | XQ_ALL_FILES))),
                                kHelpTotals, static_cast<REPGROUP*>(e));
    } else if (order_mode(r)) {
        result = QRYDODIALOG(kTplOrderOptions, program_mode(r) ? m.props_program_help : m.props_help, dlg,
                             WNORDOPT, reinterpret_cast<LPARAM>(r));
    }
    r->current_entry = nullptr;
    // The list is refreshed and the change marked only when the child dialog returned 1.
    if (result == 1) {
        fill_entries(dlg, r, e);
        changed(dlg, r);
    }
}

}  // namespace
}  // namespace qx::query::dlg

namespace qx::query::dlg {
namespace {

// --- OK, Cancel, Clear ----------------------------------------------------------------

bool finish_query(HWND dlg, R* r) {
    QUERYRECORD* q = r->query;
    if (r->modified) {
        if (crosstab(r) && column_count(q) < 2) {
            show_error(dlg, msg::kNoDimension);
            return false;
        }
        if (uint16_t e = write_texts(dlg, r)) {
            show_error(dlg, e);
            return false;
        }
    }
    QRYCLRLISTS(q);
    if (uint16_t e = QRYSETLISTS(q)) {
        show_error(dlg, e);
        return false;
    }
    q->options &= static_cast<uint16_t>(~QO_CONSISTENCY);
    if (checked(dlg, kConsistency)) q->options |= QO_CONSISTENCY;
    // The destination is read back only when the caller asked for one.
    if (q->report_options != QD_NONE) q->report_options = chosen_destination(dlg, r);
    UNLOCKNAMEDFILE(&q->file);
    return true;
}

void set_bit(uint16_t& word, uint16_t bit, bool on) {
    word = on ? uint16_t(word | bit) : uint16_t(word & ~bit);
}

// Each mode writes its own check box into its target; in query mode, a failure in finish_query
// leaves the dialog open.
void ok(HWND dlg, R* r) {
    QUERYRECORD* q = r->query;
    if (query_mode(r)) {
        if (!finish_query(dlg, r)) return;
    } else if (group_mode(r)) {
        if (REPGROUP* band = find_band(&q->report, TK_REPORT))
            set_bit(band->group_bits, RG_SUMMARIZE, checked(dlg, kSummarize));
    } else if (order_mode(r)) {
        set_bit(q->options, QO_ORDER_REPORT, checked(dlg, kDefaultOrder));
    } else if (totals_mode(r)) {
        set_bit(r->group->group_bits, RG_COUNT_ONLY, checked(dlg, kCountGroup));
    }
    r->modified = 0;
    EndDialog(dlg, 1);
}

void cancel(HWND dlg, R* r) {
    if (query_mode(r))
        restore_query(r);
    else
        restore_list(r);
    EndDialog(dlg, 0);
}

// Query mode clears the options, the condition and title texts, the header and all three lists,
// then recomputes the crosstab state, which is now off. Here modified is set directly, without
// taking the file lock. Group mode removes only groups and keeps bands.
void clear(HWND dlg, R* r) {
    QUERYRECORD* q = r->query;
    if (query_mode(r)) {
        q->options &= static_cast<uint16_t>(~(QO_CONSISTENCY | QO_CROSSTAB | QO_DISTINCT));
        for (uint16_t t : {uint16_t(QT_CONDITION), uint16_t(QT_TITLE)})
            if (q->text[t]) q->text[t][0] = 0;
        q->header_options = 0;
        CLRREPLIST(&q->columns);
        CLRREPLIST(&q->report);
        CLRREPLIST(&q->order);
        QRYDEFAULTFLAGS(q);
        UNLOCKNAMEDFILE(&q->file);
        apply_crosstab_state(dlg, r);
        show_options(dlg, r);
        fill_entries(dlg, r, nullptr);
        r->modified = 1;
        return;
    }
    if (group_mode(r)) {
        for (REPENTRY* e = first_entry(r->edited_list); e;) {
            REPENTRY* next = next_entry(e);
            if (!is_band(e)) {
                free_entry_parts(e);
                LISTDELETE(r->edited_list, &e->link);
            }
            e = next;
        }
    } else {
        CLRREPLIST(r->edited_list);
    }
    fill_entries(dlg, r, nullptr);
    changed(dlg, r);
}

// --- Open, Save, the text editor ----------------------------------------------------------

FILEOBJECT* current_file(const R* r) {
    const WINDOWCONTEXT* w = current_window(r->host);
    return w ? w->current_file : nullptr;
}

// The dialog after the query's texts changed as a whole (Open, the editor).
void reload(HWND dlg, R* r) {
    QUERYRECORD* q = r->query;
    QRYCLRLISTS(q);
    if (uint16_t e = QRYSETLISTS(q)) show_error(dlg, e);
    apply_crosstab_state(dlg, r);
    show_options(dlg, r);
    fill_entries(dlg, r, nullptr);
}

// After a successful Open the query counts as opened and the selected file defaults to the current
// window's file. The open files are collected again and the controls enabled. The change count is
// reset, OK becomes the default button, and repstate is told when the current file changed.
void open(HWND dlg, R* r) {
    QUERYRECORD* q = r->query;
    FILEOBJECT* before = current_file(r);
    if (!open_query_file(dlg, q, kHelpOpen)) return;
    r->opened = 1;
    if (!r->selected_file) r->selected_file = current_file(r);
    free_open_files(&r->open_files);
    collect_open_files(r->host, r->selected_file, (r->mode & XQ_ALL_FILES) != 0, &r->open_files);
    enable_query_controls(dlg, r);
    reload(dlg, r);
    if (crosstab(r) && !(r->host->library_flags && (*r->host->library_flags & kCrosstabLibrary)))
        show_error(dlg, msg::kNoCrosstabLib);
    refresh_title(dlg, r);
    r->modified = 0;
    SendMessage(dlg, DM_SETDEFID, IDOK, 0);
    if (current_file(r) != before && r->host->repstate) r->host->repstate(r->host, 2, 1);
}

void save(HWND dlg, R* r) {
    if (crosstab(r) && column_count(r->query) < 2) {
        show_error(dlg, msg::kNoDimension);
        return;
    }
    // Pending list changes are written into the texts first, because the file is saved from the
    // texts.
    if (r->modified)
        if (uint16_t e = write_texts(dlg, r)) {
            show_error(dlg, e);
            return;
        }
    if (!save_query_file(dlg, r->query, kHelpSave)) return;
    refresh_title(dlg, r);
    r->modified = 0;
}

// The texts are written first so the editor sees the current lists. The dialog reloads after
// result 1 or 2, or whenever QO_LISTS is clear afterwards, and result 2 also finishes with OK.
void edit(HWND dlg, R* r) {
    if (r->modified)
        if (uint16_t e = write_texts(dlg, r)) {
            show_error(dlg, e);
            return;
        }
    const int16_t result =
        QRYDODIALOG(kTplEditor, kHelpEditor, dlg, QRYEDITPROC, reinterpret_cast<LPARAM>(r));
    if (result == 1 || result == 2 || !(r->query->options & QO_LISTS)) {
        reload(dlg, r);
        refresh_title(dlg, r);
    }
    if (result != 1 && result != 2) return;
    r->modified = 1;
    if (result == 2) ok(dlg, r);
}

// --- Nested dialogs ----------------------------------------------------------------------

void nested_list(HWND dlg, R* r, uint16_t mode, uint16_t title, uint16_t help) {
    // Nested list dialogs always take all files and inherit program mode.
    mode |= XQ_ALL_FILES | (r->mode & XQ_PROGRAM);
    if (run_definition(dlg, r->query_list, r->query, r->selected_file, title, r->cursors, mode, help,
                       nullptr) == 1)
        changed(dlg, r);
}

void filter(HWND dlg, R* r) {
    QUERYRECORD* q = r->query;
    // The condition is edited in place in the query's text buffer; without one there is nothing to
    // edit.
    if (!q->text[QT_CONDITION]) return;
    FORMULAREQUEST f{};
    f.host = r->host;
    f.selected_file = r->selected_file;
    f.title = kFilterTitle;
    f.flags = FB_ALL_FILES | FB_CONDITION | (program_mode(r) ? FB_RAW : 0);
    f.capacity = uint16_t(q->capacity[QT_CONDITION] + 1u);
    f.text = q->text[QT_CONDITION];
    f.help = kHelpFilter;
    f.query = q;
    if (PXMWHERE(dlg, &f) == 1) changed(dlg, r);
}

void header(HWND dlg, R* r) {
    if (QRYDODIALOG(kTplHeader, kHelpHeader, dlg, QHEADERPROC, reinterpret_cast<LPARAM>(r->query)) == 1)
        changed(dlg, r);
}

void crosstab_definition(HWND dlg, R* r) {
    if (run_crosstab(dlg, r) != 1) return;
    apply_crosstab_state(dlg, r);
    fill_entries(dlg, r, nullptr);
    changed(dlg, r);
}

// --- The entry list --------------------------------------------------------------------------

// The list's move message: an entry from one line to another (1-based),
// never past the fixed bands.
void move_entry(HWND dlg, R* r, int from, int to) {
    const int n = list_count(dlg, ids(dlg).entries);
    const int low = r->fixed_top + 1, high = n - r->fixed_bottom;
    HWND list = GetDlgItem(dlg, ids(dlg).entries);
    if (from < low || from > high || to < low || to > high || from == to) {
        if (from >= 1 && from <= n) {
            SendMessage(list, LB_SETCURSEL, WPARAM(from - 1), 0);
            r->last_selection = uint16_t(from);
        }
        return;
    }
    REPENTRY* e = entry_at(r, from - 1);
    REPENTRY* target = entry_at(r, to - 1);
    if (!e || !target) return;
    if (to > from)
        LISTMOVEAFTER(r->edited_list, &e->link, &target->link);
    else
        LISTMOVEBEFORE(r->edited_list, &e->link, &target->link);
    DLGMOVLBTEXT(list, from - 1, to - 1);
    r->last_selection = uint16_t(to);
    update_buttons(dlg, r);
    changed(dlg, r);
}

void selection_changed(HWND dlg, R* r) {
    const int sel = list_selection(dlg, ids(dlg).entries);
    // While the drag property is 2, a change of selection is turned into a posted move from the
    // old line to the new one, which list_command later passes to move_entry.
    const bool dragging = reinterpret_cast<uintptr_t>(GetProp(dlg, QX_PROP_DRAG)) == 2;
    if (dragging && r->last_selection && sel >= 0 && sel + 1 != r->last_selection)
        PostMessage(dlg, WM_COMMAND, QXDLG_DRAGMOVE, MAKELPARAM(WORD(r->last_selection), WORD(sel + 1)));
    r->last_selection = uint16_t(sel + 1);
    update_buttons(dlg, r);
}

void band_bit(HWND dlg, R* r, int item, uint16_t bit) {
    REPENTRY* e = entry_at(r, list_selection(dlg, kDefinitionIds.entries));
    // Header and footer bits belong to groups only.
    if (!e || is_band(e)) return;
    set_bit(static_cast<REPGROUP*>(e)->group_bits, bit, checked(dlg, item));
    changed(dlg, r);
}

void delete_entry(HWND dlg, R* r) {
    const int sel = list_selection(dlg, ids(dlg).entries);
    REPENTRY* e = entry_at(r, sel);
    if (!e || (group_mode(r) && is_band(e))) return;
    free_entry_parts(e);
    LISTDELETE(r->edited_list, &e->link);
    // Selects whatever entry now sits on the same line, or the one above when the last line was
    // deleted.
    REPENTRY* next = entry_at(r, sel);
    fill_entries(dlg, r, next ? next : entry_at(r, sel - 1));
    changed(dlg, r);
}

}  // namespace

// Handles the commands shared with the crosstab dialog; true when the command was one of them.
// Notifications other than clicks reach the button cases only for the four list controls; all
// others return false.
bool list_command(HWND dlg, QRYDEFREQUEST* r, int item, UINT code, LPARAM lp) {
    const ListIds& id = ids(dlg);
    if (item == QXDLG_DRAGMOVE) {
        move_entry(dlg, r, LOWORD(uintptr_t(lp)), HIWORD(uintptr_t(lp)));
    } else if (item == id::kSourceCombo) {
        if (code == CBN_SELCHANGE) fill_source_list(dlg, sources_of(r));
    } else if (item == id::kSourceList) {
        if (code == LBN_DBLCLK) insert_lines(dlg, r, list_selection(dlg, id::kSourceList));
    } else if (item == id.entries) {
        if (code == LBN_SELCHANGE) selection_changed(dlg, r);
    } else if (code != BN_CLICKED) {
        return false;
    } else if (item == id.insert) {
        insert_lines(dlg, r, list_selection(dlg, id::kSourceList));
    } else if (item == id.remove) {
        delete_entry(dlg, r);
    } else if (item == id.calculate) {
        calculate(dlg, r, nullptr);
    } else if (item == id.modify) {
        // Modify is ignored unless the selected entry is calculated.
        if (REPENTRY* e = entry_at(r, list_selection(dlg, id.entries)); e && (e->flags & RE_CALCULATED))
            calculate(dlg, r, e);
    } else {
        return false;
    }
    return true;
}

void show_entries(HWND dlg, QRYDEFREQUEST* r) {
    set_source_kinds(r);
    fill_sources(dlg, sources_of(r));
    fill_entries(dlg, r, nullptr);
}

REPENTRY* selected_entry(HWND dlg, QRYDEFREQUEST* r) {
    return entry_at(r, list_selection(dlg, ids(dlg).entries));
}

namespace {

// --- The dialog ------------------------------------------------------------------------------

void init(HWND dlg, R* r) {
    QUERYRECORD* q = r->query;
    keep_request(dlg, r);
    open_dialog(dlg);
    refresh_title(dlg, r);
    DLGSETLBDRAG(GetDlgItem(dlg, kDefinitionIds.entries));
    if (query_mode(r)) {
        fill_destinations(dlg, r);
        if (r->mode & XQ_NO_FILES) DLGHIDELIST(dlg, kOpenSave);
        if (r->opened) enable_query_controls(dlg, r);
        apply_crosstab_state(dlg, r);
    } else {
        set_source_kinds(r);
        fill_sources(dlg, sources_of(r));
    }
    if (group_mode(r)) {
        const REPGROUP* band = find_band(&q->report, TK_REPORT);
        check(dlg, kSummarize, band && (band->group_bits & RG_SUMMARIZE));
        show(dlg, kHeaderBand, program_mode(r));
        show(dlg, kFooterBand, program_mode(r));
    }
    if (order_mode(r)) check(dlg, kDefaultOrder, q->options & QO_ORDER_REPORT);
    if (totals_mode(r)) {
        HWND list = GetDlgItem(dlg, kTotalList);
        for (uint16_t b = RS_SUM; b <= RS_VAR; b = uint16_t(b << 1))
            SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(dml_token(aggregate_token(b))->name));
        SendMessage(list, LB_SETCURSEL, 0, 0);
        check(dlg, kCountGroup, r->group->group_bits & RG_COUNT_ONLY);
    }
    fill_entries(dlg, r, nullptr);
    if (query_mode(r) && !r->opened) {
        DLGENABLELIST(dlg, kNeedQuery, 0);
        SendMessage(dlg, DM_SETDEFID, kOpen, 0);
        SetFocus(GetDlgItem(dlg, kOpen));
    }
}

// OK, Cancel, Clear and a double click on the entries are handled first, then the shared list
// commands. Last come clicks and the summary combo, whose notification is not a click.
void command(HWND dlg, R* r, int item, UINT code, LPARAM lp) {
    switch (item) {
        case IDOK:
            ok(dlg, r);
            return;
        case IDCANCEL:
            cancel(dlg, r);
            return;
        case id::kClear:
            clear(dlg, r);
            return;
        case kDefinitionIds.entries:
            if (code == LBN_DBLCLK) {
                properties(dlg, r);
                return;
            }
            break;
        default:
            break;
    }
    if (list_command(dlg, r, item, code, lp)) return;
    if (code != BN_CLICKED && item != kSummary) return;
    switch (item) {
        case kInsertAll:
            insert_lines(dlg, r, -1);
            break;
        case kProperties:
            properties(dlg, r);
            break;
        case kDistinct:
        case kOptimizer:
        case kConsistency:
        case kSummarize:
        case kDefaultOrder:
        case kCountGroup:
            changed(dlg, r);
            break;
        case kHeaderBand:
            band_bit(dlg, r, item, RG_HEADER);
            break;
        case kFooterBand:
            band_bit(dlg, r, item, RG_FOOTER);
            break;
        case kGroups:
            nested_list(dlg, r, XQ_GROUPS, kGroupsTitle, kHelpGroups);
            break;
        case kOrder:
            nested_list(dlg, r, XQ_ORDER, kOrderTitle, kHelpOrder);
            break;
        case kFilter:
            filter(dlg, r);
            break;
        case kHeader:
            header(dlg, r);
            break;
        case kEdit:
            edit(dlg, r);
            break;
        case kOpen:
            open(dlg, r);
            break;
        case kSave:
            save(dlg, r);
            break;
        case kCrosstab:
            crosstab_definition(dlg, r);
            break;
        case kSummary:
            if (code == CBN_SELCHANGE) {
                r->query->crosstab_summary = chosen_crosstab_function(dlg, kSummary);
                changed(dlg, r);
            }
            break;
        default:
            break;
    }
}

int16_t run_definition(HWND owner, LISTHEAD* query_list, QUERYRECORD* q, FILEOBJECT* file, QXTEXT title,
                       HCURSOR* cursors, uint16_t mode, uint16_t help, REPGROUP* group) {
    // Preconditions: a query with a host, a file unless in query or program mode, and a group for
    // totals. Any of these missing returns 0 without a dialog.
    if (!q || !q->host) return 0;
    if (!file && !(mode & (XQ_QUERY | XQ_PROGRAM))) return 0;
    if ((mode & XQ_TOTALS) && !group) return 0;
    REPORTHOST* host = q->host;
    void* block = nullptr;
    if (SUBHEAPALLOC(host->heap, sizeof(R), &block) || !block) {
        show_error(owner, msg::kNoMemory);
        return 0;
    }
    // The request is built in place on the host subheap and destroyed explicitly before the block
    // is freed.
    R* r = new (block) R{};
    r->query = q;
    r->host = host;
    r->selected_file = file;
    r->title = title;
    r->mode = mode;
    r->query_list = query_list;
    if (cursors) {
        r->cursors[0] = cursors[0];
        r->cursors[1] = cursors[1];
    }
    r->group = group;
    r->help = help;
    // Nested modes, program mode and a given file count as opened; a query dialog without a file
    // waits for Open.
    r->opened = file || (mode & (XQ_PROGRAM | XQ_TOTALS | XQ_GROUPS | XQ_ORDER)) ? 1 : 0;
    const ModeInfo& m = info(r);
    r->calc_title = m.calc_title;
    r->props_title = m.props_title;
    LISTHEAD local_list{};
    // Without a caller's query list the saved copy lives in a local list for the dialog's
    // lifetime.
    LISTHEAD* copies = query_list ? query_list : &local_list;
    uint16_t e = 0;
    if (mode & XQ_QUERY) {
        e = QRYNEWQUERY(copies, q->kind, &r->saved_query, host);
        if (!e) copy_query(r->saved_query, q);
        r->edited_list = &q->columns;
    } else {
        r->edited_list = (mode & XQ_GROUPS) ? &q->report : (mode & XQ_ORDER) ? &q->order : &group->totals;
        e = copy_list(&r->work_list, r->edited_list);
    }
    if (!e) e = collect_open_files(host, file, (mode & XQ_ALL_FILES) != 0, &r->open_files);
    int16_t result = 0;
    if (e) {
        show_error(owner, e);
    } else {
        // A negative result means the dialog could not be made; it is reported and treated as 0.
        result = QRYDODIALOG(m.tmpl, help, owner, WGREQ, reinterpret_cast<LPARAM>(r));
        if (result < 0) {
            QXNODIALOG(owner);
            result = 0;
        }
    }
    if (r->saved_query) QRYFREEQUERY(copies, r->saved_query);
    // A nonzero node size shows the work list was initialised; after restore_list it holds
    // nothing.
    if (r->work_list.node_size) CLRREPLIST(&r->work_list);
    free_open_files(&r->open_files);
    r->~R();
    SUBHEAPFREE(block);
    return result;
}

}  // namespace
}  // namespace qx::query::dlg

using namespace qx::query;
using namespace qx::query::dlg;

QX_EXPORT BOOL WGREQ(HWND dlg, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        init(dlg, reinterpret_cast<QRYDEFREQUEST*>(lp));
        // FALSE leaves the focus where init put it.
        return FALSE;
    }
    QRYDEFREQUEST* r = request_of<QRYDEFREQUEST>(dlg);
    if (!r) return FALSE;
    switch (message) {
        case WM_COMMAND:
            command(dlg, r, LOWORD(wp), HIWORD(wp), lp);
            return TRUE;
        case WM_DRAWITEM:
            DLGDRAWLBITEM(dlg, reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
            return TRUE;
        case WM_SETCURSOR:
            // During a drag the first cursor shows over the entry list and the second elsewhere;
            // DWL_MSGRESULT stops default cursor handling.
            if (reinterpret_cast<uintptr_t>(GetProp(dlg, QX_PROP_DRAG)) == 2 && r->cursors[0]) {
                const bool over_list = reinterpret_cast<HWND>(wp) == GetDlgItem(dlg, ids(dlg).entries);
                SetCursor(r->cursors[over_list ? 0 : 1]);
                SetWindowLong(dlg, DWL_MSGRESULT, TRUE);
                return TRUE;
            }
            return FALSE;
        case WM_DESTROY:
            DLGCLRLBDRAG(GetDlgItem(dlg, kDefinitionIds.entries));
            RemoveProp(dlg, QX_PROP_DRAG);
            return FALSE;
        default:
            return FALSE;
    }
}

QX_EXPORT int16_t XMQUERY(HWND owner, LISTHEAD* query_list, QUERYRECORD* query, FILEOBJECT* selected_file,
                          QXTEXT title, HCURSOR* cursors, uint16_t mode) {
    // The help context in force is used, unless program mode selects a nonzero program help from
    // the mode table.
    uint16_t help = help_context();
    for (const ModeInfo& m : kModes)
        if ((mode & m.mode) && (mode & XQ_PROGRAM) && m.program_help) help = m.program_help;
    return run_definition(owner, query_list, query, selected_file, title, cursors, mode, help, nullptr);
}

QX_EXPORT int16_t QUERYREQ(HWND owner, LISTHEAD* query_list, QUERYRECORD* query, FILEOBJECT* current_file,
                           HCURSOR* cursors, uint16_t flags) {
    if (!query) return 0;
    // The lists are built from the query's texts for the dialog and cleared again afterwards; the
    // help context is 130 while the dialog runs.
    if (uint16_t e = QRYSETLISTS(query)) show_error(owner, e);
    const uint16_t outer = help_context();
    set_help_context(130);
    // Without the destination flag the combo is disabled through QD_NONE; otherwise an unset
    // destination defaults to the window, or to the crosstab window for a crosstab.
    if (!(flags & QRQ_DESTINATION))
        query->report_options = QD_NONE;
    else if (query->report_options == QD_NONE)
        query->report_options =
            (query->options & QO_CROSSTAB) ? uint16_t(QD_CROSSTAB_WINDOW) : uint16_t(QD_WINDOW);
    const uint16_t mode = XQ_QUERY | XQ_ALL_FILES | (flags & QRQ_STATEMENT);
    const int16_t result = XMQUERY(owner, query_list, query, current_file, 20409, cursors, mode);
    QRYCLRLISTS(query);
    set_help_context(outer);
    return result;
}

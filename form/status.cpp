// The form status report: a title with the date and time, the directory,
// free disk space and memory, the pages, files, links and detail blocks,
// then per page a line for every data object, blocks and their members
// indented. Pieces of text, tabs and column codes go to the caller's output
// procedure; its first error ends the report.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qx/datenames.h"
#include "qx/export.h"
#include "qx/resources.h"
#include "qx/settings.h"
#include "qx/util_dos.h"
#include "qxplat/dos.h"
#include "qxplat/kernel.h"
#include "render.h"

namespace qxform {
namespace {

// Codes sent to the output procedure with each piece: kText carries a text pointer, while kTab and
// kColumn go out with a null text.
constexpr uint16_t kText = 10000, kTab = 10004, kColumn = 10005;
// DOFORMSTATUS returns this before any output when the current directory or the free disk space
// cannot be read.
constexpr uint16_t kNoDisk = 13;  // "Can't access disk information"

enum : uint16_t {
    S_UNTITLED = 21000,
    S_NONE = 21023,
    S_FORM = 21060,
    S_ON = 21061,
    S_FILES = 21062,
    S_BLOCKS = 21063,
    S_NP = 21070,
    S_LEFT = 21071,
    S_CENTRE = 21072,
    S_RIGHT = 21073,
    S_RO = 21074,
    S_LABEL = 21075,
    S_FORMAT = 21076,
    S_BLOCK = 21077,
    S_COLUMNS = 21078,
    S_ROWS = 21079,
    S_SORT = 21080,
    S_REPORT = 21084,
    S_MEMORY = 20301,
    S_DISK = 20302,
    S_DIRECTORY = 20303,
    S_PAGES = 20307,
    S_LINKS = 20308,
    S_PAGE = 20309,
    S_REPORT_PAGES = 20360,
    S_SK = 21938,
};

// Loads a resource string in OEM characters, so every label in the report stays in the same
// character set as the form's own texts.
std::string S(uint16_t id) { return qx::load_oem_string(id); }

// How Out::cell ends a cell: LINE pads and sends CR LF, CELL pads and sends a tab, COLUMN adds a
// column code after the tab, and INDENT sends only blanks and a tab.
enum Kind { LINE = 1, CELL = 2, COLUMN = 3, INDENT = 4 };

// Holds the caller's procedure, its word and user value; err keeps the first nonzero result, after
// which emit calls nothing, so the rest of the report is dropped and DOFORMSTATUS returns that
// code.
struct Out {
    FORMSTATUSPROC proc;
    uint16_t word;
    uint32_t user;
    uint16_t err = 0;

    // The procedure is called only while no error is recorded, and its return value becomes err.
    void emit(const char* t, uint16_t code) {
        if (!err) err = proc(t, code, word, user);
    }
    // Empty strings are never sent, so an empty label or a zero-length blank run produces no call.
    void text(const std::string& s) {
        if (!s.empty()) emit(s.c_str(), kText);
    }
    // Blanks go out in pieces of at most 20, the length of kBlanks; 45 blanks are sent as 20, 20
    // and 5.
    void blanks(size_t n) {
        static const char kBlanks[] = "                    ";
        while (n) {
            size_t k = std::min<size_t>(n, 20);
            text(std::string(kBlanks, k));
            n -= k;
        }
    }
    // Pads the text to width w; text longer than w is sent whole, so a width of 0 means no
    // padding. INDENT ignores s and sends only w blanks and a tab.
    void cell(const std::string& s, size_t w, Kind kind) {
        if (kind == INDENT) {
            blanks(w);
            emit(nullptr, kTab);
            return;
        }
        text(s);
        // Example: a 6-character text in a 14-wide cell is followed by 8 blanks.
        if (s.size() < w) blanks(w - s.size());
        if (kind == LINE) {
            text("\r\n");
            return;
        }
        emit(nullptr, kTab);
        if (kind == COLUMN) emit(nullptr, kColumn);
    }
    // A zero width sends nothing, not even the tab, so top-level object lines begin directly with
    // their kind cell.
    void indent(size_t w) {
        if (w) cell("", w, INDENT);
    }
};

// A list in cells of a width, `per_line` to a line, lines after the first
// indented as wide as the label.
void listed(Out& o, const std::string& label, const std::vector<std::string>& items, size_t width, size_t per_line,
            size_t indent = 0) {
    // The label cell is exactly as wide as the label, so continuation lines indented by
    // label.size() plus indent line up under the first item.
    o.cell(label, label.size(), CELL);
    for (size_t i = 0; i < items.size(); ++i) {
        // A new line of items starts after every per_line items; 12 files at 5 per line give lines
        // of 5, 5 and 2, the last two beginning with an indent.
        if (i && i % per_line == 0) o.cell("", label.size() + indent, INDENT);
        // The last item of a line, or of the whole list, ends the line; any other item ends with a
        // tab.
        bool ends = (i + 1) % per_line == 0 || i + 1 == items.size();
        o.cell(items[i], width, ends ? LINE : CELL);
    }
}

// One text per link node, shaped "field2.file2 = field1.file1"; a null list head gives an empty
// vector.
std::vector<std::string> link_texts(LISTHEAD* links) {
    std::vector<std::string> v;
    for (LISTNODE* n = links ? links->first : nullptr; n; n = n->next) {
        auto* l = node_as<FILELINK>(n);
        v.push_back(std::string(l->field2) + "." + l->file2 + " = " + l->field1 + "." + l->file1);
    }
    return v;
}

// Localised month and weekday names replace the defaults only where GETDATESTRING succeeds.
// Separators come from the intl profile section. Date and time are both rendered by FILEFORMATDATE
// with one format, the time by adding DF_TIME.
std::string today_and_now() {
    DATEFORMAT fmt{};
    GETDEFDATEFORMAT(&fmt);
    DATENAMES names = qx::fe::default_date_names();
    char buf[16];
    for (uint16_t m = 1; m <= 12; ++m) {
        // Names are cut to 10 characters for months, 3 for short months and 11 for weekdays.
        if (GETDATESTRING(buf, QXDATE_MONTH, m)) copy_field(names.month[m - 1], sizeof names.month[0], buf, 10);
        if (GETDATESTRING(buf, QXDATE_SHORTMONTH, m))
            copy_field(names.short_month[m - 1], sizeof names.short_month[0], buf, 3);
    }
    for (uint16_t d = 1; d <= 7; ++d)
        if (GETDATESTRING(buf, QXDATE_DAY, d)) copy_field(names.weekday[d - 1], sizeof names.weekday[0], buf, 11);
    NUMSEPS seps{};
    char t[16] = {};
    GETPROFSN(QXSEC_INTL, "sDecimal", ".", t, sizeof t);
    // An empty or blank setting keeps the default character; the same rule applies to the
    // thousands separator below.
    seps.decimal = t[0] && t[0] != ' ' ? t[0] : '.';
    std::memset(t, 0, sizeof t);
    GETPROFSN(QXSEC_INTL, "sThousand", ",", t, sizeof t);
    seps.thousands = t[0] && t[0] != ' ' ? t[0] : ',';
    std::memset(t, 0, sizeof t);
    GETPROFSN(QXSEC_INTL, "sCurrency", "", t, sizeof t);
    copy_field(seps.currency, sizeof seps.currency, t, sizeof seps.currency - 1);
    std::memset(t, 0, sizeof t);
    GETPROFSN(QXSEC_INTL, "iCurrency", "0", t, sizeof t);
    int ic = std::atoi(t);
    // iCurrency values 1 and 3 place the currency after the amount; 0, 2 or an unparsable value
    // leave currency_after false.
    seps.currency_after = ic == 1 || ic == 3;
    int32_t days = 0, ms = 0;
    FILEGETDATE(&days);
    FILEGETTIME(&ms);
    char date[64] = {}, time[64] = {};
    FILEFORMATDATE(days, &fmt, &names, &seps, date);
    // The same format gets DF_TIME for the second call, so it formats the time of day instead of
    // the date.
    fmt.tflags |= DF_TIME;
    FILEFORMATDATE(ms, &fmt, &names, &seps, time);
    return std::string(date) + "    " + time;
}

// Indexed by type minus FT_OPTION, so FT_OPTION to FT_TEXTBOX must be four consecutive values in
// the order listed.
const uint16_t kKindText[] = {26310, 26306, 26311, 26318};  // option, check, command, text box

std::string kind_text(uint16_t type) {
    // Outside that range, FT_LIST gets one text and every other type a second one.
    if (type >= FT_OPTION && type <= FT_TEXTBOX) return S(kKindText[type - FT_OPTION]);
    return S(type == FT_LIST ? 26313 : 26314);
}

// The text below an object line, in lines of at most 70 characters.
std::string object_text(DATAOBJECT* d) {
    // The formula is formula_len bytes at d->data, cut at its first NUL, so a padded buffer yields
    // only its text.
    std::string formula = d->data && d->formula_len ? std::string(static_cast<const char*>(d->data), d->formula_len) : "";
    formula.resize(strnlen(formula.c_str(), formula.size()));
    LISTEXT* x = (d->type == FT_LIST || d->type == FT_COMBO) ? ext_of(d) : nullptr;
    // Only a list or combo object with a non-empty source field list and without flag 0x2000
    // replaces the formula. Every other object shows its formula, which may be empty.
    if (!x || (x->flags & 0x2000) || !x->src_fields || !x->src_fields->first) return formula;
    // With flag 0x8000 and a source file, each field is qualified by it, e.g. "NAME.CUST,
    // CITY.CUST".
    bool file = (x->flags & 0x8000) && x->src_file[0];
    std::string t;
    for (LISTNODE* n = x->src_fields->first; n; n = n->next) {
        if (!t.empty()) t += ", ";
        t += list_node_key(n);
        if (file) t += std::string(".") + x->src_file;
    }
    // Under flag 0x8000 the formula becomes a WHERE clause and the sort field an ORDER clause
    // qualified by the source file.
    if (x->flags & 0x8000) {
        if (!formula.empty()) t += " WHERE " + formula;
        if (x->src_order[0]) t += std::string(" ORDER ") + x->src_order + "." + x->src_file;
    }
    return t;
}

// Writes one line per object: a 14-wide kind, the name cut to 31, the data number and the narrow
// flag cells, then the field description that ends the line. Nested objects are indented 4 per
// level, and their label, format and object text lines are indented 4 more.
void object_line(Out& o, DATAOBJECT* d, size_t level, bool report) {
    o.indent(4 * level);
    o.cell(kind_text(d->type), 14, CELL);
    o.cell(std::string(d->name ? d->name : "").substr(0, 31), 31, CELL);
    o.cell(std::to_string(d->data_number), 6, CELL);
    // Flag cells are padded to their width whether set or not, so the following columns stay
    // aligned.
    o.cell((d->data_flags & 0x0002) ? S(S_SK) : "", 3, CELL);
    o.cell((d->data_flags & 0x0001) ? S(S_RO) : "", 3, CELL);
    // Alignment 1 and 2 pick the left and centre texts; any other value shows the right text.
    o.cell(S(d->alignment == 1 ? S_LEFT : d->alignment == 2 ? S_CENTRE : S_RIGHT), 2, CELL);
    o.cell((d->dmode & 0x0100) ? S(S_NP) : "", 3, CELL);
    bool file = d->file_name && *d->file_name;
    std::string string = d->string && d->str_len ? std::string(d->string, strnlen(d->string, d->str_len)) : "";
    std::string last;
    if (d->field_name && *d->field_name) {
        last = d->field_name;
        // The element index appears only on forms, for non-member fields without a file and an
        // index of at least 0; field AMOUNT with element 2 reads "AMOUNT(2)".
        if (!report && d->element >= 0 && !(d->data_flags & DF_MEMBER) && !file)
            last += "(" + std::to_string(d->element) + ")";
        // A command object appends its string after "=", other objects their file name; a command
        // never shows the file name.
        if (d->type == FT_COMMAND && !string.empty())
            last += "=" + string;
        else if (d->type != FT_COMMAND && file)
            last += std::string(".") + d->file_name;
    } else {
        // Without a field name the line ends with the none text, and no element, string or file is
        // shown.
        last = S(S_NONE);
    }
    o.cell(last, 80, LINE);
    size_t more = 4 * level + 4;
    // Option and check boxes show their string as a label, and a text box without a file shows it
    // as a format; other types show neither.
    if (!string.empty() && (d->type == FT_OPTION || d->type == FT_CHECK)) {
        o.indent(more);
        o.cell(S(S_LABEL) + string, 0, LINE);
    } else if (!string.empty() && d->type == FT_TEXTBOX && !file) {
        o.indent(more);
        o.cell(S(S_FORMAT) + string, 0, LINE);
    }
    std::string t = object_text(d);
    // The loop also stops once an error is recorded; a 150-character text goes out as 70, 70 and
    // 10.
    while (!t.empty() && !o.err) {
        size_t n = std::min<size_t>(t.size(), 70);
        o.indent(more);
        o.cell(t.substr(0, n), 0, LINE);
        t.erase(0, n);
    }
}

// Writes the block heading at an indent of in - 4 and its details at in; page_lines passes a level
// of at least 1, so in - 4 cannot wrap.
void block_lines(Out& o, DETAILBLOCK* b, size_t level) {
    size_t in = 4 * level;
    o.cell("", in - 4, INDENT);
    o.cell(S(S_BLOCK) + (b->name ? b->name : ""), 0, LINE);
    o.cell("", in, INDENT);
    o.cell(S(S_COLUMNS) + std::to_string(b->columns), 0, LINE);
    o.cell("", in, INDENT);
    o.cell(S(S_ROWS) + std::to_string(b->rows), 0, LINE);
    if (b->links && b->links->first) {
        o.cell("", in, INDENT);
        // Links go one per line, and continuation lines are indented by the label width plus in so
        // they stay under the first link.
        listed(o, S(S_LINKS), link_texts(b->links), 0, 1, in);
    }
    if (b->sort[0]) {
        o.cell("", in, INDENT);
        o.cell(S(S_SORT) + b->sort, 0, LINE);
    }
}

// Counts ancestors by following parent ids through find_block; an unknown parent ends the walk
// without counting it. The count stops at the block count plus one, so a parent cycle cannot loop
// forever. A block whose parent is top-level gives 1.
size_t depth(FORMRECORD* f, DETAILBLOCK* b) {
    size_t n = 0;
    for (DETAILBLOCK* a = b; a->parent && n <= f->blocks.count; ++n)
        if (!(a = find_block(f, a->parent))) break;
    return n;
}

// First lists the page's non-member data objects in page order at level 0, then its detail blocks,
// each reported once with ancestors before descendants.
void page_lines(Out& o, FORMRECORD* f, PAGERECORD* p, bool report) {
    for (FORMOBJECT* x = first_obj(p); x && !o.err; x = next_obj(x))
        if (DATAOBJECT* d = as_data(x))
            if (!(d->data_flags & DF_MEMBER)) object_line(o, d, 0, report);
    // done lists the blocks already written, so a block reached again as a parent is not repeated;
    // the lookup is linear.
    std::vector<DETAILBLOCK*> done;
    auto reported = [&](DETAILBLOCK* b) { return std::find(done.begin(), done.end(), b) != done.end(); };
    for (;;) {
        DETAILBLOCK* next = nullptr;
        // Picks the first unreported block of this page that has objects; a block without objects
        // is reported only as the parent of one that has.
        for (DETAILBLOCK* b = first_block(f); b && !next; b = next_block(b))
            if (b->page == p && !reported(b) && !block_objects(b).empty()) next = b;
        if (!next || o.err) return;
        // Climbs to the outermost unreported ancestor so it is printed before its nested blocks;
        // guard bounds the climb if parents form a cycle.
        for (uint32_t guard = 0; guard <= f->blocks.count; ++guard) {
            DETAILBLOCK* parent = next->parent ? find_block(f, next->parent) : nullptr;
            if (!parent || reported(parent)) break;
            next = parent;
        }
        done.push_back(next);
        // A top-level block gets level 1: its heading has no indent and its objects are indented
        // 4.
        size_t level = 1 + depth(f, next);
        block_lines(o, next, level);
        // Only objects flagged DF_MASTER are listed under their block.
        for (DATAOBJECT* d : block_objects(next))
            if (d->data_flags & DF_MASTER) object_line(o, d, level, report);
    }
}

}  // namespace
}  // namespace qxform

using namespace qxform;

// Checks the arguments and reads the directory and disk space before sending anything. It returns
// 0 or the first nonzero result of the procedure.
QX_EXPORT uint16_t DOFORMSTATUS(FORMRECORD* form, uint16_t word, FORMSTATUSPROC proc, uint32_t user_data) {
    if (!form || !proc) return kBadParam;
    if (form->type != FT_FORM) return kBadType;
    char dir[96] = {};
    qxplat::DosDiskSpace space{};
    if (PATHCURDIR(dir) || qxplat::dos_disk_free(0, &space)) return kNoDisk;
    Out o{proc, word, user_data};
    // A report uses the report title and report-pages label and shows page names; a form shows the
    // element numbers of fields.
    bool report = form->flags & FF_REPORT;
    // The title is the form or report label, the form name or the untitled text, the S_ON text,
    // two blanks, then the date and time.
    std::string title = S(report ? S_REPORT : S_FORM) + (form->form_name[0] ? form->form_name : S(S_UNTITLED)) +
                        S(S_ON) + "  " + today_and_now();
    o.cell(title, 0, LINE);
    o.cell("", 0, LINE);
    o.cell(S(S_DIRECTORY) + dir, 0, LINE);
    o.cell(S(S_DISK) + std::to_string(space.free_bytes), 0, LINE);
    o.cell(S(S_MEMORY) + std::to_string(qxplat::GetFreeSpace(0)), 0, LINE);
    o.cell(S(report ? S_REPORT_PAGES : S_PAGES) + std::to_string(form->pages.count), 0, LINE);
    if (form->files.first) {
        std::vector<std::string> names;
        for (LISTNODE* n = form->files.first; n; n = n->next) names.push_back(node_as<FORMFILEENTRY>(n)->name);
        // File names go in 12-wide cells, 5 to a line.
        listed(o, S(S_FILES), names, 12, 5);
    }
    // Form links go one per line, unpadded.
    if (form->links.first) listed(o, S(S_LINKS), link_texts(&form->links), 0, 1);
    if (form->blocks.first) {
        std::vector<std::string> names;
        for (DETAILBLOCK* b = first_block(form); b; b = next_block(b)) names.push_back(b->name ? b->name : "");
        // Block names go in 17-wide cells, 3 to a line; an unnamed block gives an empty cell.
        listed(o, S(S_BLOCKS), names, 17, 3);
    }
    o.cell("", 0, LINE);
    uint32_t number = 0;
    // Pages are numbered from 1 in list order; a named report page shows its name instead.
    for (PAGERECORD* p = first_page(form); p && !o.err; p = next_page(p)) {
        ++number;
        o.cell(S(S_PAGE) + (report && p->page_name[0] ? std::string(p->page_name) : std::to_string(number)), 0, LINE);
        page_lines(o, form, p, report);
    }
    return o.err;
}

// Lookup formulas: the writer and the reader of the LOOKUP and REQUEST
// texts, "Lookup Formula" (18011) and "Define Lookup Dialog" (18012), and
// the formula builder's Lookup button.
//
// A written text:
//   LOOKUP(<source>,<field>.<FILE>)
//   LOOKUP(<source>,<field>.<FILE>) ELSE "<message>"
//   LOOKUP(<source>,<field>.<FILE>) ELSE REQUEST "<line 1>","<line 2>",20,,
//       <source field>.<FILE>,<width>,<field>.<FILE>[,...]
// The REQUEST part and the whole text stay within 254 characters; a text
// that would not fit is refused (33), so no longer text reaches a formula.
#include <algorithm>
#include <cstring>
#include <string>

#include "qr_dialogs.h"
#include "qx/catalogue.h"
#include "qx/cruncher.h"
#include "qx/fileengine.h"
#include "qx/reqdlg.h"
#include "qx/resources.h"
#include "qxplat/charset.h"

using namespace qxplat;

namespace qx::query::dlg {
namespace {

// Converts a LOOKUP formula text to a LOOKUPREQUEST and back, and runs the two dialogs that edit
// the request. run_lookup, called from the formula builder, derives the source field from the
// builder title and reads any existing formula with LOOKUPREAD. LOOKUPREAD crunches and binds the
// text, then Reader walks the bound tokens, and each mismatch calls fail with an error that Catch
// returns. LOOKPROC edits the source text, the destination file and indexed field, and the ELSE
// mode, and writes the result into the builder. Its Define button runs LOOKDEFPROC on the same
// request to edit the two lines and the lookup fields, rebuilding the REQUEST part with
// LOOKUPREQPART. LOOKUPWRITE joins the parts into the final text, with Part keeping each text
// within its limit.
enum : int {
    kSourceField = 100,
    kDestinationFile = 101,
    kDestinationField = 102,
    kErrorMessage = 103,
    kLookupDialog = 104,
    kText = 105,
    kDefine = 106,
};
// Control ids of the Define dialog; they reuse numbers of the Lookup dialog because each set
// serves its own template.
enum : int { kLine1 = 100, kLine2 = 101, kRemove = 102, kAdd = 103, kFields = 104, kLookupFields = 105 };

namespace err {
inline constexpr uint16_t kDestination = 20037;    // "Invalid destination field"
inline constexpr uint16_t kLookupFormat = 20038;   // "Invalid lookup format"
inline constexpr uint16_t kRequestFormat = 20039;  // "Invalid request format"
}  // namespace err

constexpr uint16_t kTplLookup = 18011, kTplDefine = 18012;
constexpr uint16_t kHelpLookup = 116, kHelpDefine = 117;
constexpr uint16_t kStrMessageTitle = 20159, kStrMessagePrompt = 20155;
constexpr uint16_t kRequestColumns = 20;  // the REQUEST argument written after the lines
// Upper bounds given to read_number for the REQUEST column count and width.
constexpr uint32_t kRequestColumnsMax = 25, kWidthMax = 255;
// Character limit of the source field edit.
constexpr size_t kSourceFieldChars = 62;
// Longest builder formula that is read; LOOKUPREAD refuses longer ones.
constexpr size_t kFormulaMax = 255;

using L = LOOKUPREQUEST;

// The field name followed by FNAMEQ's form of its file name; a field without a file gives the name
// alone and a null field gives an empty text.
std::string qualified(const FIELDREC* f) {
    char file[40] = {};
    if (f && f->file) FNAMEQ(file, f->file->name);
    return f ? std::string(f->name) + file : std::string();
}

// A null or deleted field is never indexed; otherwise it is indexed if it has an index or the
// indexed attribute.
bool indexed(const FIELDREC* f) {
    return f && !(f->attr & FA_DELETED) && (f->index || (f->attr & FA_INDEXED));
}

// A text of at most LK_PART_MAX characters built piece by piece.
class Part {
public:
    // Appends a piece when the text then stays within the limit.
    bool add(const std::string& piece) {
        // Once a piece is refused the Part stays failed and ignores all later pieces, so the text
        // keeps only the pieces before the first one that did not fit. With a limit of 254, a
        // 250-character text refuses a 10-character piece.
        if (failed_ || s_.size() + piece.size() > LK_PART_MAX) return !(failed_ = true);
        s_ += piece;
        return true;
    }
    const std::string& text() const { return s_; }
    bool failed() const { return failed_; }

private:
    std::string s_;
    bool failed_ = false;
};

// Cuts s to room - 1 characters and always terminates; room must be at least 1.
void copy_text(char* to, size_t room, const std::string& s) {
    const size_t n = std::min(s.size(), room - 1);
    std::memcpy(to, s.data(), n);
    to[n] = 0;
}

// --- Reading ---------------------------------------------------------------------------

class Reader {
public:
    Reader(L* r, const uint8_t* p) : r_(r), p_(p) {}

    void run() {
        // The bound text must start with the LOOKUP token; each token takes two bytes, and a field
        // reference takes kRefSize.
        if (token_at(p_) != TK_LOOKUP) fail(err::kLookupFormat);
        p_ += 2;
        expect('(', err::kLookupFormat);
        source();
        expect(',', err::kLookupFormat);
        // The destination must be a field reference to an indexed field; its file becomes the
        // destination file.
        FIELDREC* f = is_field_ref(p_) ? field_of(p_ + 2) : nullptr;
        if (!indexed(f)) fail(err::kDestination);
        p_ += kRefSize;
        r_->destination_field = f;
        r_->destination_file = f->file;
        expect(')', err::kLookupFormat);
        // With nothing after ')', the mode is an error message with an empty message.
        r_->mode = LK_ERROR_MESSAGE;
        r_->message[0] = 0;
        if (!*p_) return;
        if (token_at(p_) != TK_ELSE) fail(err::kLookupFormat);
        p_ += 2;
        std::string text;
        // A quoted text after ELSE is the message and must end the formula.
        if (read_quoted(p_, LK_TEXT_MAX, &text)) {
            copy_text(r_->message, sizeof r_->message, text);
            if (*p_) fail(err::kLookupFormat);
            return;
        }
        if (token_at(p_) != TK_REQUEST) fail(err::kLookupFormat);
        p_ += 2;
        request();
    }

private:
    L* r_;
    const uint8_t* p_;

    void expect(uint8_t c, uint16_t error) {
        if (*p_ != c) fail(error);
        ++p_;
    }

    // EXPRCHECK moves end past the source expression. That bound stretch is converted back to text
    // for the Source edit, and a text that does not fit fails as too long; reading then continues
    // after it.
    void source() {
        const char* start = reinterpret_cast<const char*>(p_);
        const char* end = start;
        uint8_t marks = 0;
        uint16_t kind = 0;
        if (uint16_t e = EXPRCHECK(&end, &marks, 0, nullptr, &kind)) fail(e);
        std::string bound(start, end);
        char text[LK_TEXT_MAX + 1];
        uint16_t length = sizeof text;
        if (EXUNCRUN(bound.c_str(), text, &length)) fail(msg::kStringTooLong);
        copy_text(r_->source_text, sizeof r_->source_text, text);
        p_ = bytes_of(end);
    }

    // REQUEST "line 1","line 2",20,,source field,width,field[,field...]
    void request() {
        r_->mode = LK_LOOKUP_DIALOG;
        for (int k = 0; k < 2; ++k) {
            std::string line;
            if (!read_quoted(p_, LK_TEXT_MAX, &line)) fail(err::kRequestFormat);
            copy_text(r_->lines[k], sizeof r_->lines[k], line);
            expect(',', err::kRequestFormat);
        }
        uint16_t n = 0;
        // The column count must equal the 20 that LOOKUPREQPART writes.
        if (!read_number(p_, kRequestColumnsMax, &n, false) || n != kRequestColumns)
            fail(err::kRequestFormat);
        expect(',', err::kRequestFormat);
        // The second comma leaves an empty argument.
        expect(',', err::kRequestFormat);
        // The source field reference is only skipped; the caller sets source_field.
        if (!is_field_ref(p_)) fail(err::kRequestFormat);
        p_ += kRefSize;
        expect(',', err::kRequestFormat);
        // The width is read for its form only; LOOKUPREQPART recomputes it from the fields.
        if (!read_number(p_, kWidthMax, &n, false)) fail(err::kRequestFormat);
        for (FIELDREC*& f : r_->lookup_fields) f = nullptr;
        // The fields are cleared and then refilled; a comma must precede each field, more than
        // LK_FIELDS fields fail, and the text must end right after a field.
        for (int k = 0;; ++k) {
            expect(',', err::kRequestFormat);
            if (k == LK_FIELDS || !is_field_ref(p_)) fail(err::kRequestFormat);
            r_->lookup_fields[k] = field_of(p_ + 2);
            p_ += kRefSize;
            if (!*p_) return;
        }
    }
};

// A text that cannot be read: its message in a box with OK and Cancel;
// true for OK. The lookup's own messages are strings beyond the message
// numbers of QXERROR.
bool ask_error(HWND owner, uint16_t e) {
    if (e > QXERR_NUMBER) return QXMSGREQ(owner, e, 0, MB_OKCANCEL | MB_ICONEXCLAMATION) == 1;
    return QXERROR(owner, QX_ERRORTEXT_KEEP, uint16_t(e | QXERR_TWOBUTTON)) == 1;
}

// --- Lookup Formula -----------------------------------------------------------------------

std::string ansi_name(const FIELDREC* f) {
    // The OEM name is converted to ANSI on a copy, for searching the list.
    std::string s = f->name;
    OemToAnsiBuff(s.data(), s.data(), s.size());
    return s;
}

// The indexed fields of the destination file. The destination field is
// selected, or else the field named like the source field, which is taken.
void fill_destination_fields(HWND dlg, L* r) {
    HWND list = GetDlgItem(dlg, kDestinationField);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    FIELDREC* chosen = nullptr;
    FIELDREC* named = nullptr;
    if (FILEOBJECT* file = r->destination_file) {
        for (LISTNODE* n = file->fields.first; n; n = n->next) {
            auto* f = reinterpret_cast<FIELDREC*>(n);
            if (!indexed(f)) continue;
            DLGADDLBTEXT(list, text_arg(f->name));
            if (f == r->destination_field) chosen = f;
            if (r->source_field && STRCOMPAREI(f->name, r->source_field->name) == 0) named = f;
        }
    }
    // The field set in the request wins over a field named like the source. If neither exists
    // nothing is selected, destination_field becomes null and OK is disabled.
    if (!chosen) chosen = named;
    r->destination_field = chosen;
    const LRESULT at = chosen ? SendMessage(list, LB_FINDSTRINGEXACT, WPARAM(-1),
                                            reinterpret_cast<LPARAM>(ansi_name(chosen).c_str()))
                              : -1;
    SendMessage(list, LB_SETCURSEL, WPARAM(at), 0);
    enable(dlg, IDOK, chosen != nullptr);
}

// Checks the mode's radio button; the message button works only in error-message mode and Define
// only in dialog mode.
void show_mode(HWND dlg, const L* r) {
    const bool dialog = r->mode == LK_LOOKUP_DIALOG;
    CheckRadioButton(dlg, kErrorMessage, kLookupDialog, dialog ? kLookupDialog : kErrorMessage);
    enable(dlg, kText, !dialog);
    enable(dlg, kDefine, dialog);
}

// The source file itself is not offered. The matching destination file is selected, or the first
// candidate when none was set; each item stores its FILEOBJECT pointer for LOOKPROC to read back.
void lookup_init(HWND dlg, L* r) {
    keep_request(dlg, r);
    open_dialog(dlg);
    SendDlgItemMessage(dlg, kSourceField, EM_LIMITTEXT, kSourceFieldChars, 0);
    set_item_text(dlg, kSourceField, r->source_text);
    HWND combo = GetDlgItem(dlg, kDestinationFile);
    for (LISTNODE* n = r->candidates.first; n; n = n->next) {
        FILEOBJECT* f = reinterpret_cast<QFILENODE*>(n)->file;
        if (f == r->source_file) continue;
        const LRESULT at = DLGADDCBTEXT(combo, text_arg(f->name));
        SendMessage(combo, CB_SETITEMDATA, WPARAM(at), LPARAM(reinterpret_cast<uintptr_t>(f)));
        if (f == r->destination_file || !r->destination_file) {
            r->destination_file = f;
            SendMessage(combo, CB_SETCURSEL, WPARAM(at), 0);
        }
    }
    // Any mode other than the lookup dialog is treated as the error-message mode.
    if (r->mode != LK_LOOKUP_DIALOG) r->mode = LK_ERROR_MESSAGE;
    fill_destination_fields(dlg, r);
    show_mode(dlg, r);
}

void ask_message(HWND dlg, L* r) {
    char text[LK_TEXT_MAX + 1] = {};
    // The message is edited in a copy and written back only on result 1, so Cancel keeps the old
    // message; a negative result is reported as a failed dialog.
    std::memcpy(text, r->message, sizeof text);
    AUTODLGREQUEST q{};
    q.owner = dlg;
    q.title = kStrMessageTitle;
    q.prompt = kStrMessagePrompt;
    q.text = text;
    q.max_len = LK_TEXT_MAX;
    q.kind = ADK_TEXT;
    const int16_t result = AUTODIALOG(&q);
    if (result < 0) QXNODIALOG(dlg);
    if (result == 1) std::memcpy(r->message, text, sizeof text);
}

// Dialog mode rebuilds the REQUEST part from the request's lines and fields; error-message mode
// sets else_part to the quoted message, or to nothing when there is none. Then LOOKUPWRITE writes
// the result with room for LK_PART_MAX characters plus the terminator.
bool lookup_ok(HWND dlg, L* r) {
    copy_text(r->source_text, sizeof r->source_text, item_text(dlg, kSourceField, LK_TEXT_MAX));
    uint16_t e = 0;
    if (r->mode == LK_LOOKUP_DIALOG) {
        e = LOOKUPREQPART(r);
    } else {
        Part part;
        if (r->message[0]) part.add(std::string("\"") + r->message + "\"");
        copy_text(r->else_part, sizeof r->else_part, part.text());
        if (part.failed()) e = msg::kStringTooLong;
    }
    if (!e) e = LOOKUPWRITE(r, r->result, LK_PART_MAX + 1);
    if (e) show_error(dlg, e);
    return !e;
}

// --- Define Lookup Dialog -------------------------------------------------------------------

void update_define_buttons(HWND dlg) {
    // Add needs fewer than LK_FIELDS chosen fields, while Remove and OK need at least one.
    const int chosen = list_count(dlg, kLookupFields);
    enable(dlg, kAdd, chosen < LK_FIELDS);
    enable(dlg, kRemove, chosen > 0);
    enable(dlg, IDOK, chosen > 0);
}

void add_field(HWND dlg) {
    const int sel = list_selection(dlg, kFields);
    if (sel < 0 || list_count(dlg, kLookupFields) >= LK_FIELDS) {
        DLGBELL();
        return;
    }
    const std::string line = list_line(GetDlgItem(dlg, kFields), sel);
    SendDlgItemMessage(dlg, kLookupFields, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    update_define_buttons(dlg);
}

void remove_field(HWND dlg) {
    const int sel = list_selection(dlg, kLookupFields);
    if (sel < 0) return;
    SendDlgItemMessage(dlg, kLookupFields, LB_DELETESTRING, WPARAM(sel), 0);
    update_define_buttons(dlg);
}

// The left list shows every field of the destination file that is not deleted, indexed or not; the
// right list shows the current lookup fields.
void define_init(HWND dlg, L* r) {
    keep_request(dlg, r);
    open_dialog(dlg);
    for (int k = 0; k < 2; ++k) {
        SendDlgItemMessage(dlg, kLine1 + k, EM_LIMITTEXT, LK_TEXT_MAX, 0);
        set_item_text(dlg, kLine1 + k, r->lines[k]);
    }
    HWND fields = GetDlgItem(dlg, kFields);
    if (r->destination_file)
        for (LISTNODE* n = r->destination_file->fields.first; n; n = n->next) {
            const auto* f = reinterpret_cast<const FIELDREC*>(n);
            if (!(f->attr & FA_DELETED)) DLGADDLBTEXT(fields, text_arg(f->name));
        }
    HWND chosen = GetDlgItem(dlg, kLookupFields);
    for (const FIELDREC* f : r->lookup_fields)
        if (f) DLGADDLBTEXT(chosen, text_arg(f->name));
    update_define_buttons(dlg);
}

// The chosen list replaces all lookup fields in its order. Names are converted back to OEM and
// looked up in the destination file, and a name not found becomes null, which LOOKUPREQPART skips.
// An error keeps the dialog open.
bool define_ok(HWND dlg, L* r) {
    FIELDREC* fields[LK_FIELDS] = {};
    HWND chosen = GetDlgItem(dlg, kLookupFields);
    const int n = std::min(list_count(dlg, kLookupFields), int(LK_FIELDS));
    for (int k = 0; k < n; ++k) {
        std::string name = list_line(chosen, k);
        AnsiToOemBuff(name.data(), name.data(), name.size());
        fields[k] = r->destination_file ? find_field(r->destination_file, name.c_str()) : nullptr;
    }
    std::copy(std::begin(fields), std::end(fields), std::begin(r->lookup_fields));
    for (int k = 0; k < 2; ++k)
        copy_text(r->lines[k], sizeof r->lines[k], item_text(dlg, kLine1 + k, LK_TEXT_MAX));
    const uint16_t e = LOOKUPREQPART(r);
    if (e) show_error(dlg, e);
    return !e;
}

}  // namespace

// Collects all open files into out and returns their count; the caller frees out with
// free_open_files.
uint16_t lookup_candidates(REPORTHOST* host, LISTHEAD* out) {
    collect_open_files(host, nullptr, true, out);
    return uint16_t(out->count);
}

// Acts only when a file is selected and the builder title starts with the validation prefix, the
// rest of the title naming the source field. A title below 0x10000 is a string id; any other title
// is a text pointer.
int16_t run_lookup(HWND builder, FORMULAREQUEST* f) {
    if (!f->selected_file) return 0;
    REPORTHOST* host = f->host;
    std::string title = f->title < 0x10000 ? load_oem_string(uint16_t(f->title))
                                           : std::string(reinterpret_cast<const char*>(f->title));
    const std::string prefix = load_oem_string(str::kValidationPrefix);
    if (title.compare(0, prefix.size(), prefix) != 0) return 0;
    FIELDREC* source = find_field(f->selected_file, title.substr(prefix.size()).c_str());
    if (!source) return 0;
    void* block = nullptr;
    // The request lives on the host heap and is built with placement new; it is destroyed and
    // freed before returning, and result on the stack receives the written text.
    if (SUBHEAPALLOC(host->heap, sizeof(L), &block) || !block) {
        show_error(builder, msg::kNoMemory);
        return 0;
    }
    L* r = new (block) L{};
    char result[LK_PART_MAX + 1] = {};
    r->source_file = f->selected_file;
    r->source_field = source;
    r->result = result;
    r->formula = f;
    r->mode = LK_ERROR_MESSAGE;
    copy_text(r->source_text, sizeof r->source_text, qualified(source));
    int16_t ran = 0;
    if (lookup_candidates(host, &r->candidates) >= 2) {
        // 120 is the builder's formula edit.
        const std::string formula = item_text(builder, 120, kFormulaMax);
        bool go = true;
        if (!formula.empty())
            if (uint16_t e = LOOKUPREAD(r, host, formula.c_str())) go = ask_error(builder, e);
        if (go && QRYDODIALOG(kTplLookup, kHelpLookup, builder, LOOKPROC, reinterpret_cast<LPARAM>(r)) == 1) {
            set_item_text(builder, 120, result);
            ran = 1;
        }
    }
    free_open_files(&r->candidates);
    r->~L();
    SUBHEAPFREE(block);
    return ran;
}

}  // namespace qx::query::dlg

using namespace qx::query;
using namespace qx::query::dlg;

QX_EXPORT uint16_t LOOKUPREQPART(LOOKUPREQUEST* r) {
    if (!r) return 0;
    Part part;
    int width = 0;
    part.add(std::string(qx::dml_token(TK_REQUEST)->name) + " ");
    part.add(std::string("\"") + r->lines[0] + "\"");
    part.add(",");
    part.add(std::string("\"") + r->lines[1] + "\"");
    part.add("," + std::to_string(kRequestColumns) + ",,");
    part.add(qualified(r->source_field));
    for (const FIELDREC* f : r->lookup_fields)
        if (f) width += f->display_width;
    part.add("," + std::to_string(std::min(width, int(LK_WIDTH_MAX))));
    for (const FIELDREC* f : r->lookup_fields)
        if (f) part.add("," + qualified(f));
    copy_text(r->else_part, sizeof r->else_part, part.text());
    return part.failed() ? msg::kStringTooLong : 0;
}

QX_EXPORT uint16_t LOOKUPWRITE(const LOOKUPREQUEST* r, char* out, uint16_t room) {
    // Null arguments or zero room return 0 and write nothing.
    if (!r || !out || !room) return 0;
    Part text;
    text.add(std::string(qx::dml_token(TK_LOOKUP)->name) + "(" + r->source_text + "," +
             qualified(r->destination_field) + ")");
    if (r->else_part[0]) text.add(std::string(" ") + qx::dml_token(TK_ELSE)->name + " " + r->else_part);
    copy_text(out, room, text.text());
    // The text is refused when any piece did not fit or when it leaves no room for the terminator:
    // with room 255, a 255-character text fails.
    return text.failed() || text.text().size() >= room ? msg::kStringTooLong : 0;
}

QX_EXPORT uint16_t LOOKUPREAD(LOOKUPREQUEST* r, REPORTHOST* host, const char* formula) {
    // Missing arguments are reported as kNoMemory.
    if (!r || !host || !formula) return msg::kNoMemory;
    const size_t n = std::strlen(formula);
    if (n > kFormulaMax) return msg::kStringTooLong;
    // The crunched buffer takes twice the text plus two bytes, and the text is bound against the
    // source file into a 4096-byte buffer.
    std::string crunched(2 * n + 2, '\0');
    CBCRUNCH(formula, crunched.data(), 0);
    std::string bound(4096, '\0');
    uint16_t length = 0;
    if (uint16_t e = EXVCRUNCH(host, crunched.c_str(), bound.data(), &length, EXV_EXPRESSION, r->source_file,
                               uint16_t(bound.size())))
        return e;
    Reader reader(r, bytes_of(bound.c_str()));
    return qxplat::Catch([&] { reader.run(); });
}

QX_EXPORT BOOL LOOKPROC(HWND dlg, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        lookup_init(dlg, reinterpret_cast<LOOKUPREQUEST*>(lp));
        return TRUE;
    }
    auto* r = request_of<LOOKUPREQUEST>(dlg);
    if (!r || message != WM_COMMAND) return FALSE;
    const int item = LOWORD(wp);
    const UINT code = HIWORD(wp);
    switch (item) {
        case kDestinationFile:
            if (code == CBN_SELCHANGE) {
                const LRESULT sel = SendDlgItemMessage(dlg, kDestinationFile, CB_GETCURSEL, 0, 0);
                r->destination_file = reinterpret_cast<FILEOBJECT*>(
                    SendDlgItemMessage(dlg, kDestinationFile, CB_GETITEMDATA, WPARAM(sel), 0));
                // A new destination file drops the field, so fill_destination_fields picks the one
                // named like the source field.
                r->destination_field = nullptr;
                fill_destination_fields(dlg, r);
            }
            return TRUE;
        case kDestinationField:
            if (code == LBN_SELCHANGE && r->destination_file) {
                std::string name =
                    list_line(GetDlgItem(dlg, kDestinationField), list_selection(dlg, kDestinationField));
                // The list shows ANSI names, so the selected one is converted back to OEM before
                // the search; OK is enabled only when the field is found.
                AnsiToOemBuff(name.data(), name.data(), name.size());
                r->destination_field = find_field(r->destination_file, name.c_str());
                enable(dlg, IDOK, r->destination_field != nullptr);
            }
            return TRUE;
        case kErrorMessage:
        case kLookupDialog:
            if (code == BN_CLICKED) {
                r->mode = item == kLookupDialog ? uint16_t(LK_LOOKUP_DIALOG) : uint16_t(LK_ERROR_MESSAGE);
                show_mode(dlg, r);
            }
            return TRUE;
        case kText:
            if (code == BN_CLICKED) ask_message(dlg, r);
            return TRUE;
        case kDefine:
            // Define edits the same request; define_ok writes the lines and fields straight into
            // it, and Cancel leaves them as they were.
            if (code == BN_CLICKED)
                QRYDODIALOG(kTplDefine, kHelpDefine, dlg, LOOKDEFPROC, reinterpret_cast<LPARAM>(r));
            return TRUE;
        default:
            return ok_or_cancel(dlg, item, [&] { return lookup_ok(dlg, r); });
    }
}

QX_EXPORT BOOL LOOKDEFPROC(HWND dlg, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        define_init(dlg, reinterpret_cast<LOOKUPREQUEST*>(lp));
        return TRUE;
    }
    auto* r = request_of<LOOKUPREQUEST>(dlg);
    if (!r || message != WM_COMMAND) return FALSE;
    const int item = LOWORD(wp);
    const UINT code = HIWORD(wp);
    switch (item) {
        case kFields:
        case kLookupFields:
            // Selecting in one list clears the other's selection; a double-click adds from the
            // left list or removes from the right one.
            if (code == LBN_SELCHANGE)
                SendDlgItemMessage(dlg, item == kFields ? kLookupFields : kFields, LB_SETCURSEL, WPARAM(-1),
                                   0);
            if (code == LBN_DBLCLK) (item == kFields ? add_field : remove_field)(dlg);
            return TRUE;
        case kAdd:
            if (code == BN_CLICKED) add_field(dlg);
            return TRUE;
        case kRemove:
            if (code == BN_CLICKED) remove_field(dlg);
            return TRUE;
        default:
            return ok_or_cancel(dlg, item, [&] { return define_ok(dlg, r); });
    }
}

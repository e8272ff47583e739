// SET FORM and SET REPORT: the program's coordinate unit, the page object
// statements act on, data objects switched on and off, and the drawing
// attributes new objects take (or, after MODIFY FORM, one object).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "records/records.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/forms/runtime.h"
#include "formview/views.h"
#include "ports/evaluation.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "qx/tokens.h"
#include "qx/util_string.h"
#include "qxplat/gdi.h"
#include "qxplat/user.h"

using namespace qx::host;

namespace qx::formview {

namespace {

// Text attribute request pairs: on, off.
struct TextPair {
    uint8_t token;
    uint16_t on, off;
};
// Each token sets its on bit and clears its off bit, or does the reverse with OFF; for example,
// TK_IT OFF clears 4 and sets 8. text_request's mask 0x3F keeps exactly these six bits.
constexpr TextPair kTextPairs[] = {{TK_BF, 1, 2}, {TK_IT, 4, 8}, {TK_UL, 16, 32}};

// The request word of the current text attributes (without the alignment).
uint16_t text_request(const FORMCONTEXT* c) { return GETFORMTEXTATTR(c) & 0x3F; }

// Reads a number argument and raises the given error outside low to high, inclusive.
int16_t ranged(int16_t low, int16_t high, uint16_t error) {
    const int16_t n = number_argument();
    if (n < low || n > high) raise_error(error);
    return n;
}

// What ON and OFF look for: the objects bound to one field or variable.
struct OnOffJob {
    // Passed to SETFLDONOFFCALLBACK as its host pointer; found counts the objects whose name and
    // file matched.
    FORMINSTANCE* instance;
    std::string name;  // field or variable name
    std::string file;  // the field's file; empty for a variable
    bool on;
    uint16_t found;
};

// For each binding of the object, ON sets the shown and value-changed flags, while OFF clears only
// the shown flag.
void set_shown(LISTHEAD* bindings, DATAOBJECT* object, bool on) {
    for (LISTNODE* n = bindings ? bindings->first : nullptr; n; n = n->next) {
        auto* b = reinterpret_cast<BINDINGNODE*>(n);
        if (b->binding.object != object) continue;
        if (on)
            b->binding.flags |= DBF_SHOWN | DBF_VALUECHANGED;
        else
            b->binding.flags &= uint16_t(~DBF_SHOWN);
    }
}

// Visits the row groups of each listed node and of the nodes in its child groups, going one level
// of children down.
void set_shown_tree(LISTHEAD* nodes, DATAOBJECT* object, bool on) {
    for (LISTNODE* n = nodes ? nodes->first : nullptr; n; n = n->next) {
        auto* d = reinterpret_cast<DATATREENODE*>(n);
        for (LISTNODE* r = d->rows.first; r; r = r->next) set_shown(&reinterpret_cast<ROWGROUP*>(r)->bindings, object, on);
        for (LISTNODE* c = d->children.first; c; c = c->next)
            for (LISTNODE* x = reinterpret_cast<CHILDGROUP*>(c)->nodes.first; x; x = x->next) {
                DATATREENODE* child = reinterpret_cast<TREENODEREF*>(x)->node;
                for (LISTNODE* r = child ? child->rows.first : nullptr; r; r = r->next)
                    set_shown(&reinterpret_cast<ROWGROUP*>(r)->bindings, object, on);
            }
    }
}

void on_off_clause(FORMINSTANCE* fi, bool on) {
    do {
        FIELDREC* field = nullptr;
        VARRECORD* variable = nullptr;
        uint32_t element = 0;
        read_field_or_variable(&field, &variable, &element);
        // A field supplies its own file name; a variable, or a field without a file, matches only
        // an empty file name.
        OnOffJob job{fi, field ? field->name : variable->name, field && field->file ? field->file->name : "", on, 0};
        std::string block;
        int32_t n = 0;
        // With a row clause, only the objects bound in that row of the node are handed to the
        // callback, which still compares names. They are gathered first and passed one by one
        // afterwards.
        if (read_row_clause(&block, &n)) {
            // Only the objects of one row.
            DATATREENODE* node = nullptr;
            uint16_t row = 0;
            if (uint16_t e = form_row_address(fi, block.c_str(), n, &node, &row)) raise_error(e);
            std::vector<DATAOBJECT*> objects;
            uint16_t i = 0;
            // Rows are counted from 0 along the node's row list.
            for (LISTNODE* r = node->rows.first; r; r = r->next, ++i) {
                if (i != row) continue;
                for (LISTNODE* b = reinterpret_cast<ROWGROUP*>(r)->bindings.first; b; b = b->next)
                    if (auto* o = reinterpret_cast<BINDINGNODE*>(b)->binding.object) objects.push_back(o);
            }
            for (DATAOBJECT* o : objects) SETFLDONOFFCALLBACK(o, nullptr, 0, 0, &job);
        } else if (uint16_t e = PROCESSDATA(fi->form, nullptr, nullptr, 0xFFFF, &SETFLDONOFFCALLBACK, &job)) {
            raise_error(e);
        }
        // A name that matched no object raises with that name as its text, even when earlier names
        // in the list were already changed.
        if (!job.found) raise_error_text(job.name.c_str(), qx::msg::kCantFindFormObject);
    } while (take_comma());
    // The clause takes a comma-separated list of names and then marks the form for refresh.
    fi->needs_refresh = 1;
}

// The text takes the form "face[,size[,device[,pitch and family[,character set]]]]". An empty text
// changes nothing, and everything else starts from the context's current font and size.
void font_clause(FORMINSTANCE* fi, PAGERECORD* page) {
    const StatementValue v = next_value();
    if (!v.text) raise_error(qx::msg::kInvalidTextParameter);
    if (v.string.size() > 50) raise_error(qx::msg::kStringTooLong);
    if (v.string.empty()) return;
    FONTLISTENTRY font{};
    uint16_t size = 0;
    GETFORMFONT(fi->context, &font, &size);
    const size_t comma = v.string.find(',');
    const std::string face = v.string.substr(0, comma);
    // The face must leave room for the terminating NUL in font.face.
    if (face.size() >= sizeof font.face) raise_error(qx::msg::kStringTooLong);
    std::strcpy(font.face, face.c_str());
    std::vector<long> numbers;
    if (comma != std::string::npos) {
        std::string rest = v.string.substr(comma + 1);
        // Commas become spaces so that strtol can read the numbers one after another. Reading
        // stops after four numbers or at the first text that is not a number.
        for (char& c : rest)
            if (c == ',') c = ' ';
        const char* s = rest.c_str();
        char* end = nullptr;
        for (long n = std::strtol(s, &end, 10); end != s && numbers.size() < 4; n = std::strtol(s, &end, 10)) {
            numbers.push_back(n);
            s = end;
        }
    }
    // Only the low byte of the size counts, and zero keeps the current size: "Arial,10" gives 10,
    // while "Arial,256" keeps the current size.
    if (numbers.size() > 0 && (numbers[0] & 0xFF)) size = uint16_t(numbers[0] & 0xFF);
    // Any nonzero device value is stored as 1.
    if (numbers.size() > 1) font.device = numbers[1] ? 1 : 0;
    if (numbers.size() > 2) font.pitch_family = uint8_t(numbers[2]);
    if (numbers.size() > 3) font.charset = uint8_t(numbers[3]);
    if (SETFORMFONT(fi->context, page, &font, size)) raise_error(qx::msg::kInternalError);
}

void attr_clause(FORMINSTANCE* fi, PAGERECORD* page) {
    // The low drawing-mode word starts from one of two patterns, chosen by bit 0x01, and each
    // further flag bit swaps one pair of bits in it.
    const uint16_t flags = uint16_t(ranged(0, 1023, qx::msg::kInvalidNumericParameter));
    uint32_t low = (flags & 0x01) ? 0xAAA5 : 0xAAA9;
    // Clears both bits, then sets each one from the other. For example, flags 0x008 with bit 0x01
    // clear turn 0xAAA9 into 0xAAAA.
    auto swap = [&](uint32_t& word, uint32_t a, uint32_t b) { word = (word & ~(a | b)) | ((word & a) ? b : 0) | ((word & b) ? a : 0); };
    if (flags & 0x002) swap(low, 0x100, 0x200);
    if (flags & 0x004) swap(low, 0x10, 0x20);
    if (flags & 0x008) swap(low, 0x01, 0x02);
    if (flags & 0x040) swap(low, 0x40, 0x80);
    if (flags & 0x080) swap(low, 0x400, 0x800);
    if (flags & 0x100) swap(low, 0x1000, 0x2000);
    if (flags & 0x200) swap(low, 0x4000, 0x8000);
    if (uint16_t e = SETFORMDMODE(fi->context, page, low)) raise_error(e);
    // Bit 0x20 wins over 0x10 when both are set.
    const uint16_t align = (flags & 0x20) ? 128 : (flags & 0x10) ? 256 : 64;
    if (uint16_t e = SETFORMTEXTATTR(fi->context, page, align)) raise_error(e);
    if (!take_comma()) return;
    // The optional second number, 0 to 63, gives the high word (shifted up by 16) and the form's
    // two drawing defaults.
    const uint16_t flags2 = uint16_t(ranged(0, 63, qx::msg::kInvalidNumericParameter));
    uint32_t high = (flags2 & 0x08) ? 0x0A : 0x09;
    if (flags2 & 0x20) swap(high, 4, 8);
    if (uint16_t e = SETFORMDMODE(fi->context, page, high << 16)) raise_error(e);
    // For example, flags2 0x16 starts at 5 because of 0x02; 0x04 toggles it to 7 and 0x10 to 3. So
    // draw_default1 is 3 and draw_default2 is 0.
    uint16_t data_flags = (flags2 & 0x02) ? 5 : 4;
    if (flags2 & 0x04) data_flags ^= 0x02;
    if (flags2 & 0x10) data_flags ^= 0x04;
    fi->draw_default1 = data_flags;
    fi->draw_default2 = flags2 & 0x01;
    // Line, pattern and step follow, then two section numbers, with the second one 0 when left
    // out. A missing comma ends the clause at any point.
    if (!take_comma()) return;
    if (uint16_t e = SETFORMLINE(fi->context, page, uint16_t(ranged(0, 20, qx::msg::kInvalidNumericParameter))))
        raise_error(e);
    if (!take_comma()) return;
    if (uint16_t e = SETFORMPATTERN(fi->context, page, uint16_t(ranged(0, 15, qx::msg::kInvalidNumericParameter))))
        raise_error(e);
    if (!take_comma()) return;
    SETFORMSTEP(fi->context, page, uint16_t(ranged(0, 20, qx::msg::kInvalidNumericParameter)));
    if (!take_comma()) return;
    const int16_t s1 = number_argument();
    int16_t s2 = 0;
    if (take_comma()) s2 = number_argument();
    SETFORMSECTION(fi->context, page, s1, s2);
}

}  // namespace

// SET FORM / SET REPORT [USING unit] [PAGE page] [clauses]; SET FORM DISPLAY * ON | OFF.
void draw_attributes(bool report) {
    // With no clauses, the statement only switches a loaded window form to form view.
    WINDOWCONTEXT* w = records::current_window();
    if (no_more_clauses()) {
        if (!w || !w->form || !w->form_loaded) raise_error(qx::msg::kInvalidFormFile);
        show_form_view(w);
        return;
    }
    if (!report && accept_keyword(TK_DISPLAY)) {
        // The star may come as the TK_TIMES token or as a literal byte in the program text.
        if (!accept_keyword(TK_TIMES)) {
            if (*program_pointer() != '*') raise_error(qx::msg::kInvalidStatement);
            skip_bytes(1);
        }
        if (accept_keyword(TK_ON))
            g_changed_marker = true;
        else if (accept_keyword(TK_OFF))
            g_changed_marker = false;
        else
            raise_error(qx::msg::kInvalidStatement);
        return;
    }
    // A report targets REPORTFORM, and a window with a form targets that form. Otherwise the
    // target is FORMDEFAULTS, which takes attributes but not PAGE.
    FORMINSTANCE* fi = report ? REPORTFORM : (w && w->form ? static_cast<FORMINSTANCE*>(w->form) : FORMDEFAULTS);
    const bool defaults = fi && fi == FORMDEFAULTS;
    if (accept_keyword(TK_USING)) {
        // USING is stored even when no form exists, and when it ends the statement no form is
        // needed.
        g_program_unit = uint8_t(ranged(0, 7, qx::msg::kInvalidNumericParameter));
        if (no_more_clauses()) return;
    }
    if (!fi) raise_error(qx::msg::kInvalidFormFile);
    if (accept_keyword(TK_PAGE)) {
        if (defaults) raise_error(qx::msg::kInvalidFormFile);
        const StatementValue v = next_value();
        PAGERECORD* page = nullptr;
        // A text selects the page by name (mode 64, at most 15 characters), and a number from 1 to
        // 32767 selects it by number (mode 16). Any other value leaves no page and raises an
        // error.
        if (v.text) {
            if (v.string.size() > 15) raise_error(qx::msg::kStringTooLong);
            SELECTPAGE(fi->form, nullptr, 64, reinterpret_cast<uintptr_t>(v.string.c_str()), &page);
        } else if (v.number >= 1 && v.number <= 32767) {
            SELECTPAGE(fi->form, nullptr, 16, uintptr_t(v.number), &page);
        }
        if (!page) raise_error(qx::msg::kInvalidParameter);
        fi->shown_page = page;
        fi->needs_refresh = 1;
    }
    FORMCLAUSES(fi, nullptr);
    // FORMCLAUSES returns at the first word it does not know, so anything left over is a bad
    // ending.
    if (!no_more_clauses()) raise_error(qx::msg::kInvalidStatementEnding);
}

}  // namespace qx::formview

using namespace qx::formview;

extern "C" {

// Objects whose name or file cannot be read are skipped, and both are compared case-insensitively.
// The callback always returns 0, so the walk goes on after each object.
uint16_t SETFLDONOFFCALLBACK(DATAOBJECT* object, void*, uint16_t, uint16_t, void* host) {
    auto* job = static_cast<OnOffJob*>(host);
    FORMINSTANCE* fi = job->instance;
    char name[40] = {}, file[40] = {};
    int16_t element = -1;
    if (DATANAME(object, name, &element, 1) || DATAFILE(fi->form, object, file, 1)) return 0;
    if (STRCOMPAREI(name, job->name.c_str()) != 0 || STRCOMPAREI(file, job->file.c_str()) != 0) return 0;
    // A match counts even when the object already has the requested state.
    ++job->found;
    uint32_t dmode = 0;
    GETOBJDMODE(object, &dmode);
    // The OFF request (64 in the high word) stands set while the object is off.
    const bool shown = !(dmode & (uint32_t(64) << 16));
    if (shown != job->on) {
        // ON writes 128 and OFF writes 64 into the high word. The form's bindings and the rows of
        // its data tree are updated to match, and MAKEDIRTY is called on the object.
        SETOBJDMODE(object, uint32_t(job->on ? 128 : 64) << 16);
        set_shown(fi->bindings, object, job->on);
        set_shown_tree(fi->data_tree, object, job->on);
        MAKEDIRTY(object, 1);
    }
    return 0;
}

// Without an object, the clauses change the context's current attributes with a null page; with
// one, they use that object's page. The loop ends at the end of the statement or at the first
// unknown word, which is left for the caller.
void FORMCLAUSES(FORMINSTANCE* fi, FORMHEAD* object) {
    PAGERECORD* page = nullptr;
    if (object) GETOBJECTPAGE(fi->context, object, &page);
    while (!no_more_clauses()) {
        if (accept_keyword(TK_FIELD)) {
            // FIELD packs up to three numbers into draw_default3; for example, FIELD 3, 2, 5 gives
            // 0x050203.
            uint32_t value = uint32_t(ranged(0, 15, qx::msg::kInvalidNumericParameter));
            if (take_comma()) value |= uint32_t(ranged(0, 3, qx::msg::kInvalidNumericParameter)) << 8;
            if (take_comma()) value |= uint32_t(ranged(0, 7, qx::msg::kInvalidNumericParameter)) << 16;
            fi->draw_default3 = value;
        } else if (accept_keyword(TK_ON)) {
            on_off_clause(fi, true);
        } else if (accept_keyword(TK_OFF)) {
            on_off_clause(fi, false);
        } else if (accept_keyword(TK_TEXT)) {
            font_clause(fi, page);
        } else if (accept_keyword(TK_FG)) {
            if (uint16_t e = SETFORMPEN(fi->context, page, uint16_t(ranged(0, 255, qx::msg::kInvalidNumericParameter))))
                raise_error(e);
            if (take_comma())
                if (uint16_t e =
                        SETFORMOUTLINE(fi->context, page, uint16_t(ranged(0, 255, qx::msg::kInvalidNumericParameter))))
                    raise_error(e);
        } else if (accept_keyword(TK_BG)) {
            if (uint16_t e = SETFORMPAPER(fi->context, page, uint16_t(ranged(0, 255, qx::msg::kInvalidNumericParameter))))
                raise_error(e);
        } else if (accept_keyword(TK_ATTR)) {
            attr_clause(fi, page);
        } else {
            bool matched = false;
            for (const TextPair& t : kTextPairs) {
                if (!accept_keyword(t.token)) continue;
                matched = true;
                uint16_t r = text_request(fi->context);
                // ON is optional after the token; only OFF turns the attribute off.
                const bool off = accept_keyword(TK_OFF);
                if (!off) accept_keyword(TK_ON);
                r = off ? uint16_t((r & ~t.on) | t.off) : uint16_t((r & ~t.off) | t.on);
                if (SETFORMTEXTATTR(fi->context, page, r)) raise_error(qx::msg::kInvalidParameter);
                break;
            }
            if (!matched) return;
        }
    }
}

// Works on the context that GETFORMCONTEXT returns, set to the object when there is one, and
// releases it once the LOGFONT is filled. Returns null when any step fails.
qxplat::HFONT OBJECTFONT(FORMINSTANCE* fi, FORMHEAD* object) {
    if (!fi || !fi->context) return nullptr;
    FORMCONTEXT* copy = GETFORMCONTEXT(fi->context, fi->heap);
    if (!copy) return nullptr;
    if (object) SETFORMCONTEXT(copy, fi->form, object);
    qxplat::LOGFONT lf{};
    const uint16_t e = SETLFSTRUCT(copy, &lf);
    RELEASEFORMCONTEXT(copy);
    return e ? nullptr : qxplat::CreateFontIndirect(&lf);
}

// The defaults 16 and 8 are written before any check, so a caller gets them even when an error
// comes back.
uint16_t OBJECTFONTMETRICS(FORMINSTANCE* fi, FORMHEAD* object, int16_t* height, int16_t* average_width) {
    *height = 16;
    *average_width = 8;
    if (!fi || !fi->context) return qx::msg::kInvalidParameter;
    FORMCONTEXT* copy = GETFORMCONTEXT(fi->context, fi->heap);
    if (!copy) return qx::msg::kInsufficientMemory;
    if (object) SETFORMCONTEXT(copy, fi->form, object);
    qxplat::LOGFONT lf{};
    uint16_t e = SETLFSTRUCT(copy, &lf);
    RELEASEFORMCONTEXT(copy);
    if (e) return e;
    qxplat::HFONT font = qxplat::CreateFontIndirect(&lf);
    if (!font) return qx::msg::kInsufficientMemory;
    qxplat::HDC dc = qxplat::GetDC(nullptr);
    if (dc) {
        qxplat::HGDIOBJ old = qxplat::SelectObject(dc, font);
        qxplat::TEXTMETRIC tm{};
        if (qxplat::GetTextMetrics(dc, &tm)) {
            *height = int16_t(tm.tmHeight);
            // A width that is not positive keeps the default of 8.
            if (tm.tmAveCharWidth > 0) *average_width = int16_t(tm.tmAveCharWidth);
        }
        // The old object goes back into the device context before the context is released and the
        // font deleted.
        qxplat::SelectObject(dc, old);
        qxplat::ReleaseDC(nullptr, dc);
    }
    qxplat::DeleteObject(font);
    return 0;
}

}  // extern "C"

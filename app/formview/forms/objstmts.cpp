// Objects of a form changed by programs: ADD FORM, MODIFY FORM, REMOVE FORM
// and UPDATE FORM LIST. An object is named by its kind (0 to 12) and a
// point; the kind decides the object type and the arguments that follow.
// New data objects are bound to their field or variable and evaluated.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "records/records.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/forms/rows.h"
#include "formview/forms/runtime.h"
#include "formview/views.h"
#include "formview/formviewport.h"
#include "ports/evaluation.h"
#include "qx/appstate.h"
#include "qx/errortext.h"
#include "qx/exprcrunch.h"
#include "qx/msgnum.h"
#include "qx/tokens.h"
#include "qx/util_string.h"
#include "qxplat/user.h"

using namespace qx::host;

namespace qx::formview {

namespace {

// Maps a statement's kind (0 to 12) to the form library's object type. Kinds 1 and 2 share the
// rectangle type, and kinds 6 and 7 share the text box type, so find_form_object tells each pair
// apart in a further step.
constexpr uint16_t kKindTypes[13] = {FT_ELLIPSE, FT_RECTANGLE, FT_RECTANGLE, FT_LINE, FT_IMAGE, FT_LABEL, FT_TEXTBOX,
                                     FT_TEXTBOX, FT_COMMAND,   FT_CHECK,     FT_OPTION,   FT_LIST,  FT_COMBO};
// The longest text accepted for most arguments. add_text cuts list entries to this length, which
// is why text_list sizes its nodes at 256 bytes.
constexpr size_t kMostText = 255;

// Everything read for one object before the form library makes or changes it.
struct ObjectArgs {
    // The statement's kind, 0 to 12, which indexes kKindTypes and picks the branch in
    // before_handler and after_handler.
    uint16_t kind = 0;
    // For a line (kind 3), x2 and y2 hold a width and height as read. before_handler turns them
    // into an end point, except for style 2, where they are used as read.
    int16_t x = 0, y = 0, x2 = 0, y2 = 0;
    // Set only when read_points read two numbers after the first point. A label's text in that
    // place leaves it false.
    bool second_point = false;
    // Set by before_handler once it has read a kind's own arguments. modify_object passes the
    // creation record to MODIFYOBJECT, and rebinds data objects, only when this is set.
    bool extra = false;  // the kind's extra arguments were read
    // Creation record.
    std::string text;          // label text, image file, bound name
    // read_variable stores the 1-based subscript minus one. So a(3) gives 2, and a plain variable
    // leaves 0xFFFF.
    uint16_t element = 0xFFFF; // subscript counted from 0; 0xFFFF none
    // Kind 3 leaves this 0. For data kinds it is the data number, for an image it holds the option
    // bits, and for a label it holds 1 when no second point was given.
    uint16_t number = 0;       // data number; image options; label placement
    // Kept for the after-handler.
    FIELDREC* field = nullptr;
    VARRECORD* variable = nullptr;
    // has_first and has_value exclude each other: the argument after the data number is either a
    // text (first) or a number (value).
    bool has_first = false, has_second = false, has_caption = false, has_value = false;
    // first and second are already exchanged by exchanged(). Kind 9 joins first and second into
    // first and moves caption into second.
    std::string first, second, caption;
    int32_t value = 0;
};

// "~" and the double quote exchanged.
std::string exchanged(std::string s) {
    // Swaps the two characters in both directions. For example, a~"b becomes a"~b. Applying it
    // twice gives back the input.
    for (char& c : s) {
        if (c == '~')
            c = '"';
        else if (c == '"')
            c = '~';
    }
    return s;
}

std::string limited_text(const StatementValue& v) {
    // Raises when the value is a number. The length check runs on the text before the exchange,
    // which keeps the length the same anyway.
    if (!v.text) raise_error(qx::msg::kInvalidTextParameter);
    if (v.string.size() > kMostText) raise_error(qx::msg::kStringTooLong);
    return exchanged(v.string);
}

// Walks every page (SELECTPAGE with 1 starts, 4 continues) and every data object on each page. It
// keeps the largest data number, skips objects whose DATANUMBER fails, and returns 0 when there
// are none.
uint16_t highest_data_number(FORMRECORD* form) {
    uint16_t highest = 0;
    PAGERECORD* page = nullptr;
    for (uint16_t e = SELECTPAGE(form, nullptr, 1, 0, &page); !e && page;
         e = SELECTPAGE(form, page, 4, 0, &page)) {
        DATAOBJECT* d = nullptr;
        for (uint16_t r = FIRSTDATA(page, 0xFFFF, &d); !r && d; r = NEXTDATA(d, 0xFFFF, &d)) {
            uint16_t n = 0;
            if (!DATANUMBER(d, &n)) highest = std::max(highest, n);
        }
    }
    return highest;
}

bool next_is_variable() {
    // Looks at the next token without consuming it, so the caller can still choose between
    // read_variable and read_field.
    const char* p = program_pointer();
    return at_token(p, kRefVariable);
}

void read_variable(ObjectArgs& a) {
    FIELDREC* field = nullptr;
    VARRECORD* variable = nullptr;
    uint32_t element = 0;
    // Checked before read_field_or_variable, so a field reference here is rejected with the
    // variable error instead of being read.
    if (!next_is_variable()) raise_error(qx::msg::kVariableNotDefined);
    read_field_or_variable(&field, &variable, &element);
    if (!variable) raise_error(qx::msg::kVariableNotDefined);
    // Only global variables can be bound, because a local one would not outlive the procedure that
    // declared it.
    if (variable->flags2 & VAR2_LOCAL) raise_error_text(variable->name, qx::msg::kOperationNotPossibleOnLocalVariable);
    a.variable = variable;
    a.text = variable->name;
    // An element of 0 means no subscript, and a.element then keeps 0xFFFF.
    if (element) a.element = uint16_t(element - 1);
}

void read_field(ObjectArgs& a) {
    // NEXTFIELDTOKEN returns null when the next token is not a field, and this function turns that
    // into the field error.
    FIELDREC* field = NEXTFIELDTOKEN();
    if (!field) raise_error(qx::msg::kCantFindThisField);
    a.field = field;
    a.text = field->name;
}

// , field or variable [, data number [, value [, second text [, caption]]]]
void binding_arguments(FORMINSTANCE* fi, ObjectArgs& a) {
    // The comma after the point (or after a kind's earlier arguments) is required, because every
    // data kind needs its field or variable.
    if (!take_comma()) raise_error(qx::msg::kIncompleteStatement);
    switch (a.kind) {
        // Kind 6 is always a field, and kinds 7 and 8 are always variables. Other data kinds take
        // whichever the next token is.
        case 6: read_field(a); break;
        case 7:
        case 8: read_variable(a); break;
        default:
            if (next_is_variable())
                read_variable(a);
            else
                read_field(a);
    }
    uint16_t number = 0;
    // Each optional argument is read only when the one before it was present, so value, second
    // text and caption cannot be given without a data number.
    if (take_comma()) {
        const int16_t n = number_argument();
        if (n < 0) raise_error(qx::msg::kInvalidNumericParameter);
        number = uint16_t(n);
        if (take_comma()) {
            const StatementValue v = next_value();
            // A text here becomes the first (formula) text and allows a second text; only kind 9
            // (check) also takes a caption. A number instead becomes the value, and no more
            // arguments are read.
            if (v.text) {
                if (v.string.size() > kMostText) raise_error(qx::msg::kStringTooLong);
                a.first = exchanged(v.string);
                a.has_first = true;
                if (take_comma()) {
                    a.second = limited_text(next_value());
                    a.has_second = true;
                    if (a.kind == 9 && take_comma()) {
                        a.caption = limited_text(next_value());
                        a.has_caption = true;
                    }
                }
            } else {
                // The statement's number is converted with a plain cast. Kinds 11 and 12
                // range-check it later in before_handler.
                a.value = int32_t(v.number);
                a.has_value = true;
            }
        }
    }
    // A data number of 0, or none at all, means the next free number. For example, if the highest
    // number on any page is 7, the object gets 8.
    a.number = number ? number : uint16_t(highest_data_number(fi->form) + 1);
}

void before_handler(FORMINSTANCE* fi, ObjectArgs& a) {
    switch (a.kind) {
        case 3: {
            int16_t style = 0;
            // The style is optional and defaults to 0.
            if (take_comma()) style = number_argument();
            a.extra = true;
            // The width and height are saved before x2 and y2 are overwritten.
            const int16_t w = a.x2, h = a.y2;
            switch (style) {
                case 0:
                    a.x2 = int16_t(a.x + w);
                    a.y2 = int16_t(a.y + h);
                    if (w != 0) {
                        // Style 0 draws a straight line along the longer side. For example, x=10,
                        // y=20, w=5, h=30 gives h/w=6, so x2 stays 10 and the line is vertical
                        // from 20 to 50; with w=30, h=5 the division gives 0 and the line is
                        // horizontal. A zero width skips the test and leaves a vertical line.
                        // Integer division makes the test |h|>=|w|, whatever the signs.
                        if (h / w != 0)
                            a.x2 = a.x;
                        else
                            a.y2 = a.y;
                    }
                    break;
                case 1:
                    // Style 1 keeps both offsets, which gives a diagonal to (x+w, y+h). Style 2
                    // leaves x2 and y2 as an absolute end point.
                    a.x2 = int16_t(a.x + w);
                    a.y2 = int16_t(a.y + h);
                    break;
                case 2: break;
                default: raise_error(qx::msg::kNumberOutOfRange);
            }
            return;
        }
        case 4: {
            // An image requires a text argument: a file name, optionally followed by a comma and
            // option letters.
            if (!take_comma()) raise_error(qx::msg::kIncompleteStatement);
            const StatementValue v = next_value();
            if (!v.text) raise_error(qx::msg::kInvalidTextParameter);
            std::string file = v.string;
            // The options start with bit 0x01 set, and the letter f clears it.
            uint16_t options = 0x01;
            const size_t comma = file.find(',');
            if (comma != std::string::npos) {
                std::string letters = file.substr(comma + 1);
                file.resize(comma);
                // Letters are read case-insensitively, and unknown letters are ignored. A p takes
                // the letter after it in its place, so ",pg" sets the same bit as ",g". A p at the
                // very end is read as p and does nothing.
                for (size_t i = 0; i < letters.size(); ++i) {
                    char c = char(std::tolower(uint8_t(letters[i])));
                    if (c == 'p' && i + 1 < letters.size()) c = char(std::tolower(uint8_t(letters[++i])));
                    switch (c) {
                        case 'a': options |= 0x60; break;
                        case 'c': options |= 0x8000; break;
                        case 'e': options |= 0x08; break;
                        case 'f': options &= uint16_t(~0x01); break;
                        case 'g': options |= 0x02; break;
                        case 'h': options |= 0x10; break;
                        case 'm': options |= 0x04; break;
                        case 's': options |= 0x20; break;
                        default: break;
                    }
                }
            }
            a.text = file;
            a.number = options;
            a.extra = true;
            return;
        }
        case 5: {
            // The text may have been read already in place of the second point.
            if (a.text.empty() && !a.extra) {
                if (!take_comma()) raise_error(qx::msg::kIncompleteStatement);
                const StatementValue v = next_value();
                if (!v.text) raise_error(qx::msg::kInvalidTextParameter);
                a.text = v.string;
            }
            // Labels allow up to 4000 characters, unlike the 255-character limit on other texts.
            if (a.text.size() > 4000) raise_error(qx::msg::kStringTooLong);
            a.text = exchanged(a.text);
            // The value depends only on whether a second point was given: 1 without one and 0 with
            // one.
            a.number = a.second_point ? 0 : 0x0001;
            a.extra = true;
            return;
        }
        case 6:
        case 7:
        case 8:
            binding_arguments(fi, a);
            // Kind 6 takes at most a formula text after the data number, not a second text.
            if (a.kind == 6 && a.has_second) raise_error(qx::msg::kInvalidParameter);
            if (a.kind == 8) {
                // Kind 8 always gets a formula, even an empty one. Its second text defaults to the
                // bound variable's current value as text, cut to 255 characters. The element is
                // passed 1-based again, with 0 when there is no subscript.
                if (!a.has_first) a.has_first = true;  // an empty formula
                if (!a.has_second) {
                    a.second = variable_as_text(a.variable, a.element == 0xFFFF ? 0 : uint32_t(a.element) + 1, 0, 0);
                    if (a.second.size() > kMostText) a.second.resize(kMostText);
                    a.has_second = true;
                }
            }
            a.extra = true;
            return;
        case 9:
            binding_arguments(fi, a);
            // Kind 9 needs both texts. They are joined with a literal ~, added after the exchange
            // so that it is not swapped: for example, "Yes" and "No" become "Yes~No", checked as
            // 3+1+2 characters against the limit.
            if (!a.has_first || !a.has_second) raise_error(qx::msg::kIncompleteStatement);
            if (a.first.size() + 1 + a.second.size() > kMostText) raise_error(qx::msg::kStringTooLong);
            a.first = a.first + "~" + a.second;
            // The caption takes the place of the second text, and the object gets none if no
            // caption was given.
            a.has_second = a.has_caption;
            a.second = a.caption;
            a.extra = true;
            return;
        case 10:
            binding_arguments(fi, a);
            if (!a.has_first) raise_error(qx::msg::kIncompleteStatement);
            a.extra = true;
            return;
        case 11:
        case 12: {
            binding_arguments(fi, a);
            // Kinds 11 and 12 take a number, not a text, after the data number. A missing number
            // counts as 0.
            if (a.has_first) raise_error(qx::msg::kInvalidNumericParameter);
            const int32_t n = a.has_value ? a.value : 0;
            if (n < 0 || n > 255) raise_error(qx::msg::kInvalidNumericParameter);
            // Kind 11 allows only bits 0x04, 0x08 and 0x10, and kind 12 may not set 0x08 or 0x80.
            // after_handler relies on these ranges when it builds the object's flags.
            if (a.kind == 11 && (n & ~0x1C)) raise_error(qx::msg::kInvalidNumericParameter);
            if (a.kind == 12 && (n & 0x88)) raise_error(qx::msg::kInvalidNumericParameter);
            a.value = n;
            a.extra = true;
            return;
        }
        default: return;
    }
}

// The points: x, y [, x2, y2]; a label's (and an image's) text may stand
// in place of the second point.
void read_points(ObjectArgs& a, bool first_comma_read) {
    // modify_object has already consumed the comma after the kind and point, and says so through
    // first_comma_read.
    if (!first_comma_read && !take_comma()) raise_error(qx::msg::kIncompleteStatement);
    a.x = number_argument();
    if (!take_comma()) raise_error(qx::msg::kIncompleteStatement);
    a.y = number_argument();
    if (!take_comma()) {
        // Kinds 0 to 3 may stop after the first point, leaving x2 and y2 at 0. Every other kind
        // needs more arguments.
        if (a.kind <= 3) return;  // shapes and lines may end after the first point
        raise_error(qx::msg::kIncompleteStatement);
    }
    const StatementValue v = next_value();
    if (v.text) {
        // Only a label (kind 5) accepts a text in place of the second point. The text is kept as
        // read, and before_handler exchanges it.
        if (a.kind != 5) raise_error(qx::msg::kInvalidNumericParameter);
        a.text = v.string;
        return;
    }
    // The value is range-checked before the cast, because next_value's number is not limited to 16
    // bits the way number_argument's result is.
    if (v.number < -32768 || v.number > 32767) raise_error(qx::msg::kInvalidNumericParameter);
    a.x2 = int16_t(v.number);
    if (!take_comma()) raise_error(qx::msg::kIncompleteStatement);
    a.y2 = number_argument();
    a.second_point = true;
}

void free_object_host(FORMINSTANCE* fi, FORMHEAD* object) {
    // ISDATAOBJECT returns 0 for a data object, and any other object has no binding to free.
    if (ISDATAOBJECT(object) != 0) return;
    void* host = nullptr;
    if (GETDATAINFO(object, nullptr, nullptr, &host) || !host) return;
    auto* node = *static_cast<BINDINGNODE**>(host);
    if (!node) return;
    bool listed = false;
    // Only a binding in the form's own list is freed. A node found in no list there, such as a
    // row's, is left alone.
    for (LISTNODE* n = fi->bindings->first; n && !listed; n = n->next) listed = n == &node->link;
    if (!listed) return;
    FREEOBJECTHOST(fi, node);
    *static_cast<BINDINGNODE**>(host) = nullptr;
}

// The object on the page removed again (after a failed binding).
void drop_object(FORMINSTANCE* fi, PAGERECORD* page, FORMHEAD* object) {
    // The binding goes first, while the object can still be queried. Then the object is made the
    // page's only selection for REMOVEOBJECT, the same steps remove_object takes.
    free_object_host(fi, object);
    DESELECTALL(page);
    SELECTOBJ(page, reinterpret_cast<FORMOBJECT*>(object), nullptr);
    REMOVEOBJECT(fi->context, page);
}

// The common after-handler: the kept texts and defaults go to the object,
// which is then bound.
uint16_t data_binding(FORMINSTANCE* fi, DATAOBJECT* d, ObjectArgs& a, uint16_t mask) {
    // The file name is copied into a zero-filled 40-byte buffer, so a longer name is cut to 39
    // characters and stays terminated. Mode 2 writes the value, as mode 1 reads it elsewhere in
    // this file.
    if (a.field && a.field->file) {
        char file[40] = {};
        std::strncpy(file, a.field->file->name, sizeof file - 1);
        if (uint16_t e = DATAFILE(fi->form, d, file, 2)) return e;
    }
    if (a.has_first) {
        char* text = a.first.data();
        // Each setter runs only when its text was given, so a missing text leaves whatever the
        // library put there at creation.
        if (uint16_t e = DATAFORMULA(fi->form, d, &text, int16_t(a.first.size()), 2)) return e;
    }
    if (a.has_second)
        if (uint16_t e = DATASTRING(fi->form, d, a.second.data(), int16_t(a.second.size()), 2)) return e;
    // The defaults and binding run last, after the texts, because BINDNEWDATAOBJECT parses and
    // evaluates what the object holds by then.
    if (uint16_t e = APPLYDATADEFAULTS(fi, d, mask)) return e;
    return BINDNEWDATAOBJECT(fi, d);
}

uint16_t after_handler(FORMINSTANCE* fi, FORMHEAD* object, ObjectArgs& a) {
    auto* d = reinterpret_cast<DATAOBJECT*>(object);
    switch (a.kind) {
        case 7:
            // A new kind 7 object without a second text gets a default text sized to its width,
            // but only while draw_default2 is set. modify_object clears draw_default2 to skip
            // this.
            if (!a.has_second && fi->draw_default2) {
                char text[32] = {};
                if (uint16_t e = DEFAULTOBJTEXT(fi, object, text, sizeof text)) return e;
                a.second = text;
                a.has_second = true;
            }
            return data_binding(fi, d, a, 0x03);
        case 6:
        case 9:
        case 10: return data_binding(fi, d, a, 0x03);
        // Kind 8 takes three default flag bits (mask 0x07), while the other data kinds take two
        // (mask 0x03).
        case 8: return data_binding(fi, d, a, 0x07);
        case 11: {
            const uint16_t n = uint16_t(a.value);
            // Bits 0x04 to 0x10 of the value become list flags 1 to 4. For example, 0x14 gives
            // (0x14>>2)&7 = 5.
            SETOBJLISTFLAGS(object, uint16_t((n >> 2) & 0x07));
            return data_binding(fi, d, a, 0x03);
        }
        case 12: {
            const uint16_t n = uint16_t(a.value);
            // The low two bits pick the combo type: 1 and 2 map to themselves, and 0 or 3 map to
            // 4. The other bits are moved to different list-flag positions.
            SETCOMBOTYPE(object, (n & 3) == 1 ? 1 : (n & 3) == 2 ? 2 : 4);
            uint16_t flags = 0;
            if (n & 0x10) flags |= 0x04;
            if (n & 0x04) flags |= 0x01;
            if (n & 0x20) flags |= 0x10;
            if (n & 0x40) flags |= 0x08;
            SETOBJLISTFLAGS(object, flags);
            return data_binding(fi, d, a, 0x03);
        }
        default: return 0;
    }
}

void fill_params(ADDOBJPARAMS& p, ObjectArgs& a) {
    // The text pointer points into a.text, so the ObjectArgs must stay alive and unchanged until
    // ADDOBJECT or MODIFYOBJECT returns.
    p.text = a.text.c_str();
    p.word1 = a.element;
    p.word2 = a.number;
    p.object = nullptr;
}

void redraw_later(FORMINSTANCE* fi) {
    // The refresh flag is always set, but the window is invalidated only when the instance is
    // shown in one.
    fi->needs_refresh = 1;
    if (fi->owner && fi->owner->window && fi->shown_in_window)
        qxplat::InvalidateRect(fi->owner->window, nullptr, true);
}

// The frame of every object statement: errors of a report form are raised
// again with their text.
template <typename F>
void object_statement(F&& body) {
    FORMINSTANCE* fi = target_instance();
    // For a form that is not a report, errors from body propagate as raised. For a report, they
    // are caught and raised again with the current error text.
    if (!is_report_instance(fi)) return body(fi);
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { body(fi); });
    if (e) raise_error_text(QXGETERRORTEXT(), e);
}

// What find_form_object returns: the selected object, its library type, its data flags (left 0 for
// an object that is not a data object), the statement's kind, and the page it is on.
struct Found {
    FORMHEAD* object = nullptr;
    uint16_t type = 0;
    uint16_t data_flags = 0;
    uint16_t kind = 0;
    PAGERECORD* page = nullptr;
};

// A keyed list of texts as the form library's list setters take them.
void add_text(LISTHEAD* list, const std::string& text) {
    LISTNODE* n = nullptr;
    // Text longer than kMostText is cut to fit the 256-byte nodes. Any failure to add a node is
    // reported as lack of memory.
    if (LISTADDNODE(list, text.substr(0, kMostText).c_str(), list->last, &n)) raise_error(qx::msg::kInsufficientMemory);
}

// Builds a new list from texts[first] onward; a first past the end gives an empty list. The caller
// owns the list and must LISTFREE it.
LISTHEAD* text_list(SUBHEAP heap, const std::vector<std::string>& texts, size_t first) {
    LISTHEAD* list = nullptr;
    if (LISTCREATE(&list, sizeof(LISTNODE) + 256, LIST_KEYED, heap) || !list) raise_error(qx::msg::kInsufficientMemory);
    for (size_t i = first; i < texts.size(); ++i) add_text(list, texts[i]);
    return list;
}

bool rectangle_kind_one(FORMINSTANCE* fi, FORMHEAD* object) {
    // Tests a copy of the context set to the object, so the instance's own context is not changed.
    // The mode bits decide whether the rectangle counts as kind 1 or kind 2.
    FORMCONTEXT* copy = GETFORMCONTEXT(fi->context, fi->heap);
    if (!copy) raise_error(qx::msg::kInsufficientMemory);
    SETFORMCONTEXT(copy, fi->form, object);
    const bool one = (copy->dmode & 0x25) != 0;
    RELEASEFORMCONTEXT(copy);
    return one;
}

}  // namespace

}  // namespace qx::formview

using namespace qx::formview;

extern "C" {

uint16_t FREEOBJECTHOST(FORMINSTANCE* fi, BINDINGNODE* node) {
    // The file is captured before the node is emptied and unlinked, because afterwards its binding
    // can no longer be read.
    if (!fi || !node) return 0;
    DATABINDING& b = node->binding;
    FILEOBJECT* file = (b.flags & DBF_KIND) == DBK_FIELD && b.target.field.field ? b.target.field.field->file : nullptr;
    EMPTYVALUESLOT(node);
    LISTDELETE(fi->bindings, &node->link);
    if (file) {
        bool other = false;
        // FUM_WRITTEN stays set while any other field binding in the form's list still refers to
        // the same file.
        for (LISTNODE* n = fi->bindings->first; n && !other; n = n->next) {
            const DATABINDING& o = reinterpret_cast<BINDINGNODE*>(n)->binding;
            other = (o.flags & DBF_KIND) == DBK_FIELD && o.target.field.field && o.target.field.field->file == file;
        }
        if (!other) file->host.form_usage &= uint16_t(~FUM_WRITTEN);
    }
    fi->binding_state[5] &= uint8_t(~1);
    return 0;
}

uint16_t APPLYDATADEFAULTS(FORMINSTANCE* fi, FORMHEAD* object, uint16_t mask) {
    auto* d = reinterpret_cast<DATAOBJECT*>(object);
    uint16_t flags = 0;
    if (uint16_t e = DATAFLAGS(d, &flags, 1)) return e;
    // Replaces only the masked bits with the instance's default bits. For example, flags 0x0C with
    // mask 0x03 and default 0x05 give 0x0C|0x01 = 0x0D.
    flags = uint16_t((flags & ~mask) | (fi->draw_default1 & mask));
    if (uint16_t e = DATAFLAGS(d, &flags, 2)) return e;
    uint32_t value = fi->draw_default3;
    return DATALONG(d, &value, 2);
}

uint16_t BINDNEWDATAOBJECT(FORMINSTANCE* fi, FORMHEAD* object) {
    auto* d = reinterpret_cast<DATAOBJECT*>(object);
    // The object is parsed first, so that GETDATAINFO finds its host slot. Members (DF_MEMBER) and
    // objects without a node are left unbound.
    if (uint16_t e = PROCESSDATA(fi->form, nullptr, d, 0xFFFF, &PARSEFIELDS, fi)) return e;
    void* host = nullptr;
    uint16_t flags = 0;
    if (uint16_t e = GETDATAINFO(object, nullptr, &flags, &host)) return e;
    if (!host || (flags & DF_MEMBER)) return 0;
    auto* node = *static_cast<BINDINGNODE**>(host);
    if (!node) return 0;
    const DATABINDING& b = node->binding;
    if ((b.flags & DBF_KIND) == DBK_FIELD && b.target.field.field) {
        FILEOBJECT* file = b.target.field.field->file;
        // Marks the bound file as used by a shown form or by a report, depending on where the
        // instance is.
        file->host.form_usage |= fi->shown_in_window ? FUM_WINDOW : FUM_REPORT;
    }
    if (uint16_t e = SETUPEXTRECORDS(fi, node)) return e;
    // External records are set up before the first evaluation, which also stores the value.
    return EVALDATAOBJECT(fi, node, nullptr, EDO_INITIAL | EDO_STORE);
}

uint16_t DEFAULTOBJTEXT(FORMINSTANCE* fi, FORMHEAD* object, char* out, uint16_t size) {
    // 16 and 8 are starting values that OBJECTFONTMETRICS may replace; its result is not checked.
    int16_t height = 16, average = 8;
    OBJECTFONTMETRICS(fi, object, &height, &average);
    FORMRECT r{};
    uint16_t kept = 1;
    // The units are switched to 2 only for reading the rectangle, and the caller's units are
    // restored right after.
    GETFORMUNITS(fi->context, &kept);
    SETFORMUNITS(fi->context, 2);
    GETOBJECTRECT(fi->context, object, &r);
    SETFORMUNITS(fi->context, kept);
    const int width = r.right >= r.left ? r.right - r.left + 1 : 0;
    // The number of characters that fit is clamped to 5 to 15, with anything outside falling back
    // to 5. For example, width 80 and average 8 give 10, substr(5) leaves "9999999.00", and the
    // sign makes it "-999999.00".
    int n = width && average > 0 ? width / average : 5;
    if (n < 5 || n > 15) n = 5;
    std::string text = std::string("999999999999.00").substr(size_t(15 - n));
    text[0] = '-';
    if (text.size() + 1 > size) return qx::msg::kStringTooLong;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}

}  // extern "C"

namespace qx::formview {

namespace {

// Reads kind and point and finds the object (selected, the others not).
Found find_form_object(FORMINSTANCE* fi) {
    // A form that is not a report must belong to an owner with its form loaded.
    if (!is_report_instance(fi) && (!fi->owner || !fi->owner->form_loaded)) raise_error(qx::msg::kInvalidFormFile);
    Found f;
    f.page = object_page(fi);
    if (!f.page) raise_error(qx::msg::kInvalidFormFile);
    const int16_t kind = number_argument();
    // The kind is checked before it indexes kKindTypes.
    if (kind < 0 || kind > 12) raise_error(qx::msg::kInvalidNumericParameter);
    if (!take_comma()) raise_error(qx::msg::kIncompleteStatement);
    const int16_t x = number_argument();
    if (!take_comma()) raise_error(qx::msg::kIncompleteStatement);
    const int16_t y = number_argument();
    f.kind = uint16_t(kind);
    const uint16_t type = kKindTypes[kind];
    const uint16_t options = (g_program_unit & 0x04) ? 0x02 : 0;
    FORMHEAD* o = nullptr;
    {
        ProgramUnits units(fi->context);
        // FINDOBJ is called again, starting after the last match, until an object of the right
        // kind turns up.
        for (o = FINDOBJ(fi->context, f.page, x, y, type, nullptr, options); o;
             o = FINDOBJ(fi->context, f.page, x, y, type, o, options)) {
            // Kinds 6 and 7 share a type: kind 6 must be bound to a file and kind 7 must not.
            // Kinds 1 and 2 are told apart by rectangle_kind_one.
            if (kind == 6 || kind == 7) {
                char file[40] = {};
                DATAFILE(fi->form, reinterpret_cast<DATAOBJECT*>(o), file, 1);
                if ((kind == 6) != (file[0] != 0)) continue;
            }
            if (kind == 1 || kind == 2)
                if ((kind == 1) != rectangle_kind_one(fi, o)) continue;
            break;
        }
    }
    if (!o) raise_error(qx::msg::kCantFindFormObject);
    // The found object is left as the page's only selection. TOFRONT, TOBACK, MODIFYOBJECT and
    // REMOVEOBJECT are given only the page, and callers deselect again when they finish.
    DESELECTALL(f.page);
    SELECTOBJ(f.page, reinterpret_cast<FORMOBJECT*>(o), nullptr);
    f.object = o;
    f.type = GETOBJECTTYPE(o);
    // data_flags is filled only for data objects, so DF_MEMBER checks are false for all other
    // objects.
    if (ISDATAOBJECT(o) == 0) {
        void* host = nullptr;
        GETDATAINFO(o, nullptr, &f.data_flags, &host);
    }
    return f;
}

void bump_replaced(FORMINSTANCE* fi) {
    if (fi->form_object) g_above.count_change(fi->form_object, 2);
}

void add_object(FORMINSTANCE* fi) {
    ObjectArgs a;
    const int16_t kind = number_argument();
    if (kind < 0 || kind > 12) raise_error(qx::msg::kInvalidNumericParameter);
    a.kind = uint16_t(kind);
    // Kinds 8, 11 and 12 cannot be added to a report form.
    if (is_report_instance(fi) && (kind == 8 || kind == 11 || kind == 12))
        raise_error(qx::msg::kCantPerformOperationOnAReportForm);
    read_points(a, false);
    before_handler(fi, a);
    // All arguments are read and the statement end is checked before anything is added, so a
    // syntax error leaves the page unchanged.
    if (!no_more_clauses()) raise_error(qx::msg::kInvalidStatementEnding);
    PAGERECORD* page = object_page(fi);
    if (!page) raise_error(qx::msg::kInvalidFormFile);
    ADDOBJPARAMS params{};
    fill_params(params, a);
    // Lines pass the end point computed by before_handler. Other kinds pass their second point, or
    // zeros when only one point was given.
    int16_t w = a.x2, h = a.y2;
    if (a.kind == 3) {
        w = a.x2;
        h = a.y2;
    } else if (!a.second_point) {
        w = h = 0;
    }
    {
        ProgramUnits units(fi->context);
        if (uint16_t e = ADDOBJECT(fi->context, page, kKindTypes[a.kind], a.x, a.y, w, h, &params, nullptr))
            raise_error(e);
    }
    FORMHEAD* object = params.object;
    // ADDOBJECT returns the new object through params.object, which fill_params cleared
    // beforehand.
    if (!object) raise_error(qx::msg::kInsufficientMemory);
    OBREF ref{};
    const bool had_object = fi->form_object != nullptr;
    // The reference is held across after_handler, whose evaluation may run program code. State 2
    // or 3 afterwards makes the statement fail as an invalid form.
    if (had_object) g_above.take_reference(fi->form_object, &ref);
    const uint16_t e = after_handler(fi, object, a);
    const uint16_t state = had_object ? g_above.check_reference(&ref) : 0;
    if (had_object) g_above.drop_reference(&ref);
    if (state == 2 || state == 3) raise_error(qx::msg::kInvalidFormFile);
    if (e) {
        // The error text is saved before drop_object, which may replace it, and it is raised again
        // once the object is gone. A binding that fails leaves no object on the page.
        const std::string text = g_error_text_valid ? QXGETERRORTEXT() : "";
        g_error_text_valid = false;
        drop_object(fi, page, object);
        raise_error_text(text.empty() ? nullptr : text.c_str(), e);
    }
    // Objects added while a block definition is open are also recorded in it.
    if (fi->block_definition) ADDDEFOBJECT(fi, object);
    redraw_later(fi);
}

void modify_object(FORMINSTANCE* fi) {
    Found f = find_form_object(fi);
    // Members (DF_MEMBER) cannot be modified. The selection is cleared before raising, because the
    // catch that normally deselects has not been entered yet.
    if (f.data_flags & DF_MEMBER) {
        DESELECTALL(f.page);
        raise_error(qx::msg::kCantRemoveOrModifyAnObjectInA);
    }
    bump_replaced(fi);
    // Tells an attribute clause (colours, text, font styles) apart from a new position, without
    // consuming the token.
    auto attribute_next = [] {
        const char* p = program_pointer();
        for (uint8_t t : {uint8_t(TK_FG), uint8_t(TK_BG), uint8_t(TK_ATTR), uint8_t(TK_TEXT), uint8_t(TK_UL),
                          uint8_t(TK_BF), uint8_t(TK_IT)})
            if (at_token(p, t)) return true;
        return false;
    };
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] {
        if (take_comma() && !attribute_next()) {
            bool comma_read = true;
            // FIRST and LAST change the object's stacking order. A comma after them is needed
            // before a new position can follow.
            if (accept_keyword(TK_FIRST)) {
                TOFRONT(f.page);
                comma_read = take_comma() != 0;
            } else if (accept_keyword(TK_LAST)) {
                TOBACK(f.page);
                comma_read = take_comma() != 0;
            }
            if (comma_read && !attribute_next() && !no_more_clauses()) {
                ObjectArgs a;
                a.kind = f.kind;
                read_points(a, true);
                // Extra arguments are read for a line (its style), when more non-attribute
                // arguments follow, or for a label whose text replaced the second point. Otherwise
                // only the position changes and no creation record is passed.
                if (a.kind == 3 || (!no_more_clauses() && !attribute_next())) before_handler(fi, a);
                else if (a.kind == 5 && !a.text.empty()) before_handler(fi, a);
                ADDOBJPARAMS params{};
                fill_params(params, a);
                uint16_t options = 0;
                // Labels without a second point get option 8 and lines get 16. Without a second
                // point, the other kinds pass zero width and height.
                if (a.kind == 5 && !a.second_point) options = 8;
                if (a.kind == 3) options = 16;
                int16_t w = a.second_point || a.kind == 3 ? a.x2 : 0, h = a.second_point || a.kind == 3 ? a.y2 : 0;
                {
                    ProgramUnits units(fi->context);
                    if (uint16_t r = MODIFYOBJECT(fi->context, f.page, a.x, a.y, w, h, options,
                                                  a.extra ? &params : nullptr))
                        raise_error(r);
                }
                // Data objects given new arguments lose their old binding and are bound again.
                // draw_default2 is cleared for the call, so a kind 7 object gets no default text
                // on modify.
                if (a.extra && a.kind >= 6) {
                    free_object_host(fi, f.object);
                    const uint16_t kept = fi->draw_default2;
                    fi->draw_default2 = 0;
                    const uint16_t r = after_handler(fi, f.object, a);
                    fi->draw_default2 = kept;
                    if (r) raise_error(r);
                }
            }
        }
        if (!no_more_clauses()) {
            // Attribute clauses on the object alone, through a copy of the context.
            FORMCONTEXT* own = fi->context;
            FORMCONTEXT* copy = GETFORMCONTEXT(own, fi->heap);
            if (!copy) raise_error(qx::msg::kInsufficientMemory);
            SETFORMCONTEXT(copy, fi->form, f.object);
            const uint16_t kept_flags = fi->draw_default1, kept_switch = fi->draw_default2;
            const uint32_t kept_value = fi->draw_default3;
            const bool data = ISDATAOBJECT(f.object) == 0;
            if (data) {
                uint16_t flags = 0;
                DATAFLAGS(reinterpret_cast<DATAOBJECT*>(f.object), &flags, 1);
                // For a data object, the defaults start from the object's own low three flag bits.
                // A change made by the clauses can then be detected by comparing against
                // start_flags.
                fi->draw_default1 = flags & 0x07;
            }
            const uint16_t start_flags = fi->draw_default1;
            fi->context = copy;
            const uint16_t r = catch_errors(TRAP_CALLBACK, [&] { FORMCLAUSES(fi, f.object); });
            fi->context = own;
            RELEASEFORMCONTEXT(copy);
            if (!r && data) {
                auto* d = reinterpret_cast<DATAOBJECT*>(f.object);
                if (fi->draw_default1 != start_flags) {
                    uint16_t mask = 0;
                    // Only the bits the object's type uses are written back: one for a text box,
                    // two for an option or check box, and three for a command button.
                    switch (f.type) {
                        case FT_TEXTBOX: mask = 0x01; break;
                        case FT_OPTION:
                        case FT_CHECK: mask = 0x03; break;
                        case FT_COMMAND: mask = 0x07; break;
                        default: break;
                    }
                    uint16_t flags = 0;
                    DATAFLAGS(d, &flags, 1);
                    flags = uint16_t((flags & ~mask) | (fi->draw_default1 & mask));
                    DATAFLAGS(d, &flags, 2);
                }
                if (fi->draw_default3 != kept_value) {
                    uint32_t v = fi->draw_default3;
                    DATALONG(d, &v, 2);
                }
            }
            fi->draw_default1 = kept_flags;
            fi->draw_default2 = kept_switch;
            fi->draw_default3 = kept_value;
            if (r) raise_error(r);
        }
    });
    // The selection from find_form_object is cleared on success and on error. Errors are raised
    // again with their text.
    DESELECTALL(f.page);
    if (e) raise_error_text(QXGETERRORTEXT(), e);
    redraw_later(fi);
}

void remove_object(FORMINSTANCE* fi) {
    Found f = find_form_object(fi);
    if (f.data_flags & DF_MEMBER) {
        DESELECTALL(f.page);
        raise_error(qx::msg::kCantRemoveOrModifyAnObjectInA);
    }
    // The statement end is checked before the binding or the object is touched.
    if (!no_more_clauses()) raise_error(qx::msg::kInvalidStatementEnding);
    bump_replaced(fi);
    // The binding is freed while the object still exists, because free_object_host reads it.
    free_object_host(fi, f.object);
    {
        ProgramUnits units(fi->context);
        if (uint16_t e = REMOVEOBJECT(fi->context, f.page)) raise_error(e);
    }
    redraw_later(fi);
}

}  // namespace

void add_form_statement() {
    // The REPLICATE form of the statement goes to its own handler, inside the same error frame.
    if (accept_keyword(TK_REPLICATE)) return object_statement(add_replicate_statement);
    object_statement(add_object);
}

void modify_form_statement() { object_statement(modify_object); }

void remove_form_statement() {
    if (accept_keyword(TK_REPLICATE)) return object_statement(remove_replicate_statement);
    object_statement(remove_object);
}

// UPDATE FORM LIST kind, x, y [, source, columns, widths, value column, items or references
// [WHERE condition] [ORDER field]].
void update_form_list() {
    object_statement([](FORMINSTANCE* fi) {
        Found f = find_form_object(fi);
        DESELECTALL(f.page);
        if (f.type != FT_LIST && f.type != FT_COMBO) raise_error(qx::msg::kInvalidObjectType);
        auto* d = reinterpret_cast<DATAOBJECT*>(f.object);
        // Without further arguments, the list is only refilled from its current settings.
        if (!take_comma()) {
            if (!no_more_clauses()) raise_error(qx::msg::kInvalidStatementEnding);
            if (uint16_t e = FILLLISTOBJECT(fi, d)) raise_error(e);
            redraw_later(fi);
            return;
        }
        bump_replaced(fi);
        const int16_t source = number_argument();
        // Sources 0 to 2 replace the list's top three flag bits. Source 3 keeps the current source
        // and changes only the columns, widths and value column.
        if (source < 0 || source > 3) raise_error(qx::msg::kInvalidNumericParameter);
        uint16_t flags = 0;
        GETOBJLISTFLAGS(f.object, &flags);
        if (source != 3) {
            flags = uint16_t(flags & ~0xE000);
            flags |= source == 0 ? 0x2000 : source == 1 ? 0x8000 : 0x4000;
            SETOBJLISTFLAGS(f.object, flags);
        }
        if (!take_comma()) raise_error(qx::msg::kIncompleteStatement);
        const int16_t columns = number_argument();
        if (columns < 0 || columns > 99) raise_error(qx::msg::kInvalidNumericParameter);
        // A column count of 0 means 1. The same count sizes the widths, value column and headings
        // below.
        if (uint16_t e = SETOBJLISTCOLS(f.object, uint16_t(columns ? columns : 1))) raise_error(e);
        const uint16_t count = uint16_t(columns ? columns : 1);
        if (!take_comma()) raise_error(qx::msg::kIncompleteStatement);
        {
            const StatementValue v = next_value();
            std::vector<uint16_t> widths;
            // A text gives widths separated by semicolons, each parsed as a number, with anything
            // unreadable or negative becoming 0. For example, "40;60" with three columns becomes
            // 40, 60, 60, because the last width fills the rest. An empty text gives all zeros. A
            // number gives one width.
            if (v.text) {
                size_t start = 0;
                while (start <= v.string.size() && !v.string.empty()) {
                    const size_t semi = v.string.find(';', start);
                    const std::string part = v.string.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
                    widths.push_back(uint16_t(std::max(0L, std::strtol(part.c_str(), nullptr, 10))));
                    if (semi == std::string::npos) break;
                    start = semi + 1;
                }
            } else {
                widths.push_back(uint16_t(std::max(0.0, v.number)));
            }
            // More than 99 widths is an error. Widths beyond the column count are dropped by the
            // resize.
            if (widths.size() > 99) raise_error(qx::msg::kInvalidNumericParameter);
            widths.resize(count, widths.empty() ? 0 : widths.back());
            ProgramUnits units(fi->context);
            SETOBJCOLWIDTHS(fi->context, f.object, widths.data());
        }
        if (!take_comma()) raise_error(qx::msg::kIncompleteStatement);
        const int16_t use = number_argument();
        // The value column must lie within the column count, and 0 means column 1.
        if (use < 0 || use > count) raise_error(qx::msg::kInvalidNumericParameter);
        SETOBJUSECOL(f.object, uint16_t(use ? use : 1));
        if (source == 3) {
            if (!no_more_clauses()) raise_error(qx::msg::kInvalidStatementEnding);
            redraw_later(fi);
            return;
        }
        uint16_t list_flags = 0;
        GETOBJLISTFLAGS(f.object, &list_flags);
        // Bit 0x04 of the list flags decides whether the first count texts are read as column
        // headings.
        const bool headings = (list_flags & 0x04) != 0;
        auto heading_texts = [&](std::vector<std::string>& texts) {
            for (uint16_t i = 0; headings && i < count; ++i) {
                if (!take_comma()) raise_error(qx::msg::kIncompleteStatement);
                texts.push_back(limited_text(next_value()));
            }
        };
        if (source == 0) {
            std::vector<std::string> texts;
            if (!take_comma()) raise_error(qx::msg::kIncompleteStatement);
            // An array variable supplies the items from the given element (1-based, or 1 when no
            // subscript is given) up to the first empty text.
            if (next_is_variable()) {
                FIELDREC* field = nullptr;
                VARRECORD* variable = nullptr;
                uint32_t element = 0;
                read_field_or_variable(&field, &variable, &element);
                if (!variable->array) raise_error_text(variable->name, qx::msg::kArrayVariableNotDimensioned);
                if (variable->array->kind != DML_TEXT) raise_error(qx::msg::kInvalidTextParameter);
                for (uint32_t i = element ? element : 1; i <= variable->array->count; ++i) {
                    std::string t = variable_as_text(variable, i, 0, 0);
                    if (t.empty()) break;
                    if (t.size() > kMostText) t.resize(kMostText);
                    texts.push_back(t);
                }
            } else {
                texts.push_back(limited_text(next_value()));
                while (take_comma()) texts.push_back(limited_text(next_value()));
            }
            size_t first_item = 0;
            // With headings, the first count texts become headings and the rest become items. For
            // example, count 2 and texts A, B, C, D give headings A and B and items C and D.
            if (headings) {
                for (uint16_t i = 0; i < count && i < texts.size(); ++i)
                    SETOBJHEADING(f.object, i, texts[i].c_str(), uint16_t(texts[i].size()));
                first_item = std::min<size_t>(count, texts.size());
            }
            LISTHEAD* items = text_list(fi->heap, texts, first_item);
            // The library is handed the list, and the list is freed here whether or not
            // SETOBJITEMS failed.
            const uint16_t e = SETOBJITEMS(f.object, items);
            LISTFREE(items);
            if (e) raise_error(e);
            if (!no_more_clauses()) raise_error(qx::msg::kInvalidStatementEnding);
            redraw_later(fi);
            return;
        }
        std::vector<std::string> texts;
        // For sources 1 and 2, any headings come first and then the references.
        heading_texts(texts);
        for (size_t i = 0; i < texts.size(); ++i)
            SETOBJHEADING(f.object, uint16_t(i), texts[i].c_str(), uint16_t(texts[i].size()));
        LISTHEAD* names = text_list(fi->heap, {}, 0);
        // Frees the names list when this scope ends.
        struct FreeNames {
            LISTHEAD* list;
            ~FreeNames() { LISTFREE(list); }
        } free_names{names};
        FILEOBJECT* source_file = nullptr;
        if (!take_comma()) raise_error(qx::msg::kIncompleteStatement);
        do {
            const bool variable_next = next_is_variable();
            // Source 1 takes only fields and source 2 takes only variables. Any mismatch is
            // reported as the wrong list source type.
            if ((source == 1) == variable_next) raise_error(qx::msg::kWrongListSourceType);
            if (source == 1) {
                FIELDREC* field = NEXTFIELDTOKEN();
                if (!field) raise_error(qx::msg::kWrongListSourceType);
                // All fields must belong to the file of the first one, which becomes the list's
                // source file.
                if (!source_file) source_file = field->file;
                if (field->file != source_file) raise_error_text(field->name, qx::msg::kFieldDoesNotMatchSpecifiedFile);
                add_text(names, field->name);
            } else {
                FIELDREC* field = nullptr;
                VARRECORD* variable = nullptr;
                uint32_t element = 0;
                read_field_or_variable(&field, &variable, &element);
                if (!variable || !variable->array)
                    raise_error_text(variable ? variable->name : nullptr, qx::msg::kArrayVariableNotDimensioned);
                std::string name = variable->name;
                // A variable is listed by name with its subscript counted from 0: arr(3) becomes
                // "arr(2)", and no subscript gives "(0)".
                name += "(" + std::to_string(element ? element - 1 : 0) + ")";
                add_text(names, name);
            }
        } while (take_comma());
        if (source_file) SETOBJSRCFILE(f.object, source_file->name, uint16_t(std::strlen(source_file->name)));
        if (uint16_t e = SETOBJSRCFIELDS(f.object, names)) raise_error(e);
        if (source == 1) {
            std::string condition;
            if (accept_keyword(TK_WHERE)) {
                // The condition is kept crunched, as a file's filter is.
                const char* start = program_pointer();
                // The WHERE clause is consumed by evaluating it, and the crunched program text
                // between the two pointers is kept as the list's condition.
                evaluate_clause();
                condition.assign(start, size_t(program_pointer() - start));
            }
            set_list_condition(fi, d, condition);
            // The condition's text goes with the form into its file.
            std::string text;
            // The condition is uncrunched into readable text for the formula. An empty or failed
            // uncrunch writes an empty formula, which clears the one the list had before.
            if (!condition.empty()) {
                std::string code = condition;
                code.push_back(0);
                std::vector<char> out(4096, 0);
                uint16_t length = uint16_t(out.size());
                if (EXUNCRUN(code.c_str(), out.data(), &length) == 0)
                    text.assign(out.data(), std::strlen(out.data()));
            }
            char* formula = text.data();
            if (uint16_t e = DATAFORMULA(fi->form, d, &formula, int16_t(text.size()), 2)) raise_error(e);
            if (accept_keyword(TK_ORDER)) {
                FIELDREC* field = NEXTFIELDTOKEN();
                if (!field) raise_error(qx::msg::kCantFindThisField);
                // The ORDER field must be indexed and must belong to the same file as the list's
                // fields.
                if (!field->index) raise_error(qx::msg::kNotAnIndex);
                if (field->file != source_file) raise_error_text(field->name, qx::msg::kFieldDoesNotMatchSpecifiedFile);
                SETOBJSRCORDER(f.object, field->name, uint16_t(std::strlen(field->name)));
            }
        }
        if (!no_more_clauses()) raise_error(qx::msg::kInvalidStatementEnding);
        // The list is refilled only after every argument has been read and set.
        if (uint16_t e = FILLLISTOBJECT(fi, d)) raise_error(e);
        redraw_later(fi);
    });
}

}  // namespace qx::formview

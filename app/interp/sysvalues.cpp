// The system values of the evaluator that ask the rest of the program:
// PRINTER, PRINTER(n), FORM, REPORT, PAGE, SHARE and WHERE.
#include <cstring>
#include <string>
#include <vector>

#include "formview/formview.h"
#include "interp/evaluator.h"
#include "interp/filestmts.h"
#include "interp/services.h"
#include "interp/shellport.h"
#include "qx/exprcrunch.h"
#include "qx/msgnum.h"
#include "qx/tokens.h"

namespace qx::interp {

namespace {

uint16_t text_value(DMLVALUE* v, const std::string& text) {
    return make_text(v, text.data(), static_cast<uint16_t>(text.size() > 4000 ? 4000 : text.size()));
}

// PRINTER and PRINTER(n): the default printer's name, its port (0) or its
// device setting n (1 to 10).
uint16_t printer_operand(EVALCONTEXT* c, const char** code, DMLVALUE* v) {
    char text[256] = {};
    int16_t number = 0;
    if (**code != '(') {
        shell().printer_value(-1, text, sizeof text, &number);
        return text_value(v, text);
    }
    ++*code;
    if (c->sp == c->slots) return qx::msg::kFormulaTooComplex;
    DMLVALUE* saved = c->sp;
    DMLVALUE* slot = --c->sp;
    const uint16_t err = EVALUATE(c, code, &slot);
    c->sp = saved;
    if (err) return err;
    if (**code != ')') return qx::msg::kClosingParenthesisMissing;
    ++*code;
    DMLVALUE n = *slot;
    n.type &= static_cast<uint16_t>(~DML_TRANSIENT);
    if (n.type == DML_TEXT) return qx::msg::kInvalidNumericParameter;
    const double d = n.type == DML_INTEGER ? n.v.i16 : n.type == DML_FLOAT ? n.v.real : n.v.i32;
    if (!(d >= 0 && d <= 10)) return qx::msg::kIncorrectFunctionArgument;
    shell().printer_value(static_cast<int16_t>(d), text, sizeof text, &number);
    if (d < 1) return text_value(v, text);
    v->type = DML_INTEGER;
    v->v.i16 = number;
    return 0;
}

// SHARE: 8 without a current file or for one opened exclusively; else 2
// when others may not write, plus 4 when it is not opened for writing.
int16_t share_value() {
    const WINDOWCONTEXT* w = current_window();
    const FILEOBJECT* f = w ? w->current_file : nullptr;
    if (!f || (f->share & SH_EXCLUSIVE)) return 8;
    return static_cast<int16_t>(((f->share & SH_DENYWRITE) ? 2 : 0) + ((f->share & SH_WRITE) ? 0 : 4));
}

// WHERE: the current file's selection condition as text.
uint16_t where_value(DMLVALUE* v) {
    const WINDOWCONTEXT* w = current_window();
    FILEOBJECT* f = w ? w->current_file : nullptr;
    const std::string crunched = f ? file_filter(f) : std::string();
    if (crunched.empty()) return text_value(v, std::string());
    std::vector<char> text(32768, 0);
    uint16_t length = 0;
    EXUNCRUN(crunched.c_str(), text.data(), &length);
    std::string s(text.data());
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return text_value(v, s);
}

}  // namespace

uint16_t system_value(EVALCONTEXT* c, uint16_t id, const char** code, DMLVALUE* v) {
    switch (id) {
    case TK_PRINTER: return printer_operand(c, code, v);
    case TK_FORM: return text_value(v, qx::formview::form_name_text(false));
    case TK_REPORT: return text_value(v, qx::formview::form_name_text(true));
    case TK_PAGE:
        v->type = DML_INTEGER;
        v->v.i16 = qx::formview::form_page_number();
        return 0;
    case TK_SHARE:
        v->type = DML_INTEGER;
        v->v.i16 = share_value();
        return 0;
    case TK_WHERE: return where_value(v);
    default: return qx::msg::kMisplacedCommand;
    }
}

}  // namespace qx::interp

// The bound forms of program lines (lineform.h).
#include "interp/lineform.h"

#include "interp/linebuffer.h"

namespace qx::interp {

LineForm forms::g_forms[forms::kForms];
uint32_t forms::g_given = 0;

namespace {

// Drops every form and its parts; numbering starts again.
void drop_all_forms() {
    // The line buffer's record names a binding of some form.
    forget_held_binding();
    for_each_form([](LineForm& f) {
        if (f.binding) free_part(f.binding);
        if (f.plan) free_part(f.plan);
        if (f.entry) free_part(f.entry);
        if (f.ifs) free_part(f.ifs);
        if (f.labels) free_part(f.labels);
        f = LineForm{};
    });
    forms::g_given = 0;
}

}  // namespace

LineForm& own_form(const PROGRAMLINE* line) {
    if (LineForm* f = form_of(line)) return *f;
    using namespace forms;
    if (g_given == kForms) drop_all_forms();
    const uint32_t i = g_given;
    LineForm& f = g_forms[i];
    f.line = line;
    ++g_given;
    // The line names its form; the form's own line pointer proves it.
    const_cast<PROGRAMLINE*>(line)->form = i + 1;
    return f;
}

}  // namespace qx::interp

// The bound forms of program lines (lineform.h).
#include "interp/lineform.h"

#include "interp/evaluator.h"
#include "interp/interp.h"

namespace qx::interp {

LineForm forms::g_forms[forms::kForms];
uint32_t forms::g_given = 0;
const BufferView g_no_view{};
const BufferView g_rest_view{};
const BufferView* g_buffer_view = &g_no_view;
BufferRest g_buffer_rest;
uint64_t g_first_live_serial = 1;

namespace {

// Serials of places made.
uint64_t g_serials = 0;

// Drops every form and its parts; numbering starts again.
void drop_all_forms() {
    // The line buffer's record names a binding of some form.
    buffer_written();
    for_each_form([](LineForm& f) {
        if (f.binding) free_part(f.binding);
        if (f.plan) free_part(f.plan);
        if (f.entry) free_part(f.entry);
        if (f.labels) free_part(f.labels);
        f = LineForm{};
    });
    forms::g_given = 0;
    g_first_live_serial = g_serials + 1;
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

void LinePlaces::make(const char* bound, uint16_t bytes) {
    view.serial = ++g_serials;
    size = bytes;
    index.assign(bytes, 0);
    shapes.clear();
    false_ends.clear();
    view.places = this;
    // Every offset is tried: a shape says only what an evaluation that
    // begins there reads. At the start of an element that reads no byte of
    // a reference's id, so it holds for the binding by ids and by places
    // alike; no evaluation begins inside an element.
    for (uint16_t i = 0; i < bytes && shapes.size() < 255; ++i) {
        ExprShape s;
        if (!expression_shape(bound + i, bound + bytes, s)) continue;
        shapes.push_back(s);
        index[i] = static_cast<uint8_t>(shapes.size());
    }
    // The view spans the places from the first shape to the last.
    int first = -1, last = -1;
    for (int i = 0; i < bytes; ++i)
        if (index[i]) {
            if (first < 0) first = i;
            last = i;
        }
    if (first < 0) first = last = 0;
    view.origin = reinterpret_cast<uintptr_t>(static_cast<const char*>(g_run.line_buffer)) + static_cast<uintptr_t>(first);
    view.size = shapes.empty() ? 0 : static_cast<uintptr_t>(last - first + 1);
    view.index = index.data() + first;
    view.shapes = shapes.data();
}

}  // namespace qx::interp

// The bound forms of program lines (lineform.h).
#include "interp/lineform.h"

#include "interp/evaluator.h"

namespace qx::interp {

LineForm forms::g_forms[forms::kForms];
uint32_t forms::g_given = 0;
LinePlaces* g_buffer_places = nullptr;

namespace {

// Serials of places made; those below g_first_live were dropped with every
// form (their records freed), so a mark naming one is not followed.
uint64_t g_serials = 0;
uint64_t g_first_live = 1;

// Drops every form and its parts; numbering starts again.
void drop_all_forms() {
    for_each_form([](LineForm& f) {
        if (f.binding) free_part(f.binding);
        if (f.plan) free_part(f.plan);
        if (f.entry) free_part(f.entry);
        if (f.labels) free_part(f.labels);
        f = LineForm{};
    });
    forms::g_given = 0;
    g_buffer_places = nullptr;
    g_first_live = g_serials + 1;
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
    serial = ++g_serials;
    size = bytes;
    index.assign(bytes, 0);
    place.clear();
    // Every offset is tried: a shape says only what an evaluation that
    // begins there reads, which its bytes alone decide.
    for (uint16_t i = 0; i < bytes && place.size() < 255; ++i) {
        ExprShape s;
        if (!expression_shape(bound + i, bound + bytes, s)) continue;
        place.push_back(LinePlace{s, 0});
        index[i] = static_cast<uint8_t>(place.size());
    }
}

LinePlace* LinePlaces::at(uint16_t offset) {
    if (offset >= size) return nullptr;
    if (const uint8_t i = index[offset]) return &place[i - 1u];
    if (place.size() >= 255) return nullptr;
    place.emplace_back();
    index[offset] = static_cast<uint8_t>(place.size());
    return &place.back();
}

void put_buffer_mark(const BufferMark& mark) {
    g_buffer_places = mark.places && mark.serial >= g_first_live && mark.places->serial == mark.serial ? mark.places
                                                                                                       : nullptr;
}

}  // namespace qx::interp

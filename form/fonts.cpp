// The form's font table: objects refer to a font by its position (255 none).
#include <cstring>

#include "form_internal.h"

namespace qxform {

// Returns the position of the font equal in face, pitch and family, charset and outline flag,
// appending a new entry when none matches. kNoFont (255) comes back for no face, a full table of
// 255 fonts or a failed allocation.
uint8_t font_index(FORMRECORD* f, const char* face, uint8_t pitch_family, uint8_t charset, uint8_t flag) {
    if (!f || !face || !face[0]) return kNoFont;
    // Any non-zero flag is stored and compared as 1.
    flag = flag ? 1 : 0;
    uint32_t i = 0;
    for (LISTNODE* n = f->fonts.first; n; n = n->next, ++i) {
        auto* ft = node_as<FORMFONT>(n);
        if (ft->pitch_family == pitch_family && ft->charset == charset && ft->outline == flag &&
            std::strncmp(ft->face, face, sizeof ft->face - 1) == 0)
            return uint8_t(i);
    }
    if (i >= kNoFont) return kNoFont;
    auto* ft = static_cast<FORMFONT*>(alloc(f, sizeof(FORMFONT)));
    if (!ft) return kNoFont;
    ft->type = FT_FONT;
    copy_field(ft->face, face);
    ft->pitch_family = pitch_family;
    ft->charset = charset;
    ft->outline = flag;
    LISTINSERTAFTER(&f->fonts, &ft->link, f->fonts.last);
    return uint8_t(i);
}

uint8_t font_index(FORMRECORD* f, const FONTLISTENTRY* e) {
    // The entry's device field serves as the outline flag.
    return e ? font_index(f, e->face, e->pitch_family, e->charset, e->device) : kNoFont;
}

FORMFONT* font_at(FORMRECORD* f, uint8_t index) {
    if (!f || index == kNoFont) return nullptr;
    LISTNODE* n = nullptr;
    // A position past the end of the list gives null.
    if (LISTGETNTH(&f->fonts, index, &n) != LIST_OK) return nullptr;
    return node_as<FORMFONT>(n);
}

}  // namespace qxform

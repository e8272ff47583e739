// Field and index definitions: defining, checking, sizing, preparing and
// removing fields, their references and index nodes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "fecommon.h"
#include "qx/fe_driver.h"
#include "qx/fe_expr.h"
#include "qx/util_dos.h"

using namespace qx::fe;

namespace qx::fe {

// Text format of a field definition: "20 URM3".
void parse_text_format(const char* text, TEXTFORMAT& out) {
    // Blanks and 'L' before the length are skipped, so "L20" is length 20 without TF_LOWER. Digits
    // stop growing at 100000 to avoid overflow. "20 URM3" gives length 20, TF_UPPER and TF_R, with
    // 3 repeats.
    out = TEXTFORMAT{};
    const char* p = text;
    while (*p == ' ' || *p == 'L') ++p;
    uint32_t length = 0;
    while (is_digit(*p)) {
        if (length < 100000) length = length * 10 + uint32_t(*p - '0');
        ++p;
    }
    while (*p == ' ') ++p;
    switch (upper(*p)) {
    case 'U': out.flags |= TF_UPPER; ++p; break;
    case 'L': out.flags |= TF_LOWER; ++p; break;
    case 'C': out.flags |= TF_CAPFIRST; ++p; break;
    case 'W': out.flags |= TF_CAPWORDS; ++p; break;
    default: break;
    }
    if (upper(*p) == 'R') {
        out.flags |= TF_R;
        ++p;
    }
    uint32_t count = 1;
    if (upper(*p) == 'M') {
        ++p;
        count = 0;
        while (is_digit(*p)) {
            if (count < 100000) count = count * 10 + uint32_t(*p - '0');
            ++p;
        }
        // "M" alone or "M0" means one value.
        if (count == 0) count = 1;
    }
    if (count > 255) count = 255;
    // The whole field is held to 4000 bytes by shortening each value: "2000 M3" becomes length
    // 1333.
    if (length * count > 4000) length = 4000 / count;
    out.length = uint16_t(length);
    out.count = uint8_t(count);
}

std::string text_format_text(const TEXTFORMAT& f) {
    // Writes the form parse_text_format reads, with at most one case letter in the order tested. A
    // count of 1 writes no M, so a plain field gives "20 " with its trailing blank.
    std::string s = std::to_string(f.length) + " ";
    if (f.flags & TF_UPPER) s += 'U';
    else if (f.flags & TF_LOWER) s += 'L';
    else if (f.flags & TF_CAPFIRST) s += 'C';
    else if (f.flags & TF_CAPWORDS) s += 'W';
    if (f.flags & TF_R) s += 'R';
    if (f.count >= 2) s += "M" + std::to_string(f.count);
    return s;
}

// The format text of a field as definition lines and FILEINFOFIELD show it.
std::string field_format_text(const FIELDREC* fld, const NUMSEPS* seps) {
    switch (fld->attr & FA_TYPEMASK) {
    case FA_TEXT: return text_format_text(fld->format.text);
    case FA_REAL:
    case FA_INT16:
    case FA_INT32: return nform_text(fld->format.num, seps);
    case FA_DATE:
    case FA_TIME: return dform_text(fld->format.date);
    // Types without a format give an empty text.
    default: return std::string();
    }
}

}  // namespace qx::fe

namespace {

void free_formulas(FIELDREC* fld) {
    uint16_t heap = fld->file->heap;
    heap_free(heap, fld->stored_frm);
    heap_free(heap, fld->stored_val);
    heap_free(heap, fld->compiled_frm);
    heap_free(heap, fld->compiled_val);
    // Clears the pointers and lengths after freeing, so FILEPREPFIELD builds fresh stored and
    // compiled forms.
    fld->stored_frm = fld->stored_val = nullptr;
    fld->compiled_frm = fld->compiled_val = nullptr;
    fld->stored_frm_len = fld->stored_val_len = 0;
}

void free_texts(FIELDREC* fld) {
    for (char*& t : fld->texts) {
        heap_free(fld->file->heap, t);
        t = nullptr;
    }
}

uint16_t apply_info(FIELDREC* fld, const FIELDINFO* info, char** texts) {
    FILEOBJECT* f = fld->file;
    FILESESSION* s = f->session;
    // FA_NOVALUE is always added to the given attributes.
    fld->attr = uint16_t(info->attr | FA_NOVALUE);
    fld->flags = info->virt ? FF_VIRTUAL : 0;
    std::memset(&fld->format, 0, sizeof fld->format);
    char fmt[32];
    // The name and format are copied into zero-ended buffers, because the info fields need not end
    // in a zero within 31 bytes.
    std::memcpy(fmt, info->format, 31);
    fmt[31] = 0;
    const uint16_t type = fld->attr & FA_TYPEMASK;
    uint16_t r = 0;
    if (type == FA_TEXT) {
        parse_text_format(fmt, fld->format.text);
        if (info->logical) fld->format.text.flags |= TF_LOGICAL;
        // A text field without a length is refused unless it is deleted; its name becomes the
        // session's error text.
        if (fld->format.text.length == 0 && !(fld->attr & FA_DELETED)) {
            char name[32];
            std::memcpy(name, info->name, 31);
            name[31] = 0;
            set_error(s, name);
            return 41;
        }
    } else if (type == FA_REAL || type == FA_INT16 || type == FA_INT32) {
        r = FILEPARSENFORM(fmt, &fld->format.num);
    } else if (type == FA_DATE || type == FA_TIME) {
        r = FILEPARSEDFORM(fmt, &fld->format.date);
    } else {
        r = 45;
    }
    if (r) {
        char name[32];
        std::memcpy(name, info->name, 31);
        name[31] = 0;
        set_error(s, name);
        return r;
    }
    uint16_t fw = 0;
    FILEFIELDWIDTH(fld, &fw);
    fld->format_width = uint8_t(std::min<uint16_t>(fw, 255));
    if (info->display_width) {
        fld->display_width = uint8_t(std::min<uint16_t>(info->display_width, 255));
    } else {
        // Without a given display width, it is the format width capped at 30 but never narrower
        // than the name: width 8 with a 13-letter name gives 13.
        size_t w = std::min<uint16_t>(fw, 30);
        w = std::max(w, strnlen(info->name, 31));
        fld->display_width = uint8_t(w);
    }
    fld->row = uint8_t(std::min<uint16_t>(info->row, 255));
    // next_row stays one past the highest row any field uses.
    if (fld->row >= f->next_row) f->next_row = uint16_t(fld->row + 1);
    fld->column = uint8_t(std::min<uint16_t>(info->column, 255));
    fld->height = uint8_t(info->height ? std::min<uint16_t>(info->height, 255) : 1);
    fld->width = info->width ? uint8_t(std::min<uint16_t>(info->width, 255)) : fld->format_width;

    for (int k = 0; k < 4; ++k) {
        const char* t = texts ? texts[k] : nullptr;
        // A null or empty text clears the slot; any other text replaces it with a heap copy.
        if (t && *t) {
            char* copy = heap_strdup(f->heap, t);
            if (!copy) return 88;
            heap_free(f->heap, fld->texts[k]);
            fld->texts[k] = copy;
        } else {
            heap_free(f->heap, fld->texts[k]);
            fld->texts[k] = nullptr;
        }
    }
    if (!fld->texts[TEXT_FRM]) {
        fld->attr &= uint16_t(~(FA_CALCULATED | FA_INITIAL));
    } else if ((fld->attr & FA_VALIDATED) && !(fld->attr & (FA_CALCULATED | FA_INITIAL)) &&
               !fld->texts[TEXT_VAL]) {
        fld->texts[TEXT_VAL] = fld->texts[TEXT_FRM];
        fld->texts[TEXT_FRM] = nullptr;
    }
    if (!fld->texts[TEXT_VAL]) fld->attr &= uint16_t(~FA_VALIDATED);
    return 0;
}

// The check of a field name without repair (steps 1 to 3).
uint16_t check_name(FILEOBJECT* f, const char* name) {
    // Single blanks are allowed between the characters, but two in a row are not. A name already
    // in the file gives 42, and one the session's crunchable callback accepts gives 46.
    if (!is_letter(name[0]) && name[0] != '_') return 46;
    for (const char* p = name + 1; *p; ++p) {
        if (*p == ' ') {
            if (p[-1] == ' ') return 46;
            continue;
        }
        if (!is_letter(*p) && !is_digit(*p) && *p != '_') return 46;
    }
    if (f && list_find(&f->fields, name)) return 42;
    if (f && f->session && f->session->crunchable && f->session->crunchable(name)) return 46;
    return 0;
}

// One conversion step of preparing or synchronising a field's formulas.
template <typename Convert>
uint16_t with_base_name(FILEOBJECT* f, Convert&& convert) {
    // While convert runs, the file's entry in the session list carries its base name. This happens
    // only when that name differs in more than case, fits 30 characters and no other entry has it.
    // The old name is restored afterwards. A rename failure gives 89, but a convert error takes
    // precedence over a failed restore.
    bool swapped = false;
    char saved[32];
    LISTHEAD* list = f->session_list;
    if (list && f->base_name && compare_i(f->name, f->base_name) != 0 && std::strlen(f->base_name) <= 30 &&
        !list_find(list, f->base_name)) {
        std::memcpy(saved, f->name, sizeof saved);
        if (list_rename(list, &f->link, f->base_name, sizeof f->name)) return 89;
        swapped = true;
    }
    uint16_t r = convert();
    if (swapped && list_rename(list, &f->link, saved, sizeof f->name) && !r) r = 89;
    return r;
}

}  // namespace

QX_EXPORT uint16_t FILEDEFINEFIELD(FILEOBJECT* f, FIELDINFO* info, char** texts, FIELDREC** out) {
    if (!out) return 41;
    *out = nullptr;
    if (!f || !info) return 41;
    char name[32];
    std::memcpy(name, info->name, 31);
    name[31] = 0;
    FIELDREC* fld = nullptr;
    uint16_t r = FILENEWFIELD(f, name, &fld);
    if (r) return r;
    r = apply_info(fld, info, texts);
    if (r) {
        free_texts(fld);
        // A field whose definition fails is freed again, so nothing is left half defined.
        FILEFREEFIELD(fld);
        return r;
    }
    // live_fields counts only fields not marked deleted; state 3 marks a defined but unprepared
    // field.
    if (!(fld->attr & FA_DELETED)) f->live_fields++;
    FILEFIELDSIZE(fld);
    fld->state = 3;
    *out = fld;
    return 0;
}

QX_EXPORT uint16_t FILEREMOVEFIELD(FIELDREC* fld) {
    if (!fld || fld->state != 3) return 41;
    // A field carrying an index is refused with 82 until the index is dropped.
    if (fld->index) return 82;
    FILEOBJECT* f = fld->file;
    if (!(fld->attr & FA_DELETED) && f->live_fields) f->live_fields--;
    while (fld->first_ref) {
        FIELDREF* ref = fld->first_ref;
        // Frees references from the head of the chain and stops at the first failure.
        if (FILEFREEFIELDREF(ref)) break;
    }
    free_texts(fld);
    free_formulas(fld);
    // The state drops to 1 before FILEFREEFIELD is called.
    fld->state = 1;
    return FILEFREEFIELD(fld);
}

QX_EXPORT uint16_t FILEADDFIELDREF(FILEOBJECT* f, const char* name, FIELDREF** out) {
    if (out) *out = nullptr;
    if (!f || !name) return 41;
    // The node is the FIELDREC itself, so the list node must lead the record.
    auto* fld = reinterpret_cast<FIELDREC*>(list_find(&f->fields, name));
    if (!fld) {
        set_error(f->session, name);
        return 16;
    }
    LISTNODE* node = nullptr;
    if (list_append(&f->refs, nullptr, &node)) return 88;
    auto* ref = reinterpret_cast<FIELDREF*>(node);
    ref->field = fld;
    // New references go to the end of the field's chain, keeping their creation order.
    FIELDREF** tail = &fld->first_ref;
    while (*tail) tail = &(*tail)->next_same;
    *tail = ref;
    if (!(fld->attr & FA_DELETED)) f->live_refs++;
    if (out) *out = ref;
    return 0;
}

QX_EXPORT uint16_t FILEFREEFIELDREF(FIELDREF* ref) {
    if (!ref || !ref->field) return 41;
    FIELDREC* fld = ref->field;
    FILEOBJECT* f = fld->file;
    FIELDREF** p = &fld->first_ref;
    while (*p && *p != ref) p = &(*p)->next_same;
    // A reference not in its field's chain gives 16 and is left as it is.
    if (!*p) return 16;
    *p = ref->next_same;
    if (!(fld->attr & FA_DELETED) && f->live_refs) f->live_refs--;
    // Unlinked from the chain first, then its node goes back to the file's list.
    list_free_node(&f->refs, &ref->link);
    return 0;
}

QX_EXPORT uint16_t FILEDROPFIELDREF(FIELDREC* fld) {
    if (!fld) return 41;
    if (!fld->first_ref) return 16;
    return FILEFREEFIELDREF(fld->first_ref);
}

QX_EXPORT uint16_t FILEFREEFIELDREFS(FILEOBJECT* f) {
    if (!f) return 41;
    // Always frees the list's first node until the list is empty or a free fails.
    while (f->refs.first) {
        uint16_t r = FILEFREEFIELDREF(reinterpret_cast<FIELDREF*>(f->refs.first));
        if (r) return r;
    }
    return 0;
}

QX_EXPORT uint16_t FILEPREPFIELD(FIELDREC* fld) {
    if (!fld || fld->state != 3) return 41;
    FILEOBJECT* f = fld->file;
    FILESESSION* s = f->session;
    if (s && s->crunch) {
        struct Pair {
            char* source;
            uint8_t** target;
            uint16_t* length;
        } pairs[2] = {{fld->texts[TEXT_FRM], &fld->stored_frm, &fld->stored_frm_len},
                      {fld->texts[TEXT_VAL], &fld->stored_val, &fld->stored_val_len}};
        for (Pair& pr : pairs) {
            // Only texts without a stored form yet are passed to the session's crunch callback.
            if (!pr.source || *pr.target) continue;
            const uint8_t* stored = nullptr;
            uint16_t len = 0;
            uint16_t r = with_base_name(f, [&] { return s->crunch(pr.source, &stored, &len, f); });
            if (r) return r;
            // One byte beyond the length; heap_alloc zero-fills, so the copy ends in a zero.
            auto* copy = static_cast<uint8_t*>(heap_alloc(f->heap, size_t(len) + 1));
            if (!copy) return 88;
            if (stored && len) std::memcpy(copy, stored, len);
            *pr.target = copy;
            *pr.length = len;
        }
    }
    // The formulas are compiled where the engine can; the others stay with
    // the host's evaluate callback.
    if (s) {
        // The return of FILECOMPILEEXPR is not used here.
        if (fld->texts[TEXT_FRM] && !fld->compiled_frm)
            FILECOMPILEEXPR(s, fld->texts[TEXT_FRM], f->heap, &fld->compiled_frm);
        if (fld->texts[TEXT_VAL] && !fld->compiled_val)
            FILECOMPILEEXPR(s, fld->texts[TEXT_VAL], f->heap, &fld->compiled_val);
    }
    // State 7 marks a prepared field; prepared_fields counts them.
    fld->state = 7;
    f->prepared_fields++;
    return 0;
}

QX_EXPORT uint16_t FILEUNPREPFIELD(FIELDREC* fld) {
    if (!fld || !fld->file) return 41;
    FILEOBJECT* f = fld->file;
    // Refused while the file holds records; only compiled forms are freed, and stored forms stay
    // for FILESYNCFIELDTEXTS.
    if (f->state & FS_RECORDS) return 41;
    if (fld->state != 7) return 41;
    heap_free(f->heap, fld->compiled_frm);
    heap_free(f->heap, fld->compiled_val);
    fld->compiled_frm = fld->compiled_val = nullptr;
    fld->state = 3;
    if (f->prepared_fields) f->prepared_fields--;
    return 0;
}

QX_EXPORT uint16_t FILESYNCFIELDTEXTS(FIELDREC* fld) {
    if (!fld || (fld->state != 3 && fld->state != 7)) return 41;
    // An unprepared field succeeds without work, as does a session without an uncrunch callback.
    if (fld->state != 7) return 0;
    FILEOBJECT* f = fld->file;
    FILESESSION* s = f->session;
    if (!s || !s->uncrunch) return 0;
    struct Pair {
        const uint8_t* source;
        int kind;
    } pairs[2] = {{fld->stored_frm, TEXT_FRM}, {fld->stored_val, TEXT_VAL}};
    for (Pair& pr : pairs) {
        // A text is rebuilt only from a stored form; without one it is kept.
        if (!pr.source) continue;
        const char* text = nullptr;
        uint16_t len = 0;
        uint16_t r = with_base_name(f, [&] { return s->uncrunch(pr.source, &text, &len, f); });
        if (r) return r;
        auto* copy = static_cast<char*>(heap_alloc(f->heap, size_t(len) + 1));
        if (!copy) return 88;
        if (text && len) std::memcpy(copy, text, len);
        // The rebuilt text is ended with a zero before it replaces the old one.
        copy[len] = 0;
        heap_free(f->heap, fld->texts[pr.kind]);
        fld->texts[pr.kind] = copy;
    }
    return 0;
}

QX_EXPORT uint16_t FILEFIELDWIDTH(FIELDREC* fld, uint16_t* width) {
    if (!fld || !width) return 41;
    FILESESSION* s = fld->file ? fld->file->session : nullptr;
    switch (fld->attr & FA_TYPEMASK) {
    case FA_TEXT: *width = std::min<uint16_t>(fld->format.text.length, 255); return 0;
    case FA_REAL:
    case FA_INT16:
    // Numbers are sized with the session's separators or, without a session, with null.
    case FA_INT32: *width = num_width(fld->format.num, s ? &s->seps : nullptr); return 0;
    case FA_DATE:
    case FA_TIME:
        *width = dform_width(fld->format.date, s ? s->date_names : default_date_names());
        return 0;
    default: return 45;
    }
}

QX_EXPORT uint16_t FILEFIELDSIZE(FIELDREC* fld) {
    if (!fld) return 41;
    switch (fld->attr & FA_TYPEMASK) {
    case FA_TEXT: {
        uint32_t count = fld->format.text.count ? fld->format.text.count : 1;
        // Each value takes its length plus one, and the total is rounded up to even: "20 M3" gives
        // 63, stored as 64.
        uint32_t size = (uint32_t(fld->format.text.length) + 1) * count;
        fld->storage_size = uint16_t((size + 1) & ~1u);
        break;
    }
    case FA_REAL: fld->storage_size = 8; break;
    case FA_INT32:
    case FA_DATE:
    case FA_TIME: fld->storage_size = 4; break;
    // Every other type, 16-bit integers among them, takes 2 bytes.
    default: fld->storage_size = 2; break;
    }
    return 0;
}

QX_EXPORT uint16_t FILECHECKFIELDNAME(FILEOBJECT* f, char* name, uint16_t max, uint16_t repair) {
    if (!name) return 41;
    // Names never exceed 30 characters; a longer name gives 14 unless repair is asked for, which
    // cuts it instead.
    if (max > 30) max = 30;
    std::string n = name;
    if (n.size() > max) {
        if (!repair) return 14;
        n.resize(max);
    }
    uint16_t err = check_name(f, n.c_str());
    if (!err || !repair) {
        // The caller's buffer changes only when the name changed and passes the check.
        if (!err && n != name) std::strcpy(name, n.c_str());
        return err;
    }
    // Repair: a counter after an "_".
    size_t blank = n.find(' ');
    size_t under = n.find('_');
    size_t at;
    long counter = 1;
    // An underscore before any blank keeps its digits as a counter: a taken "Name_07" tries
    // "Name_08" next.
    if (under != std::string::npos && (blank == std::string::npos || under < blank)) {
        at = under;
        long v = 0;
        for (size_t i = under + 1; i < n.size() && is_digit(n[i]); ++i) v = v * 10 + (n[i] - '0');
        counter = v + 1;
    } else if (blank != std::string::npos) {
        at = blank;
        // Otherwise the first blank becomes the underscore, and everything after it is replaced by
        // the counter from 01.
        n[at] = '_';
    } else if (n.size() < max) {
        at = n.size();
        n += '_';
    } else {
        at = n.size() - 1;
        n[at] = '_';
    }
    for (int tries = 0; tries < 1000; ++tries, ++counter) {
        char digits[24];
        // At least two digits. When the result is too long, characters before the underscore go:
        // "ABCDEFGHIJ" with max 10 becomes "ABCDEFG_01".
        std::snprintf(digits, sizeof digits, "%02ld", counter);
        n = n.substr(0, at + 1) + digits;
        while (n.size() > max) {
            // Gives up with the last check error once there is nothing left before the underscore
            // to remove, or after 1000 counters.
            if (at <= 1) return err;
            n.erase(at - 1, 1);
            --at;
        }
        err = check_name(f, n.c_str());
        if (!err) {
            std::strcpy(name, n.c_str());
            return 0;
        }
    }
    return err;
}

QX_EXPORT uint16_t FILEDEFINEINDEX(FILEOBJECT* f, const char* key_field, const char* key_text,
                                   const char* name, const char* filter, uint16_t unique,
                                   uint16_t given, uint16_t build, INDEXREC** out) {
    if (out) *out = nullptr;
    if (!f || !name) return 41;
    INDEXREC* ix = nullptr;
    uint16_t r = FILENEWINDEX(f, name, &ix);
    if (r) return r;
    FIELDREC* fld = key_field ? reinterpret_cast<FIELDREC*>(list_find(&f->fields, key_field)) : nullptr;
    if (fld) {
        // 0x4000 follows the key field's FA_UNIQUE attribute, independently of the unique
        // argument.
        ix->unique = (fld->attr & FA_UNIQUE) ? 0x4000 : 0;
        uint32_t pos = 1;
        // The number is the key field's 1-based place in the field list; FILEOPENINDEX names the
        // companion file by it.
        for (LISTNODE* n = f->fields.first; n && n != &fld->link; n = n->next) ++pos;
        if (pos > 999) {
            FILEFREEINDEX(ix);
            return 214;
        }
        ix->number = uint16_t(pos);
    }
    bool ok = true;
    // Copying stops at the first failure; a failed copy frees every copy made, and the index
    // itself, with 88.
    if (key_field) ok = ok && (ix->key_field_name = heap_strdup(f->heap, key_field)) != nullptr;
    if (key_text && *key_text) ok = ok && (ix->key_text = heap_strdup(f->heap, key_text)) != nullptr;
    if (filter && *filter) ok = ok && (ix->filter_text = heap_strdup(f->heap, filter)) != nullptr;
    if (!ok) {
        heap_free(f->heap, ix->key_field_name);
        heap_free(f->heap, ix->key_text);
        heap_free(f->heap, ix->filter_text);
        FILEFREEINDEX(ix);
        return 88;
    }
    if (fld) {
        fld->index = ix;
        ix->key_field = fld;
    }
    ix->flags = uint16_t((unique ? IX_UNIQUE : 0) | (given ? IX_GIVEN : 0) | (build ? IX_BUILD : 0));
    ix->state = 3;
    if (out) *out = ix;
    return 0;
}

QX_EXPORT uint16_t FILEDROPINDEX(INDEXREC* ix) {
    if (!ix || ix->state != 3) return 41;
    FILEOBJECT* f = ix->file;
    if (ix->key_field) {
        // Also clears the field's indexed and unique attributes, so the field can be removed
        // afterwards.
        if (ix->key_field->index == ix) ix->key_field->index = nullptr;
        ix->key_field->attr &= uint16_t(~(FA_INDEXED | FA_UNIQUE));
        ix->key_field = nullptr;
    }
    heap_free(f->heap, ix->key_field_name);
    heap_free(f->heap, ix->key_text);
    heap_free(f->heap, ix->filter_text);
    ix->key_field_name = ix->key_text = ix->filter_text = nullptr;
    ix->state = 1;
    return FILEFREEINDEX(ix);
}

uint16_t qx::fe::field_info(FIELDREC* fld, FIELDINFO* info) {
    if (!fld || !info) return 41;
    *info = FIELDINFO{};
    std::memcpy(info->name, fld->name, 30);
    info->name[30] = 0;
    info->attr = fld->attr & FA_TYPEMASK;
    info->virt = (fld->flags & FF_VIRTUAL) ? 1 : 0;
    info->logical = ((fld->attr & FA_TYPEMASK) == FA_TEXT && (fld->format.text.flags & TF_LOGICAL)) ? 1 : 0;
    // The engine's own separators are used, and the trailing blank that text formats carry is
    // trimmed.
    std::string fmt = field_format_text(fld, nullptr);
    while (!fmt.empty() && fmt.back() == ' ') fmt.pop_back();
    std::strncpy(info->format, fmt.c_str(), 30);
    info->row = fld->row;
    info->column = fld->column;
    info->display_width = fld->display_width;
    info->height = fld->height;
    info->width = fld->width;
    return 0;
}

namespace {

// Bytes of an index's key slot before its length word.
uint16_t key_width(const INDEXREC* ix) {
    const FIELDREC* k = ix->key_field;
    if (!k) return 102;
    switch (k->attr & FA_TYPEMASK) {
    case FA_TEXT: {
        // A text key takes its length plus one, capped at 101 and rounded up to even: length 20
        // gives 22. The 102 returned for a missing or unknown key equals the largest text slot.
        uint16_t w = std::min<uint16_t>(uint16_t(k->format.text.length + 1), 101);
        return uint16_t((w + 1) & ~1u);
    }
    case FA_REAL: return 12;
    case FA_INT16: return 4;
    case FA_INT32: return 6;
    case FA_DATE:
    case FA_TIME: return 12;
    default: return 102;
    }
}

}  // namespace

QX_EXPORT uint16_t FILEOPENINDEX(INDEXREC* ix) {
    if (!ix || ix->state != 3 || !ix->file) return 41;
    FILEOBJECT* f = ix->file;
    FILESESSION* s = f->session;
    auto open = driver<DRV_IDXOPEN>(f);
    void* handle = nullptr;
    // A missing index file is created; an existing one is opened as it is (a
    // create request would truncate it each time its database is opened).
    // Only a unique index refuses keys already present.
    const bool native = (f->share & 0x30) == 0;
    const bool missing = native && DOSTESTFILE(companion_name(f, ix->number ? ix->number : 1).c_str()) != 0;
    // 0x04 asks the driver to create the file; 0x02 asks it to refuse keys that are already
    // present.
    const uint16_t flags = uint16_t((missing ? 0x04 : 0) | ((ix->unique || (ix->flags & IX_UNIQUE)) ? 0x02 : 0));
    uint16_t r = open ? open(&f->driver_context, ix, f->version, flags, nullptr, &handle) : 41;
    if (r) {
        // When opening fails, the session's index_open callback decides. If it asks to drop the
        // index, the index goes, and a zero from the callback then turns the failure into success
        // with the error text cleared. Otherwise its code, or the driver's, is returned.
        if (!s || !s->index_open) return r;
        set_error(s, companion_name(f, ix->number).c_str());
        uint16_t drop = 0;
        uint16_t c = s->index_open(s, ix, r, &drop);
        if (drop) {
            FILEDROPINDEX(ix);
            if (!c) {
                clear_error(s);
                return 0;
            }
        }
        return c ? c : r;
    }
    ix->driver_handle = handle;
    if (auto move = driver<DRV_IDXMOVE>(f)) {
        r = move(handle, 0x100);
        // A 10 from this move counts as success.
        if (r == 10) r = 0;
    }
    // A new index file of a file that holds records is filled once the
    // record is laid out; an existing one is taken as it is.
    if (missing && f->header.records > 0)
        ix->flags |= IX_BUILD;
    else
        ix->flags &= uint16_t(~IX_BUILD);
    f->open_indexes++;
    // A width already set is kept; 2 more bytes hold the key's length word.
    if (!ix->key_width) ix->key_width = uint16_t(key_width(ix) + 2);
    ix->state = 7;
    return r;
}

QX_EXPORT uint16_t FILECLOSEINDEX(INDEXREC* ix) {
    if (!ix || !ix->file || ix->state != 7) return 41;
    FILEOBJECT* f = ix->file;
    // Refused while the file holds records.
    if (f->state & FS_RECORDS) return 41;
    uint16_t r = 0;
    if (auto close = driver<DRV_IDXCLOSE>(f)) r = close(ix->driver_handle);
    ix->driver_handle = nullptr;
    if (r && (f->share & 0x30) == 0) ix->flags |= IX_BUILD;  // not all of it may have been written
    // An index left out of step with its records (or not yet filled) goes:
    // the next preparation finds it missing and builds it again.
    if (ix->flags & (IX_TEMPORARY | IX_BUILD)) {
        DOSDELETEFILE(companion_name(f, ix->number).c_str());
        // IX_BUILD stays set, so the next open builds the index again.
        ix->flags &= uint16_t(~IX_TEMPORARY);
    }
    ix->state = 3;
    if (f->open_indexes) f->open_indexes--;
    return r;
}

QX_EXPORT uint16_t FILEPREPFIELDS(FILEOBJECT* f) {
    if (!f) return 41;
    for (LISTNODE* n = f->fields.first; n; n = n->next) {
        auto* fld = reinterpret_cast<FIELDREC*>(n);
        if (fld->state != 3) continue;
        uint16_t r = FILEPREPFIELD(fld);
        if (r) return r;
    }
    for (LISTNODE* n = f->indexes.first; n;) {
        // The next node is taken first, because FILEOPENINDEX may drop the index it opens.
        LISTNODE* next = n->next;
        auto* ix = reinterpret_cast<INDEXREC*>(n);
        if (ix->state == 3) {
            uint16_t r = FILEOPENINDEX(ix);
            // Stops at the first failure; the fields and indexes already prepared stay prepared.
            if (r) return r;
        }
        n = next;
    }
    return 0;
}

QX_EXPORT uint16_t FILEUNPREPFIELDS(FILEOBJECT* f) {
    if (!f) return 41;
    for (LISTNODE* n = f->fields.first; n; n = n->next) {
        auto* fld = reinterpret_cast<FIELDREC*>(n);
        if (fld->state != 7) continue;
        uint16_t r = FILEUNPREPFIELD(fld);
        // Stops at the first failure, leaving the rest prepared; indexes are closed only after
        // every field is unprepared.
        if (r) return r;
    }
    for (LISTNODE* n = f->indexes.first; n; n = n->next) {
        auto* ix = reinterpret_cast<INDEXREC*>(n);
        if (ix->state != 7) continue;
        uint16_t r = FILECLOSEINDEX(ix);
        if (r) return r;
    }
    return 0;
}

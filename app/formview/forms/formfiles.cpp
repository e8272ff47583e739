// Form files: SAVE FORM and SAVE REPORT, the save of a form with the links
// between its files and the description of each file it uses.
#include <cstring>
#include <string>
#include <vector>

#include "records/records.h"
#include "formview/forms/designer.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/views.h"
#include "ports/evaluation.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/form.h"
#include "qx/msgnum.h"
#include "qx/util_string.h"

using namespace qx::host;

namespace qx::formview {

namespace {

// The links handed to the form library, one at a time.
struct FormJoins {
    std::vector<FILELINK> links;
    size_t next = 0;
};

void copy_name(char* out, const char* name) {
    std::strncpy(out, name ? name : "", 31);
    out[31] = 0;
}

FILELINK link_of(const FIELDREC* a, const FIELDREC* b, uint16_t block) {
    FILELINK l{};
    l.type = FT_LINK;
    copy_name(l.field1, a->name);
    copy_name(l.file1, a->file ? a->file->name : "");
    copy_name(l.field2, b->name);
    copy_name(l.file2, b->file ? b->file->name : "");
    l.block2 = block;
    return l;
}

// The form's own links as they are, then one per repeating detail node of
// the form's top level with a linked first file: the master field, the
// detail field and the block.
std::vector<FILELINK> link_set(FORMINSTANCE* fi) {
    std::vector<FILELINK> out;
    for (uint16_t i = 0; fi->link_table && i < fi->link_count; ++i) {
        const LINKENTRY& e = fi->link_table[i];
        if (e.field1 && e.field2) out.push_back(link_of(e.field1, e.field2, 0));
    }
    for (LISTNODE* n = fi->block_nodes ? fi->block_nodes->first : nullptr; n; n = n->next) {
        auto* bn = reinterpret_cast<BLOCKNODE*>(n);
        // A nested block keeps its links with the block itself.
        if (!bn->block || bn->parent || !bn->first_node || !bn->first_node->files.first) continue;
        auto* fe = reinterpret_cast<TREEFILEENTRY*>(bn->first_node->files.first);
        if (fe->previous_field && fe->link_field)
            out.push_back(link_of(fe->previous_field, fe->link_field, DBNUMBER(bn->block)));
    }
    return out;
}

uint16_t next_link(FILELINK* link, void* host) {
    auto* feed = static_cast<FormJoins*>(host);
    if (feed->next >= feed->links.size()) return 18;
    LISTNODE keep = link->link;
    *link = feed->links[feed->next++];
    link->link = keep;
    return 0;
}

// The statement's form slot: the current window's form, else the report form.
FORMINSTANCE* statement_form(bool report) {
    if (report) return REPORTFORM;
    WINDOWCONTEXT* w = records::current_window();
    return w ? static_cast<FORMINSTANCE*>(w->form) : nullptr;
}

}  // namespace

void save_form_statement(bool report) {
    FORMINSTANCE* fi = statement_form(report);
    if (!fi || !fi->form) raise_error(qx::msg::kInvalidFormFile);
    std::string name;
    if (!no_more_clauses()) {
        const uint16_t n = read_text_clause(255);
        name.assign(shared_text(), n);
        if (name.size() > 78) raise_error_text(name.c_str(), qx::msg::kNameTooLong);
        if (!no_more_clauses()) raise_error(msg::kInvalidStatementEnding);
    }
    if (name.empty()) {
        char own[80] = {};
        GETFORMNAME(fi->form, own, sizeof own);
        name = own;
    }
    if (name.empty()) raise_error(qx::msg::kNoFileNameGiven);
    if (uint16_t e = SAVEFORMTOFILE(fi, name.c_str())) raise_error_text(name.c_str(), e);
}

}  // namespace qx::formview

using namespace qx::formview;

extern "C" {

uint16_t SETFILECALLBACK(const char* name, char* buffer, uint16_t* flags, uint16_t size, void* host) {
    auto* w = static_cast<WINDOWCONTEXT*>(host);
    if (!w) w = qx::records::current_window();
    FILEOBJECT* found = nullptr;
    for (LISTNODE* n = w ? w->open_files.first : nullptr; n && !found; n = n->next) {
        auto* f = reinterpret_cast<FILEOBJECT*>(n);
        if (name && STRCOMPAREI(f->name, name) == 0) found = f;
    }
    if (!found) return qx::msg::kCantFindThisFile;
    const char* dir = found->directory ? found->directory : "";
    const size_t length = std::strlen(dir);
    if (length >= size) return qx::msg::kNameTooLong;
    std::memcpy(buffer, dir, length + 1);
    uint16_t out = ((found->share & 0x0F) == 0x0F) ? 1 : 2;
    if (!(found->share & SH_WRITE)) out |= 4;
    if (found->share & SH_DENYWRITE) out |= 8;
    if (found->share & SH_LOCAL) out |= 0x10;
    if (found->share & SH_DBASE)
        out |= 0x20;
    else if (found->share & SH_SQL)
        out |= 0x40;
    *flags = out;
    return 0;
}

uint16_t TESTFORFILES(const char*, const char*, uint16_t, void* host) {
    *static_cast<uint16_t*>(host) = 1;
    return 0;
}

uint16_t SAVEFORMTOFILE(FORMINSTANCE* fi, const char* name) {
    if (!fi || !fi->form || !fi->context) return qx::msg::kInvalidFormFile;
    char full[260] = {};
    if (uint16_t e = catch_errors(TRAP_CALLBACK, [&] { FORMFILENAME(name, full, 80); })) return e;
    uint16_t flags = 0;
    FORMFLAGS(fi->form, &flags, 1);
    FormJoins feed{link_set(fi), 0};
    uint16_t e = SETLINKS(fi->form, nullptr, next_link, &feed);
    if (e && e != 18) return e;
    WINDOWCONTEXT* w = fi->owner ? fi->owner : qx::records::current_window();
    if ((e = SETFORMFILES(fi->form, SETFILECALLBACK, w))) return e;
    bool designer = false;
    if ((e = designer_save(fi, full, flags, &designer))) return e;
    if ((e = SETFORMNAME(fi->form, full))) return e;
    set_window_titles();
    // The form file stays written when its program cannot be.
    if (designer) return designer_write_program(fi, full);
    return 0;
}

uint16_t SAVEFORMFILE(FORMINSTANCE* fi) {
    if (!fi || !fi->form) return qx::msg::kInvalidFormFile;
    char own[80] = {};
    GETFORMNAME(fi->form, own, sizeof own);
    if (!own[0]) return qx::msg::kNoFileNameGiven;
    return SAVEFORMTOFILE(fi, own);
}

}  // extern "C"

// The file and definition commands of the dispatcher: New File with the
// application of a file definition, Open File, Modify File and Indexes,
// Create Template, the default date and time formats, the printer and the
// outside services the menus reach.
#include "shell/filecmds.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "exchange/exchange.h"
#include "formview/formview.h"
#include "records/records.h"
#include "interp/interp.h"
#include "qx/appstate.h"
#include "qx/cmdnum.h"
#include "qx/fe_driver.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/fe_storage.h"
#include "qx/msgnum.h"
#include "qx/querydlg.h"
#include "qx/resources.h"
#include "qx/util_dos.h"
#include "qx/util_list.h"
#include "shell/commands.h"
#include "shell/context.h"
#include "shell/iconbars.h"
#include "shell/layout.h"
#include "shell/macrec.h"
#include "shell/menubars.h"
#include "shell/msgbox.h"
#include "shell/msgloop.h"
#include "shell/navigate.h"
#include "shell/prefs.h"
#include "shell/print.h"
#include "shell/textarea.h"
#include "shell/windows.h"

using namespace qxplat;

namespace {

// kNameRoom is the size of the zeroed name buffers; kNameMax, which is smaller, is the length
// given to AUTODIALOGBOX with them.
constexpr uint16_t kNameRoom = 4000;
constexpr uint16_t kNameMax = 3933;

// The next node is read before f runs, so f may take its own file out of the list, as CLOSEDBFILE
// does in APPLYFILEDEF. A null window visits nothing.
template <typename F>
void each_file(WINDOWCONTEXT* w, F&& f) {
    if (!w) return;
    for (LISTNODE* n = w->open_files.first; n;) {
        LISTNODE* next = n->next;
        f(reinterpret_cast<FILEOBJECT*>(n));
        n = next;
    }
}

// Same walk over the file's field list; file must not be null.
template <typename F>
void each_field(FILEOBJECT* file, F&& f) {
    for (LISTNODE* n = file->fields.first; n;) {
        LISTNODE* next = n->next;
        f(reinterpret_cast<FIELDREC*>(n));
        n = next;
    }
}

// A null file, or one shared through dBASE or SQL, does not count.
bool native(const FILEOBJECT* f) { return f && !(f->share & (SH_DBASE | SH_SQL)); }
bool def_changed(const FILEOBJECT* f) { return (f->host.open_flags & FHO_DEF_CHANGED) != 0; }

// Files without a session are left alone.
void clear_error_text(FILEOBJECT* f) {
    if (f->session) f->session->error_text[0] = 0;
}

// Zero is success; any other status is raised as a file error for f.
void check(FILEOBJECT* f, uint16_t e) {
    if (e) qx::records::raise_file_error(f, e);
}

// A file that is only defined: its fields sized, its indexes defined, its
// data file made.
void make_defined_file(FILEOBJECT* f) {
    uint8_t area[sizeof f->header.passwords];
    // When no new passwords are pending, the header keeps its passwords; the scratch copy is wiped
    // once it has been copied.
    if (qx::exchange::take_new_passwords(f, area)) {
        std::memcpy(f->header.passwords, area, sizeof area);
        explicit_bzero(area, sizeof area);
    }
    each_field(f, [&](FIELDREC* field) {
        // A field marked deleted is taken out of the definition and skips the rest of this step.
        if (field->attr & FA_DELETED) {
            clear_error_text(f);
            check(f, FILEREMOVEFIELD(field));
            return;
        }
        field->flags = uint8_t(field->flags & ~FF_REBUILD);
        FILEFIELDSIZE(field);
        // Only an indexed field that has no index yet gets one, through the file's DRV_DEFINEINDEX
        // driver entry; a file without that entry raises an access error.
        if ((field->attr & FA_INDEXED) && !field->index) {
            auto define = qx::fe::driver<DRV_DEFINEINDEX>(f);
            if (!define) RAISEERRORTEXT(f->name, qx::msg::kAccessToFileNotAllowed);
            INDEXREC* index = nullptr;
            clear_error_text(f);
            check(f, define(f, field->name, nullptr, field->name, nullptr, (field->attr & FA_UNIQUE) ? 1 : 0, 0, 1,
                            &index));
            field->attr |= FA_INDEXED;
        }
    });
    // The current index is cleared before the data file is made.
    f->current_index = nullptr;
    MAKENEWDATAFILE(f);
}

// An open file whose definition changed: the record laid out again, the
// passwords stored, the marked indexes dropped and built again.
void apply_open_file(FILEOBJECT* f) {
    // Needs full exclusive access. The order matters: records end and fields are unprepared before
    // sizes are computed again, and prepared and laid out after.
    CHECKFILEACCESS(f, NEED_FULL | NEED_EXCLUSIVE);
    RELEASEFILERECORDS(f, 1, 1);
    clear_error_text(f);
    check(f, FILEENDRECORDS(f));
    check(f, FILEUNPREPFIELDS(f));
    each_field(f, [](FIELDREC* field) {
        if (!(field->attr & FA_DELETED)) FILEFIELDSIZE(field);
    });
    check(f, FILEPREPFIELDS(f));
    check(f, FILELAYOUTREC(f));
    uint8_t area[sizeof f->header.passwords];
    if (qx::exchange::take_new_passwords(f, area)) {
        // The scratch area is wiped before the status is checked, so it is wiped even when the
        // call fails.
        const uint16_t e = FILESETPASSAREA(f, area);
        explicit_bzero(area, sizeof area);
        check(f, e);
    }
    bool built = false;
    each_field(f, [&](FIELDREC* field) {
        if (!(field->flags & FF_REBUILD)) return;
        field->flags = uint8_t(field->flags & ~FF_REBUILD);
        // The wanted bits are saved before they are cleared below. Example: a field with
        // FA_INDEXED | FA_UNIQUE and FF_REBUILD gets its old index erased, both bits cleared, a
        // new index made with IX_UNIQUE, and both bits set again.
        const uint16_t wanted = uint16_t(field->attr & (FA_INDEXED | FA_UNIQUE));
        if (field->index) {
            // The file's current index is cleared before its index goes, so the file never keeps
            // an erased one.
            if (f->current_index == field->index) f->current_index = nullptr;
            auto erase = qx::fe::driver<DRV_ERASEINDEX>(f);
            clear_error_text(f);
            check(f, erase ? erase(field->index) : FILEERASEINDEX(field->index));
        }
        field->attr = uint16_t(field->attr & ~(FA_INDEXED | FA_UNIQUE));
        // A field marked deleted only loses its index.
        if ((wanted & FA_INDEXED) && !(field->attr & FA_DELETED)) {
            MAKEFIELDINDEX(f, field, (wanted & FA_UNIQUE) ? IX_UNIQUE : 0);
            field->attr |= wanted;
            built = true;
        }
        f->host.open_flags |= FHO_DEF_CHANGED;
    });
    // Checked for a user break only when at least one index was built.
    if (built) CHECKUSERBREAK(2048);
    if (qx::records::field_selection_on(f)) SETFIELDSELECTION(f, 0);
    // The record is read again at the current index, which may now be null.
    READRECORD(f, f->current_index, nullptr, 0x10001);
}

// The definition read again from its file: what the dialog changed goes.
void discard_changes(FILEOBJECT* f) {
    // Passing null drops any pending new passwords.
    qx::exchange::take_new_passwords(f, nullptr);
    auto reload = qx::fe::driver<DRV_RELOADDEF>(f);
    RELEASEFILERECORDS(f, 1, 1);
    clear_error_text(f);
    const uint16_t e = reload ? reload(f) : FILERELOADDEF(f);
    // Both change flags are cleared before the status is checked, so they are cleared even when
    // the reload fails.
    f->host.open_flags = uint16_t(f->host.open_flags & ~(uint16_t(FHO_DEF_CHANGED) | uint16_t(FHO_PASS_CHANGED)));
    check(f, e);
    READRECORD(f, f->current_index, nullptr, 0x10001);
}

void raise_name(const char* name, uint16_t e) { RAISEERRORTEXT(name, e); }

// The window of a command's new window: it goes again when the command fails.
struct NewWindow {
    HWND made = nullptr;
    void destroy() {
        if (made && IsWindow(made)) SendMessage(HWNDMDICLIENT, WM_MDIDESTROY, WPARAM(made), 0);
        made = nullptr;
    }
};

// The node of the current file offered as a template, taken out again at
// the end of the command.
struct OwnTemplate {
    TEMPLATEENTRY* node = nullptr;
    // The node leaves TEMPLATELIST when the owning scope ends.
    ~OwnTemplate() {
        if (node) LISTDELETE(&TEMPLATELIST, &node->link);
    }
};

// The list is set up on first use, when node_size is still zero. Null is returned when setting it
// up or adding a node fails. The precisions cut the description to 30 characters and the path to
// 79.
TEMPLATEENTRY* add_template_node(const char* description, const char* path) {
    if (!TEMPLATELIST.node_size && LISTINIT(&TEMPLATELIST, sizeof(TEMPLATEENTRY), LIST_ZEROFILL, MAINHEAP))
        return nullptr;
    LISTNODE* node = nullptr;
    if (LISTADDNODE(&TEMPLATELIST, nullptr, TEMPLATELIST.last, &node) || !node) return nullptr;
    auto* e = reinterpret_cast<TEMPLATEENTRY*>(node);
    std::snprintf(e->description, sizeof e->description, "%.30s", description);
    std::snprintf(e->path, sizeof e->path, "%.79s", path);
    return e;
}

// Offers to save the changed records of the window's files first.
void save_prompts() {
    WINDOWCONTEXT* w = CURWINDOW;
    if (!w) return;
    if (w->view & WCV_FORM) {
        ASKSAVECHANGES(1);
        return;
    }
    FILEOBJECT* first = w->current_file;
    each_file(w, [&](FILEOBJECT* f) {
        if (f->state != FS_READY) return;
        SETCURFILE(f);
        ASKSAVECHANGES(17);
    });
    if (first) SETCURFILE(first);
}

// Compared without case. Example: "sales.qxf" gives 1; "a.qx" gives 0.
uint16_t ends_with_qxf(const std::string& name) {
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".QXF") == 0;
}

// A template is offered when the current file is native and ready, since it is then added to the
// list as its own template, or when the list already has entries. A window choice is offered only
// in MDI mode with new_window set.
void new_file_flow(uint16_t new_window) {
    HELPCONTEXT = 100;
    OPENMODE = 0;
    std::vector<char> name(kNameRoom, 0);
    WINDOWCONTEXT* w = CURWINDOW;
    FILEOBJECT* current = w ? w->current_file : nullptr;
    uint32_t flags = 5;
    OwnTemplate own;
    if (current && native(current) && current->state == FS_READY) {
        own.node = add_template_node(current->name, GETFILEPARTNAME(current, 1));
        if (!own.node) RAISEERROR(qx::msg::kInsufficientMemory);
        flags |= ADF_TEMPLATE;
    } else if (TEMPLATELIST.first) {
        flags |= ADF_TEMPLATE;
    }
    const bool offer_window = MDIMODE && new_window;
    if (offer_window) {
        flags |= ADF_NEWWINDOW;
        if (w == FRAMECONTEXT) flags |= 0x40000;
    }
    TEMPLATECHOICE = 0;
    // Any answer but 1 ends the command; own then takes its node back out of the list.
    if (AUTODIALOGBOX(20080, 0, name.data(), kNameMax, ".QXF", flags | 0x800000, 0x2001) != 1) return;
    std::string chosen = name.data();
    if (w) qx::editors::release_image_display(w);
    {
        char parsed[104];
        uint8_t passwords[33];
        uint16_t kind = 0;
        // A name that is already open is refused with that file's name; the parsed passwords are
        // wiped either way.
        FILEOBJECT* open = PARSEFILESPEC(chosen.c_str(), parsed, passwords, 1, &kind);
        explicit_bzero(passwords, sizeof passwords);
        if (open) raise_name(open->name, 43);
    }
    const bool from_template = (flags & ADF_TEMPLATE) && TEMPLATECHOICE;
    if (from_template) {
        // Example: "SALES;secret" is checked as "SALES.QXF"; DOSTESTFILE returning 0 is treated as
        // the file already being there.
        std::string plain = chosen.substr(0, chosen.find(';'));
        if (!ends_with_qxf(plain)) plain += ".QXF";
        if (DOSTESTFILE(plain.c_str()) == 0) raise_name(plain.c_str(), 43);
    }
    NewWindow made;
    // With the choice offered, the user's answer decides; without it, a window is made when there
    // is none, it has no handle, or it is the frame context.
    const bool make_window =
        MDIMODE && ((offer_window && NEWWINDOWCHOICE) || (!offer_window && (!w || !w->window || w == FRAMECONTEXT)));
    if (make_window) {
        NORECORDWINDOWS = 1;
        const uint16_t e = CREATEDATAWINDOW(&made.made, 0, 1);
        NORECORDWINDOWS = 0;
        if (e) RAISEERROR(e);
    }
    // The work runs under catch_errors so that a window made above can be destroyed before the
    // error is raised again.
    const uint16_t e = qx::interp::catch_errors(TRAP_CALLBACK, [&] {
        if (from_template) {
            // When the chosen template is the current file's own node, its definition is copied
            // directly; any other template is opened, reorganised into the new name and closed if
            // it was newly opened and is still listed, and only then is a reorganise error raised.
            const bool own_chosen = own.node && std::strcmp(TEMPLATEFILE, own.node->path) == 0;
            if (own_chosen) {
                COPYFILEDEF(current, chosen.c_str());
            } else {
                OPENMODE = 37;
                FILEOBJECT* before = CURWINDOW ? CURWINDOW->current_file : nullptr;
                OPENDBFILE(TEMPLATEFILE, 37, 0);
                FILEOBJECT* opened = CURWINDOW ? CURWINDOW->current_file : nullptr;
                OPENMODE = 0;
                const uint16_t r = qx::interp::catch_errors(TRAP_CALLBACK, [&] {
                    REORGFILE(opened, chosen.c_str(), REORG_STRUCTURE);
                });
                if (opened && opened != before) {
                    for (LISTNODE* n = CURWINDOW->open_files.first; n; n = n->next)
                        if (reinterpret_cast<FILEOBJECT*>(n) == opened) {
                            CLOSEDBFILE(opened, 0, 1);
                            break;
                        }
                }
                if (r) RAISEERROR(r);
            }
            OPENDBFILE(chosen.c_str(), 8, 0);
            if (FILEOBJECT* f = CURWINDOW ? CURWINDOW->current_file : nullptr) ADDMRUFILE(GETFILEPARTNAME(f, 0), 8, 0);
            REDISPLAYCURRENT();
            return;
        }
        save_prompts();
        // The name goes to NEWFILEFROMARG as read text with a leading quote; the copy is wiped
        // once it has been read.
        std::string quoted = "\"" + chosen;
        std::vector<char> text(quoted.begin(), quoted.end());
        text.push_back(0);
        FILEOBJECT* made_file = nullptr;
        uint16_t r;
        {
            qx::host::ReadingText reading(text.data());
            r = qx::interp::catch_errors(TRAP_CALLBACK, [&] { made_file = NEWFILEFROMARG(); });
        }
        explicit_bzero(text.data(), text.size());
        if (r) RAISEERROR(r);
        (void)made_file;
        HELPCONTEXT = 101;
        // Tells APPLYFILEDEF whether this command made a window, so a cancelled definition removes
        // it.
        APPLYFILEDEF(flags, made.made ? 1 : 0, qx::cmd::kFileNewFile);
    });
    // The chosen name is wiped before any error is raised again.
    explicit_bzero(chosen.data(), chosen.size());
    if (e) {
        made.destroy();
        RAISEERROR(e);
    }
}

// Exclusive write access is checked once, at the first marked field. Each field runs under its own
// catch: on failure its wanted bits and FF_REBUILD are restored and an error box is shown, and the
// loop goes on. The definition is saved and the share mode restored only when some field was
// handled.
void ask_index_changes(FILEOBJECT* file) {
    bool first = true;
    bool any = false;
    each_field(file, [&](FIELDREC* field) {
        if (!(field->flags & FF_REBUILD)) return;
        if (first) {
            CHECKFILEACCESS(file, NEED_WRITE | NEED_FULL | NEED_EXCLUSIVE);
            first = false;
        }
        any = true;
        clear_error_text(file);
        CHECKUSERBREAK(256);
        field->flags = uint8_t(field->flags & ~FF_REBUILD);
        const uint16_t wanted = uint16_t(field->attr & (FA_INDEXED | FA_UNIQUE));
        const uint16_t e = qx::interp::catch_errors(TRAP_CALLBACK, [&] {
            if (field->index) {
                if (file->current_index == field->index) file->current_index = nullptr;
                auto erase = qx::fe::driver<DRV_ERASEINDEX>(file);
                check(file, erase ? erase(field->index) : FILEERASEINDEX(field->index));
            }
            field->attr = uint16_t(field->attr & ~(FA_INDEXED | FA_UNIQUE));
            if (wanted & FA_INDEXED) {
                MAKEFIELDINDEX(file, field, (wanted & FA_UNIQUE) ? IX_UNIQUE : 0);
                field->attr |= wanted;
            }
        });
        if (e) {
            field->attr |= wanted;
            field->flags |= FF_REBUILD;
            ERRORBOX(file->session ? file->session->error_text : nullptr, e);
        }
    });
    if (any) {
        if (uint16_t e = qx::interp::catch_errors(TRAP_CALLBACK, [&] { SAVEFILEDEF(file, 1); })) ERRORBOX(nullptr, e);
        qx::interp::catch_errors(TRAP_CALLBACK, [&] { RESTORESHAREMODE(file); });
    }
}

// A file among those a data-tree node or its child blocks hold.
bool tree_holds(LISTHEAD* nodes, FILEOBJECT* file) {
    for (LISTNODE* n = nodes ? nodes->first : nullptr; n; n = n->next) {
        auto* node = reinterpret_cast<DATATREENODE*>(n);
        for (LISTNODE* e = node->files.first; e; e = e->next)
            if (reinterpret_cast<TREEFILEENTRY*>(e)->file == file) return true;
        for (LISTNODE* g = node->children.first; g; g = g->next) {
            auto* group = reinterpret_cast<CHILDGROUP*>(g);
            for (LISTNODE* r = group->nodes.first; r; r = r->next) {
                DATATREENODE* child = reinterpret_cast<TREENODEREF*>(r)->node;
                if (!child) continue;
                for (LISTNODE* e = child->files.first; e; e = e->next)
                    if (reinterpret_cast<TREEFILEENTRY*>(e)->file == file) return true;
            }
        }
    }
    return false;
}

// A form shows records of the file.
bool form_binds(const FORMINSTANCE* instance, FILEOBJECT* file) {
    return instance && (instance->main_file == file || tree_holds(instance->data_tree, file));
}

// Raises kNoFileSelected when there is no window or it has no current file.
FILEOBJECT* need_file() {
    WINDOWCONTEXT* w = CURWINDOW;
    if (!w || !w->current_file) RAISEERROR(qx::msg::kNoFileSelected);
    return w->current_file;
}

}  // namespace

extern "C" {

// The window is read again after FILEDEFDIALOG, and only that value is used. A nonzero answer
// builds files that are not yet ready and applies changed definitions to open ones; answer 1 also
// saves those definitions. Zero closes the new files and reloads changed definitions from disk.
uint16_t APPLYFILEDEF(uint32_t, uint16_t new_window, uint16_t command) {
    WINDOWCONTEXT* w = CURWINDOW;
    CLEARCURRENTTEXTAREA();
    const uint16_t answer = FILEDEFDIALOG();
    w = CURWINDOW;
    if (answer) {
        FILEOBJECT* made = nullptr;
        each_file(w, [&](FILEOBJECT* f) {
            if (f->state != FS_READY) {
                make_defined_file(f);
                made = f;
            } else if (def_changed(f) || (f->host.open_flags & FHO_PASS_CHANGED)) {
                apply_open_file(f);
            }
        });
        if (answer == 1)
            each_file(w, [&](FILEOBJECT* f) {
                if (f->state == FS_READY && def_changed(f)) SAVEFILEDEF(f, 0);
            });
        NOTIFYWINDOWCHANGE(w, WCHG_STATE);
        if (FILEOBJECT* f = w ? w->current_file : nullptr) {
            clear_error_text(f);
            FILENEWREC(f, 5);
        }
        // made is the last file visited that was not ready.
        if (command == qx::cmd::kFileNewFile && made) ADDMRUFILE(GETFILEPARTNAME(made, 0), 8, 0);
        LOADCURRENTRECORD(16);
    } else {
        each_file(w, [&](FILEOBJECT* f) {
            if (f->state != FS_READY) {
                qx::exchange::take_new_passwords(f, nullptr);
                CLOSEDBFILE(f, 0, 0);
            } else if (def_changed(f) || (f->host.open_flags & FHO_PASS_CHANGED)) {
                discard_changes(f);
            }
        });
        NOTIFYWINDOWCHANGE(w, WCHG_STATE);
        // In a cancelled command that made its own window, the window goes, and w becomes null so
        // nothing is redisplayed.
        if (new_window && w && w->window && w != FRAMECONTEXT) {
            SendMessage(HWNDMDICLIENT, WM_MDIDESTROY, WPARAM(w->window), 0);
            NEWWINDOWCHOICE = 0;
            w = nullptr;
        }
    }
    if (w && CURWINDOW == w && w->current_file) REDISPLAYCURRENT();
    return answer;
}

void NEWFILECMD(uint16_t new_window) {
    qx::host::KeepingPlace keep;
    new_file_flow(new_window);
}

// Errors are caught, reported and returned; 0 means success.
uint16_t CREATENEWFILEEX(uint16_t new_window) {
    const uint16_t e = qx::interp::catch_errors(TRAP_CALLBACK, [&] { NEWFILECMD(new_window); });
    if (e) REPORTERROR(4, e);
    return e;
}

void CREATETEMPLATECMD(void) {
    FILEOBJECT* file = need_file();
    OPENMODE = 0;
    std::vector<char> name(kNameRoom, 0);
    char here[80] = {};
    PATHCURDIR(here);
    // Moves into TEMPLATEDIR only when it is set and the change succeeds; Back returns to the
    // starting directory on every return after this point.
    const bool moved = TEMPLATEDIR[0] && PATHCHANGEDIR(TEMPLATEDIR) == 0;
    struct Back {
        bool moved;
        const char* dir;
        ~Back() {
            if (moved) PATHCHANGEDIR(dir);
        }
    } back{moved, here};
    HELPCONTEXT = 663;
    if (AUTODIALOGBOX(20091, 0, name.data(), kNameMax, ".QXF", 0x100005, 0x2001) != 1) return;
    std::string chosen = name.data();
    if (CURWINDOW) qx::editors::release_image_display(CURWINDOW);
    char parsed[104];
    uint8_t passwords[33];
    uint16_t kind = 0;
    FILEOBJECT* open = PARSEFILESPEC(chosen.c_str(), parsed, passwords, 1, &kind);
    explicit_bzero(passwords, sizeof passwords);
    if (open) RAISEERRORTEXT(open->name, qx::msg::kAFileWithThisNameAlreadyExists);
    std::string plain = chosen.substr(0, chosen.find(';'));
    if (!ends_with_qxf(plain)) plain += ".QXF";
    if (DOSTESTFILE(plain.c_str()) == 0)
        RAISEERRORTEXT(plain.c_str(), qx::msg::kAFileWithThisNameAlreadyExists);
    COPYFILEDEF(file, chosen.c_str());
    char dir[80] = {};
    PATHCURDIR(dir);
    // The base name follows the last backslash, slash or colon. Example: with the current
    // directory "C:\QX\TPL" and plain "d:\work\sales.QXF", path becomes "C:\QX\TPL\SALES.QXF" and
    // base stays "sales.QXF".
    std::string base = plain.substr(plain.find_last_of("\\/:") == std::string::npos ? 0 : plain.find_last_of("\\/:") + 1);
    std::string path = dir;
    if (!path.empty() && path.back() != '\\') path += '\\';
    path += base;
    for (char& c : path) c = char(std::toupper(uint8_t(c)));
    ADDTEMPLATE(path.c_str(), base.c_str());
    MACTEXT(path.c_str(), 0);
    MACTEXT(file->name, 1);
    MACTEXT(base.c_str(), 2);
    MACSTAT(256);
}

}  // extern "C"

namespace qx::shell::filecmds {

void new_file() { NEWFILECMD(1); }

void open_file() { OPENFILEFLOW(1, 1, ".QXF"); }

void open_dbase_file() { OPENFILEFLOW(1, 1, ".DBF"); }

void modify_file() {
    // Does nothing while a macro is being recorded.
    if (MACRECORDING(nullptr)) return;
    FILEOBJECT* file = need_file();
    CHECKFILEACCESS(file, NEED_FULL);
    WINDOWCONTEXT* w = CURWINDOW;
    if (w->view & WCV_FORM) {
        ASKSAVECHANGES(1);
    } else {
        save_prompts();
    }
    // Ready files lose their filter, and forms or reports that show any of the window's files are
    // closed, before records are released and the dialog runs.
    each_file(w, [](FILEOBJECT* f) {
        if (f->state == FS_READY && !qx::interp::file_filter(f).empty()) SETGROUPCONDITION(f, "", 0);
    });
    qx::editors::release_image_display(w);
    UPDATEFILTERBUTTON();
    bool form = false, report = false;
    each_file(w, [&](FILEOBJECT* f) {
        form = form || form_binds(static_cast<FORMINSTANCE*>(w->form), f);
        report = report || form_binds(REPORTFORM, f);
    });
    if (form) qx::formview::close_form(w, 0);
    if (report) qx::formview::close_report_form(w, 0);
    each_file(w, [](FILEOBJECT* f) {
        if (f->state == FS_READY) RELEASEFILERECORDS(f, 1, 1);
    });
    HELPCONTEXT = 101;
    APPLYFILEDEF(0, 0, cmd::kFileModifyFile);
}

void modify_index() {
    FILEOBJECT* file = need_file();
    // Nothing changes unless the index dialog is accepted.
    if (!INDEXDEFDIALOG(file)) return;
    ask_index_changes(file);
    NOTIFYWINDOWCHANGE(CURWINDOW, (file->share & SH_DBASE) ? WCHG_FILE : WCHG_WINDOW);
    clear_error_text(file);
    if (uint16_t e = FILENEWREC(file, 5)) qx::records::raise_file_error(file, e);
    LOADCURRENTRECORD(16);
    REDISPLAYCURRENT();
}

void create_template() {
    if (CURWINDOW && CURWINDOW->current_file) CREATETEMPLATECMD();
}

// Field Selection: off when it is on, otherwise the dialog.
void field_selection() {
    FILEOBJECT* file = need_file();
    if (qx::records::field_selection_on(file)) {
        SETFIELDSELECTION(file, 0);
        MACSTAT(43);
    } else {
        if (FIELDSELECTDLG() == 1) MACRECFIELDSELECTION(file, nullptr);
    }
    qx::formview::show_current_record(CURWINDOW, 1);
}

// DF_TIME is cleared so the dialog edits the date; only the separators, month and year are copied
// back, and the other settings are kept.
void set_date() {
    HELPCONTEXT = 169;
    DATEFORMAT format = PREFS.date_format;
    format.tflags = uint8_t(format.tflags & ~DF_TIME);
    qx::exchange::set_dialog_help(169);
    const uint16_t ok = DATEFORMATDLG(&format);
    HELPCONTEXT = 0;
    if (ok != 1) return;
    PREFS.date_format.sep1 = format.sep1;
    PREFS.date_format.sep2 = format.sep2;
    PREFS.date_format.month = format.month;
    PREFS.date_format.year = format.year;
    WRITESETTING(PK_DATE);
    char picture[64] = {};
    DATEFORMATPICTURE(&format, picture);
    MACRECSETTINGTEXT(26451, picture, 0);
}

void set_time() {
    HELPCONTEXT = 170;
    DATEFORMAT format = PREFS.date_format;
    format.tflags = uint8_t(format.tflags | DF_TIME);
    qx::exchange::set_dialog_help(170);
    const uint16_t ok = TIMEFORMATDLG(&format);
    HELPCONTEXT = 0;
    // Only the time separator, time flags without DF_TIME and month are copied; the last line
    // clears DF_TIME in the settings whatever the answer.
    if (ok == 1) {
        PREFS.date_format.tsep = format.tsep;
        PREFS.date_format.tflags = uint8_t(format.tflags & ~DF_TIME);
        PREFS.date_format.month = format.month;
        WRITESETTING(PK_TIME);
        char picture[64] = {};
        DATEFORMATPICTURE(&format, picture);
        MACRECSETTINGTEXT(26533, picture, 0);
    }
    PREFS.date_format.tflags = uint8_t(PREFS.date_format.tflags & ~DF_TIME);
}

void printer_setup() {
    MACSETTINGS kept;
    // The settings are saved before the dialog, so the macro records them as they were before it.
    MACSAVESETTINGS(&kept);
    if ((PRINTERSETUPDIALOG() & 0xFFFF) != 1) return;
    MACRECPRINTERSETUP();
    MACRECSETTINGS(&kept);
}

void import_file() {
    const int16_t format = IMPORTEXPORTDIALOG(0);
    // -1 means the dialog was cancelled; SQL imports and exports are not recorded as macros.
    if (format == -1) return;
    WINDOWCONTEXT* w = CURWINDOW;
    IMPORTINTOFILE(w ? w->current_file : nullptr, nullptr, uint16_t(format));
    if (format != qx::exchange::ie::kSqlId) MACRECIMPORTEXPORT();
    if (w && w->current_file) SELECTBYCODEERR(1);
}

void export_file() {
    FILEOBJECT* file = need_file();
    const int16_t format = IMPORTEXPORTDIALOG(1);
    if (format == -1) return;
    HELPCONTEXT = 154;
    if (ASKCONDITION(file, 20403) != 1) return;
    EXPORTFROMFILE(file, nullptr, uint16_t(format));
    if (format != qx::exchange::ie::kSqlId) MACRECIMPORTEXPORT();
}

void sql_connections() { qx::exchange::sql::run_sources_dialog(); }

// Remove Record with its linked detail records, for a master file of the
// window's form.
void remove_cascade() {
    FILEOBJECT* file = need_file();
    CHECKFILEACCESS(file, NEED_FULL);
    // Does nothing unless the file belongs to the window's form; a nonpositive count from
    // FILEINFOFROMDISK only redisplays the record.
    if (!FORMHASFILE(file)) return;
    WINDOWCONTEXT* w = CURWINDOW;
    if (FILEINFOFROMDISK(16, file) <= 0) {
        qx::formview::show_current_record(w, 1);
        return;
    }
    if (MESSAGEBOX(20025, 0, 36) != 1) return;
    clear_error_text(file);
    if (uint16_t e = DELETEFORMRECORD(file, 1, 1)) qx::records::raise_file_error(file, e);
    MACSTAT(219);
    // After the delete, a record is loaded with 4 first, then with 2; when neither loads, the
    // record is shown again and end of file is raised.
    if (!LOADCURRENTRECORD(4) && !LOADCURRENTRECORD(2)) {
        qx::formview::show_current_record(w, 1);
        RAISEERROR(qx::msg::kEndOfFile);
    }
    qx::formview::show_current_record(w, 1);
}

// A data window for a command that shows its output in one.
void ensure_data_window() {
    WINDOWCONTEXT* w = CURWINDOW;
    // A window is made only in MDI mode when there is none, or it has no handle, or it is the
    // frame context; the new handle is not kept.
    if (!MDIMODE || (w && w->window && w != FRAMECONTEXT)) return;
    HWND made = nullptr;
    NORECORDWINDOWS = 1;
    const uint16_t e = CREATEDATAWINDOW(&made, 0, 1);
    NORECORDWINDOWS = 0;
    if (e) RAISEERROR(e);
}

void quick_report() {
    ASKSAVECHANGES(1);
    MACSAVEQUERYOPTIONS();
    MAKEQUERYBUFFER();
    ensure_data_window();
    WINDOWCONTEXT* w = CURWINDOW;
    QUERYRECORD* query = qx::exchange::g_buffers.query_buffer;
    const int16_t answer = QUERYREQ(qx::shell::box_owner(), &qx::exchange::g_buffers.queries, query,
                                    w ? w->current_file : nullptr, nullptr, QRQ_DESTINATION);
    if (answer != 1) {
        if (w && w->current_file && !(w->view & WCV_FORM)) REDISPLAYCURRENT();
        return;
    }
    NOTIFYWINDOWCHANGE(CURWINDOW, WCHG_WINDOW);
    // Read text holding only a quote, the same leading-quote form NEWFILEFROMARG is given.
    static char empty[2] = {'"', 0};
    qx::host::ReadingText reading(empty);
    OPENQUERYOUTPUT(query, query->report_options, nullptr, 1, nullptr);
    MACRECQUERY(query, query->report_options, "");
}

void update_data() {
    MAKEUPDATEBUFFER();
    ensure_data_window();
    WINDOWCONTEXT* w = CURWINDOW;
    QUERYRECORD* update = qx::exchange::g_buffers.update_buffer;
    if (UPDATEREQ(qx::shell::box_owner(), update, w ? w->current_file : nullptr, 0) != 1) return;
    const uint32_t changed = RUNUPDATEQUERY(update);
    MACRECUPDATE(update->text[QT_COLUMNS], update->text[QT_CONDITION]);
    if (CURWINDOW && CURWINDOW->current_file) REDISPLAYCURRENT();
    // Files are advised only when the update changed something.
    if (changed) QOPTADVISEFILES();
}

void mail_merge() {
    FILEOBJECT* file = need_file();
    HELPCONTEXT = 156;
    if (ASKCONDITION(file, 20406) != 1) return;
    // The condition is taken after ASKCONDITION, so the macro records the one just chosen.
    const std::string condition = qx::interp::file_filter(file);
    // With fewer than two lines in the text buffer, a .QXT file is chosen and loaded first; the
    // leading quote makes it read text.
    if (qx::editors::text_buffer_lines() < 2) {
        HELPCONTEXT = 195;
        std::vector<char> name(80, 0);
        name[0] = '"';
        if (AUTODIALOGBOX(20105, 0, name.data() + 1, 8, ".QXT", 5, 0x1001) != 1) return;
        {
            qx::host::ReadingText reading(name.data());
            TXLOADFILE(0);
        }
        MACTEXT(name.data() + 1, 0);
        MACSTAT(154);
    }
    // Answers 1 and 2 pick the output mode; any other answer ends the command unrecorded.
    const uint16_t answer = MESSAGEBOX(20016, 0, 35);
    if (answer == 1) OUTPUTALLRECORDS(file, 3074);
    else if (answer == 2) OUTPUTALLRECORDS(file, 0);
    else return;
    MACTEXT(file->name, 0);
    MACTEXT(qx::editors::text_buffer()->file.path, 1);
    MACTEXT(condition.c_str(), 2);
    MACSTAT(answer == 1 ? 152 : 153);
}

void send_mail() {
    // Needs the mail library, its availability flag and entry 1; a return of 0 is recorded as a
    // macro step.
    if (!MAILLIBRARY || !MAILAVAILABLE || !MAILLIBRARY->entries[1]) return;
    using SendProc = uint16_t (*)(uint32_t, uint32_t, uint32_t, uint32_t, HWND);
    if (reinterpret_cast<SendProc>(MAILLIBRARY->entries[1])(0, 0, 0, 0, HWNDFRAME) == 0) MACSTAT(242);
}

void communications() {
    if (RUNDIALOG(16027, COMCALL, 0) != 1) return;
    COMTRANSFERFILE(nullptr);
}

void load_program() {
    PRGOPENDIALOG(0);
    // The editor opens when idle only if an editor window exists after the dialog.
    if (qx::editors::editor_window()) open_editor_when_idle(false);
}

void edit_dialog() { qx::interp::start_program("QXDLG30.EXE", "", 0, 2); }

}  // namespace qx::shell::filecmds

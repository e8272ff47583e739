// External data of forms: a text box on an external field shows the text of
// the file the field names in place of the name, for the current page,
// until the page's external data is cleared again; a picture file is read
// to the object's size and drawn in its place; an embedded object of the
// field's objects store is drawn there by the owner-draw callback.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "records/records.h"
#include "formview/forms/forms.h"
#include "formview/forms/rows.h"
#include "formview/reports/reports.h"
#include "formview/views.h"
#include "formview/formviewport.h"
#include "ports/evaluation.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/errortext.h"
#include "qx/image.h"
#include "qx/msgnum.h"
#include "qx/util_dos.h"

using namespace qx::host;

namespace qx::formview {

namespace {

// The most text a text box takes from its file.
constexpr uint32_t kMostExternalText = 32000;
// Selection-bar button of external data.
constexpr uint16_t kExternalButton = 12;

// External states.
enum : uint16_t { EXT_NONE = 0, EXT_TEXT = 1, EXT_PICTURE = 2, EXT_OBJECT = 3 };

// Both this record and the picture record are set only by SETUPEXTRECORDS, and only for field
// bindings whose field has FA_EXTERNAL; for any other binding they stay null, so every reader
// below returns early.
EXTERNALTEXT* record_of(BINDINGNODE* node) { return node ? static_cast<EXTERNALTEXT*>(node->external_data) : nullptr; }
EXTERNALPICTURE* picture_of(BINDINGNODE* node) {
    return node ? static_cast<EXTERNALPICTURE*>(node->external_state) : nullptr;
}

// Whether the object shows its field's external data.
bool shows_external(BINDINGNODE* node, uint16_t type, uint16_t data_flags) {
    // The object must be a text box with data flag bit 0x0008 clear, and must have an external
    // record. Its binding must also be a field binding whose field is marked FA_EXTERNAL.
    if (!node || !record_of(node) || type != FT_TEXTBOX || (data_flags & 0x0008)) return false;
    const DATABINDING& b = node->binding;
    return (b.flags & DBF_KIND) == DBK_FIELD && b.target.field.field && (b.target.field.field->attr & FA_EXTERNAL);
}

// Returns the binding to the empty state: it frees the held text, the picture's image and the
// embedded object. It then marks the value changed so the object's shown value is taken again.
void free_text(FORMINSTANCE*, BINDINGNODE* node) {
    EXTERNALTEXT* r = record_of(node);
    if (!r) return;
    if (r->text) SUBHEAPFREE(r->text);
    r->text = nullptr;
    r->length = 0;
    r->state = EXT_NONE;
    if (EXTERNALPICTURE* p = picture_of(node)) {
        qx::formview::g_above.free_image(&p->image);
        // The pointer is cleared before the release, so the picture record never keeps an object
        // that has been released.
        if (void* object = p->object) {
            p->object = nullptr;
            qx::formview::g_above.release_object(object, 0);
        }
    }
    node->binding.flags |= DBF_VALUECHANGED;
}

// State shared by the read_one calls of one PROCESSDATA walk. READFORMEXT uses the collected
// embedded objects after the walk to check their links.
struct ReadWalk {
    FORMINSTANCE* fi;
    uint16_t loaded;
    std::vector<void*> objects;  // embedded objects shown
};

// The extension of a name, upper case, with its point ("" when none).
std::string extension_of(const std::string& name) {
    // A point before the last separator belongs to a folder, not the name. For example,
    // "C:\A.B\FILE" gives "" and "pic.bmp" gives ".BMP".
    const size_t point = name.find_last_of('.');
    const size_t slash = name.find_last_of("\\/:");
    if (point == std::string::npos || (slash != std::string::npos && point < slash)) return "";
    std::string e = name.substr(point);
    for (char& c : e) c = char(std::toupper(static_cast<unsigned char>(c)));
    return e;
}

// The pixel size of a data object, one pixel larger each way.
qxplat::RECT pixel_rect(FORMINSTANCE* fi, DATAOBJECT* object) {
    // Object units are scaled by pixels per inch over 1000 and rounded. For example, a width of
    // 2000 at 96 ppx gives (192000+500)/1000 = 192, so the right edge is 193. A failed lookup or
    // an empty size gives an all-zero rect.
    FORMRECT r{};
    if (!fi || !fi->context || GETOBJECTRECT(fi->context, object, &r)) return {0, 0, 0, 0};
    uint16_t ppx = 96, ppy = 96;
    qx::formview::g_above.display_resolution(&ppx, &ppy);
    const int w = int((int64_t(r.right - r.left) * ppx + 500) / 1000);
    const int h = int((int64_t(r.bottom - r.top) * ppy + 500) / 1000);
    if (w <= 0 || h <= 0) return {0, 0, 0, 0};
    return {0, 0, w + 1, h + 1};
}

// PROCESSDATA callback. Host points at the node pointer, and the held value with trailing spaces
// trimmed is the file name. It always returns 0, so one object's failure never stops the walk.
uint16_t read_one(DATAOBJECT* object, void* host, uint16_t type, uint16_t data_flags, void* data) {
    auto* walk = static_cast<ReadWalk*>(data);
    BINDINGNODE* node = host ? *static_cast<BINDINGNODE**>(host) : nullptr;
    if (!shows_external(node, type, data_flags)) return 0;
    std::string name = node->value_held && node->value_text ? std::string(node->value_text, node->value_length) : "";
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) return 0;
    // A load error of one object is shown with its name; the others go on.
    FIELDREC* field = node->binding.target.field.field;
    const qxplat::RECT rect = pixel_rect(walk->fi, object);
    uint16_t e = 0;
    // An error raised inside the loader is trapped here, and a trapped code replaces the loader's
    // own return.
    const uint16_t caught = catch_errors(TRAP_CALLBACK, [&] {
        e = qx::formview::g_above.load_picture(field ? field->file : nullptr, name.c_str(), node, &rect, false);
    });
    if (caught) e = caught;
    if (e) {
        free_text(walk->fi, node);
        // For an invalid statement the box shows the current error text; for any other error it
        // shows the file name.
        show_error_box(e == qx::msg::kInvalidStatement ? QXGETERRORTEXT() : name.c_str(), e);
        return 0;
    }
    // Only embedded objects are collected; texts and pictures only count as loaded.
    if (void* shown = external_object(node)) walk->objects.push_back(shown);
    ++walk->loaded;
    return 0;
}

// Walk callback that frees each node still holding external data; data is the form instance.
uint16_t clear_one(DATAOBJECT*, void* host, uint16_t, uint16_t, void* data) {
    BINDINGNODE* node = host ? *static_cast<BINDINGNODE**>(host) : nullptr;
    EXTERNALTEXT* r = record_of(node);
    if (r && r->state != EXT_NONE) free_text(static_cast<FORMINSTANCE*>(data), node);
    return 0;
}

// The owning window counts only while the instance is shown in it.
WINDOWCONTEXT* shown_in(FORMINSTANCE* fi) { return fi && fi->shown_in_window ? fi->owner : nullptr; }

// The file whose load failed during a report page's walk.
std::string g_report_status;

}  // namespace

// Gives the image handle and style only in the picture state; the node keeps ownership of the
// image.
bool external_picture(BINDINGNODE* node, uint16_t* image, int16_t* style) {
    const EXTERNALTEXT* r = record_of(node);
    const EXTERNALPICTURE* p = picture_of(node);
    if (!r || !p || r->state != EXT_PICTURE) return false;
    *image = p->image;
    *style = p->style;
    return true;
}

void* external_object(BINDINGNODE* node) {
    const EXTERNALTEXT* r = record_of(node);
    const EXTERNALPICTURE* p = picture_of(node);
    return r && p && r->state == EXT_OBJECT ? p->object : nullptr;
}

// Marks, through CHANGEDATOBJCALLBACK, every text box on the current page that shows this object,
// then repaints the form parts.
void redraw_object_users(void* object) {
    FORMINSTANCE* fi = current_form_instance();
    if (!object || !fi || !fi->form || !fi->current_page) return;
    PROCESSDATA(fi->form, fi->current_page, nullptr, 0xFFFF, &CHANGEDATOBJCALLBACK, object);
    PAINTFORMPARTS(fi, 0x17E0);
}

// Hands what was read to the caller. The image and object pointers are zeroed before free_text, so
// that call does not free them. The text is copied because free_text frees the node's buffer.
bool take_report_external(BINDINGNODE* node, ReportExternal* out) {
    *out = ReportExternal{};
    EXTERNALTEXT* r = record_of(node);
    EXTERNALPICTURE* p = picture_of(node);
    if (!r || !p || r->state == EXT_NONE) return false;
    // The binding keeps nothing: the output page owns what was read.
    out->kind = r->state;
    switch (r->state) {
        case EXT_TEXT: out->text.assign(r->text ? r->text : "", r->length); break;
        case EXT_PICTURE:
            out->image = p->image;
            out->style = p->style;
            p->image = 0;
            break;
        case EXT_OBJECT:
            out->object = p->object;
            p->object = nullptr;
            break;
        default: break;
    }
    free_text(nullptr, node);
    return true;
}

bool external_text(BINDINGNODE* node, const char** text, size_t* length) {
    const EXTERNALTEXT* r = record_of(node);
    if (!r || r->state != EXT_TEXT) return false;
    *text = r->text ? r->text : "";
    *length = r->length;
    return true;
}

}  // namespace qx::formview

using namespace qx::formview;

extern "C" {

// Both pointers are nulled first, so bindings that are not external fields end with no records. A
// failed allocation returns kInsufficientMemory.
uint16_t SETUPEXTRECORDS(FORMINSTANCE* fi, BINDINGNODE* node) {
    node->external_data = nullptr;
    node->external_state = nullptr;
    const DATABINDING& b = node->binding;
    if ((b.flags & DBF_KIND) != DBK_FIELD || !b.target.field.field || !(b.target.field.field->attr & FA_EXTERNAL))
        return 0;
    if (SUBHEAPALLOC(fi->second_heap, 137, &node->external_data) || !node->external_data ||
        SUBHEAPALLOC(fi->second_heap, 16, &node->external_state) || !node->external_state)
        return qx::msg::kInsufficientMemory;
    std::memset(node->external_data, 0, 137);
    std::memset(node->external_state, 0, 16);
    // The heap is stored so that LOADEXTTEXT allocates this node's text from the same sub-heap.
    static_cast<EXTERNALTEXT*>(node->external_data)->heap = fi->second_heap;
    return 0;
}

// Either hands the name to the picture loader (with no rect) or reads the file as text into the
// node's sub-heap.
uint16_t LOADEXTTEXT(BINDINGNODE* node, const char* name) {
    EXTERNALTEXT* r = record_of(node);
    if (!r) return qx::msg::kInternalError;
    // A picture or an embedded object is never read as a text: the loader
    // gives the binding what the name names.
    const std::string extension = extension_of(name);
    // The extension is cut to seven characters so the probe always keeps its terminating zero.
    char probe[8] = {};
    std::strncpy(probe, extension.c_str(), sizeof probe - 1);
    uint16_t reader_flags = 0;
    // A positive CANREAD result means a picture reader takes this extension.
    if (extension == ".OLE" || (!extension.empty() && CANREAD(probe, 0, &reader_flags) > 0)) {
        FIELDREC* field = node->binding.target.field.field;
        return qx::formview::g_above.load_picture(field ? field->file : nullptr, name, node, nullptr, false);
    }
    uint16_t handle = 0;
    if (DOSOPENFILE(name, 0, &handle)) return qx::msg::kExternalFileNotFound;
    std::string text;
    char chunk[4096];
    for (;;) {
        uint16_t done = 0;
        if (DOSREADFILE(handle, chunk, sizeof chunk, &done)) {
            DOSCLOSEFILE(handle);
            return qx::msg::kProblemReadingFile;
        }
        if (!done) break;
        text.append(chunk, done);
        // For example, eight full reads give 32768 characters, which are cut to 32000 and reading
        // stops.
        if (text.size() >= kMostExternalText) {
            text.resize(kMostExternalText);
            break;
        }
    }
    DOSCLOSEFILE(handle);
    // The text ends at an end-of-file mark.
    if (const size_t eof = text.find('\x1A'); eof != std::string::npos) text.resize(eof);
    void* block = nullptr;
    // The new block is allocated before the old text is freed, so a failed allocation leaves the
    // previous text and state as they were.
    if (SUBHEAPALLOC(r->heap, uint32_t(text.size() + 1), &block) || !block) return qx::msg::kInsufficientMemory;
    if (r->text) SUBHEAPFREE(r->text);
    r->text = static_cast<char*>(block);
    std::memcpy(r->text, text.data(), text.size());
    r->text[text.size()] = 0;
    r->length = uint32_t(text.size());
    r->state = EXT_TEXT;
    node->binding.flags |= DBF_VALUECHANGED;
    return 0;
}

// Takes ownership of the image: if the node has no records, the image is freed here rather than
// leaked.
uint16_t MAKEPICTURERECORD(BINDINGNODE* node, uint16_t image) {
    EXTERNALTEXT* r = record_of(node);
    EXTERNALPICTURE* p = picture_of(node);
    if (!r || !p) {
        qx::formview::g_above.free_image(&image);
        return qx::msg::kInternalError;
    }
    free_text(nullptr, node);
    p->image = image;
    // A style of -1 is what MAKEPICTURERECORD always stores; external_picture passes it on to the
    // caller unchanged.
    p->style = -1;
    r->state = EXT_PICTURE;
    node->binding.flags |= DBF_VALUECHANGED;
    return 0;
}

// Takes ownership of the object, releasing it when the node has no records. A null object leaves
// the node in the empty state.
uint16_t SETEXTDATAOBJECT(BINDINGNODE* node, void* object) {
    EXTERNALTEXT* r = record_of(node);
    EXTERNALPICTURE* p = picture_of(node);
    if (!r || !p) {
        qx::formview::g_above.release_object(object, 0);
        return qx::msg::kInternalError;
    }
    free_text(nullptr, node);
    p->object = object;
    r->state = object ? EXT_OBJECT : EXT_NONE;
    node->binding.flags |= DBF_VALUECHANGED;
    return 0;
}

// Walk callback of redraw_object_users: data is the embedded object to match.
uint16_t CHANGEDATOBJCALLBACK(DATAOBJECT*, void* host, uint16_t type, uint16_t, void* data) {
    BINDINGNODE* node = host ? *static_cast<BINDINGNODE**>(host) : nullptr;
    if (type == FT_TEXTBOX && data && external_object(node) == data) node->binding.flags |= DBF_VALUECHANGED;
    return 0;
}

// Report walk callback. A failure frees the node, stores the failing name or the error text in
// g_report_status, and returns the code to READREPORTEXT.
uint16_t RDREPORTEXCALLBACK(DATAOBJECT* object, void* host, uint16_t type, uint16_t, void*) {
    BINDINGNODE* node = host ? *static_cast<BINDINGNODE**>(host) : nullptr;
    uint32_t data = 0;
    DATALONG(object, &data, 1);
    // On a report the object's data value marks it, not its flags.
    if (!(data & 0x08) || !shows_external(node, type, 0)) return 0;
    std::string name = node->value_held && node->value_text ? std::string(node->value_text, node->value_length) : "";
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) return 0;
    FORMINSTANCE* fi = REPORTFORM;
    if (!fi || !fi->context) return 0;
    FIELDREC* field = node->binding.target.field.field;
    // Measured at the screen's resolution, whatever the output's.
    uint16_t ppx = 0, ppy = 0;
    // The form's aspect is switched to the display's resolution only while the rect is measured,
    // and the saved aspect is restored before loading.
    GETFORMASPECT(fi->context, &ppx, &ppy);
    uint16_t sx = 96, sy = 96;
    qx::formview::g_above.display_resolution(&sx, &sy);
    SETFORMASPECT(fi->context, sx, sy);
    const qxplat::RECT rect = pixel_rect(fi, object);
    SETFORMASPECT(fi->context, ppx, ppy);
    // Whether the report goes to a printer is passed on to the loader.
    const bool printing = report_output().printing != 0;
    uint16_t e = 0;
    const uint16_t caught = catch_errors(TRAP_CALLBACK, [&] {
        e = qx::formview::g_above.load_picture(field ? field->file : nullptr, name.c_str(), node, &rect, printing);
    });
    if (caught) e = caught;
    if (e) {
        free_text(fi, node);
        g_report_status = e == qx::msg::kInvalidStatement ? std::string(QXGETERRORTEXT()) : name;
        return e;
    }
    node->binding.flags |= DBF_VALUECHANGED;
    return 0;
}

// Unlike the form readers, this raises errors instead of returning them. The page is cleared
// first, so every node starts empty.
void READREPORTEXT(QUERYRECORD* query) {
    FORMINSTANCE* fi = REPORTFORM;
    if (!fi || !fi->form || !fi->current_page) return;
    if (uint16_t e = CLEARFORMEXT(fi)) raise_error(e);
    // The status is cleared so that a failure reports this walk's name, not an earlier one.
    g_report_status.clear();
    if (uint16_t e = PROCESSDATA(fi->form, fi->current_page, nullptr, 0xFFFF, &RDREPORTEXCALLBACK, query))
        raise_error_text(g_report_status.c_str(), e);
}

// Reads one object only when it holds nothing yet. The walk's collected objects are dropped, so
// their links are not checked.
uint16_t READOBJECTEXT(FORMINSTANCE* fi, BINDINGNODE* node, uint16_t) {
    EXTERNALTEXT* r = record_of(node);
    if (!fi || !r || r->state != EXT_NONE || !node->binding.object) return 0;
    uint16_t type = 0, data_flags = 0;
    void* host = nullptr;
    if (GETDATAINFO(node->binding.object, &type, &data_flags, &host) || !host) return 0;
    ReadWalk walk{fi, 0};
    return read_one(node->binding.object, host, type, data_flags, &walk);
}

uint16_t CLEAROBJECTEXT(FORMINSTANCE* fi, BINDINGNODE* node) {
    EXTERNALTEXT* r = record_of(node);
    if (r && r->state != EXT_NONE) free_text(fi, node);
    return 0;
}

// The window loses WCF_SHOW_ALL before the nodes are freed. The selection button is reset only
// when the window does not have WCF_EXTERNAL.
uint16_t CLEARFORMEXT(FORMINSTANCE* fi) {
    if (!fi) return 0;
    fi->external_data = 0;
    WINDOWCONTEXT* w = shown_in(fi);
    if (w) w->flags &= uint16_t(~WCF_SHOW_ALL);
    // Objects open in their server are offered their update first.
    qx::formview::g_above.update_open_objects();
    if (fi->form && fi->current_page)
        if (uint16_t e = PROCESSDATA(fi->form, fi->current_page, nullptr, 0xFFFF, &clear_one, fi)) return e;
    if (w && !(w->flags & WCF_EXTERNAL)) selection_button_state(kExternalButton, 0);
    return 0;
}

// With no current window or form there is nothing to clear, and the result is 0.
uint16_t CLEARCURFORMEXT(void) {
    WINDOWCONTEXT* w = qx::records::current_window();
    return w && w->form ? CLEARFORMEXT(static_cast<FORMINSTANCE*>(w->form)) : 0;
}

// Clears first, so nodes loaded by an earlier read are freed before the new walk. With redraw,
// values are refreshed first; kNoRecordSelected is not treated as an error.
uint16_t READFORMEXT(FORMINSTANCE* fi, uint16_t redraw, uint16_t) {
    if (!fi) return 0;
    if (uint16_t e = CLEARFORMEXT(fi)) return e;
    if (redraw)
        if (uint16_t e = REFRESHFORMVALUES(fi); e && e != qx::msg::kNoRecordSelected) return e;
    ReadWalk walk{fi, 0, {}};
    fi->external_data = 1;
    if (fi->form && fi->current_page)
        if (uint16_t e = PROCESSDATA(fi->form, fi->current_page, nullptr, 0xFFFF, &read_one, &walk)) return e;
    // The embedded objects' links are brought up to date when the settings ask it.
    if (PREFS.ole_auto_update)
        for (void* r : walk.objects) qx::formview::g_above.check_links(r);
    fi->external_data = 1;
    // Only a form shown in a window gets the show-all flag and the pressed selection button.
    if (WINDOWCONTEXT* w = shown_in(fi)) {
        w->flags |= WCF_SHOW_ALL;
        selection_button_state(kExternalButton, 1);
    }
    return 0;
}

// Same as READFORMEXT, with the same arguments.
uint16_t LOADFORMEXT(FORMINSTANCE* fi, uint16_t redraw, uint16_t argument) { return READFORMEXT(fi, redraw, argument); }

// Reads with redraw for the current window's form, then repaints it; a missing window or form
// returns 0.
uint16_t READCURFORMEXT(uint16_t argument) {
    WINDOWCONTEXT* w = qx::records::current_window();
    auto* fi = w ? static_cast<FORMINSTANCE*>(w->form) : nullptr;
    if (!fi) return 0;
    if (uint16_t e = READFORMEXT(fi, 1, argument)) return e;
    return PAINTFORMPARTS(fi, 0x17E0);
}

}  // extern "C"

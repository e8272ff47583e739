// Picture and object fields: object reference texts, the question before an
// object's reference is replaced (the object goes only once the record
// without it is written), the current object field, the Edit menu's
// object commands and the drawing of objects inside forms' data objects.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "editors/image/image.h"
#include "editors/ole/ole.h"
#include "records/records.h"
#include "formview/formview.h"
#include "ports/evaluation.h"
#include "ports/recordreads.h"
#include "ports/output.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/cmdnum.h"
#include "qx/errortext.h"
#include "qx/image.h"
#include "qx/msgnum.h"
#include "qxplat/gdi.h"
#include "qxplat/globalmem.h"
#include "qxplat/user.h"

using namespace qx::host;

namespace qx::editors {

namespace {

std::vector<PendingDeletion> g_pending;

// The printer's target-device block, built at the first drawing on it.
qxplat::HGLOBAL g_target_device = nullptr;

void put16(std::string& b, uint16_t v) {
    b += char(v & 0xFF);
    b += char(v >> 8);
}

// The printer's device-mode record, field by field (empty when the driver
// gives none).
std::string device_mode(const qx::host::PrinterNames& names) {
    qxplat::DEVMODE dm{};
    if (qxplat::ExtDeviceMode(0, names.driver, &dm, names.device, names.port, nullptr, nullptr, qxplat::DM_COPY) !=
        qxplat::IDOK_DEVMODE)
        return {};
    std::string b(dm.dmDeviceName, sizeof dm.dmDeviceName);
    for (uint16_t w : {dm.dmSpecVersion, dm.dmDriverVersion, uint16_t(0), dm.dmDriverExtra}) put16(b, w);
    put16(b, uint16_t(dm.dmFields & 0xFFFF));
    put16(b, uint16_t(dm.dmFields >> 16));
    for (int16_t v : {dm.dmOrientation, dm.dmPaperSize, dm.dmPaperLength, dm.dmPaperWidth, dm.dmScale, dm.dmCopies,
                      dm.dmDefaultSource, dm.dmPrintQuality, dm.dmColor, dm.dmDuplex})
        put16(b, uint16_t(v));
    // Its own size, as written.
    const uint16_t size = uint16_t(b.size());
    b[sizeof dm.dmDeviceName + 4] = char(size & 0xFF);
    b[sizeof dm.dmDeviceName + 5] = char(size >> 8);
    return b;
}

}  // namespace

qxplat::HGLOBAL printer_target_device() {
    if (g_target_device) return g_target_device;
    qx::host::PrinterNames names{};
    qx::host::current_printer_names(&names);
    // Seven words (offsets from the data, which follows them, and sizes),
    // then the device, driver and port names and a copy of the device mode,
    // which is also the environment.
    std::string data;
    uint16_t words[7] = {};
    const char* texts[3] = {names.device, names.driver, names.port};
    for (int i = 0; i < 3; ++i) {
        words[i] = uint16_t(data.size());
        data.append(texts[i], strnlen(texts[i], sizeof names.device));
        data += '\0';
    }
    const std::string mode = device_mode(names);
    words[3] = words[5] = uint16_t(data.size());
    words[4] = words[6] = uint16_t(mode.size());
    data += mode;
    std::string block;
    for (uint16_t w : words) put16(block, w);
    block += data;
    qxplat::HGLOBAL h = qxplat::GlobalAlloc(qxplat::GMEM_MOVEABLE, block.size());
    if (!h) return nullptr;
    if (void* p = qxplat::GlobalLock(h)) {
        std::memcpy(p, block.data(), block.size());
        qxplat::GlobalUnlock(h);
    }
    g_target_device = h;
    return h;
}

namespace {

bool is_object_field(const FIELDREC* f) {
    return f && (f->attr & (FA_TYPEMASK | FA_EXTERNAL)) == (FA_TEXT | FA_EXTERNAL) && !(f->attr & 0x8000) &&
           f->format.text.length >= 14 && f->file && (f->file->host.open_flags & FHO_WRITE);
}

// The object field of a form: the focused data object's when it is bound
// to one, else the first data object's that is; its binding in *node.
FIELDREC* form_object_field(FORMINSTANCE* fi, BINDINGNODE** node) {
    *node = nullptr;
    if (!fi || !fi->bindings) return nullptr;
    auto field_of = [](BINDINGNODE* n) -> FIELDREC* {
        const DATABINDING& b = n->binding;
        FIELDREC* f = (b.flags & DBF_KIND) == DBK_FIELD ? b.target.field.field : nullptr;
        return is_object_field(f) ? f : nullptr;
    };
    if (DATAOBJECT* focus = qx::formview::entry_focus(fi))
        if (BINDINGNODE* n = qx::formview::object_binding(focus); n && field_of(n)) {
            *node = n;
            return field_of(n);
        }
    for (LISTNODE* l = fi->bindings->first; l; l = l->next) {
        auto* n = reinterpret_cast<BINDINGNODE*>(l);
        if (FIELDREC* f = field_of(n)) {
            *node = n;
            return f;
        }
    }
    return nullptr;
}

// The current window's object field, or null: in a form its data object's
// binding in *node; else the first of the current file in view order.
FIELDREC* first_object_field(BINDINGNODE** node = nullptr) {
    WINDOWCONTEXT* c = CURWINDOW;
    FILEOBJECT* file = c ? c->current_file : nullptr;
    BINDINGNODE* held = nullptr;
    if (!node) node = &held;
    *node = nullptr;
    if (c && (c->view & WCV_FORM)) return form_object_field(static_cast<FORMINSTANCE*>(c->form), node);
    if (file)
        for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f))
            if (is_object_field(f)) return f;
    return nullptr;
}

// The current window's object field: 9 when none.
FIELDREC* current_object_field(BINDINGNODE** node = nullptr) {
    if (FIELDREC* f = first_object_field(node)) return f;
    raise_error(qx::msg::kNoExternalFileFieldDefined);
}

std::string field_text(FIELDREC* field) {
    std::string s = FIELDVALUETEXT(field);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The picture types of the image readers: "*.BMP;*.PCX...", at most 42.
std::string reader_patterns() {
    std::string out;
    const int16_t count = CANREAD(nullptr, 0, nullptr);
    int taken = 0;
    for (uint16_t id = 1; taken < 42 && id <= 0xFFF && taken < count; ++id) {
        char extension[8] = {};
        if (CANREAD(extension, id, nullptr) <= 0) continue;
        ++taken;
        if (!out.empty()) out += ';';
        out += '*';
        out += extension[0] == '.' ? extension : (std::string(".") + extension);
    }
    return out;
}

// The object commands on a data view's object field: the request for the
// field of the current record, then Insert Object, Paste Special, a verb or
// Convert. Raises what they report (a cancel is quiet).
uint16_t object_command(FIELDREC* field, uint16_t id, BINDINGNODE* node = nullptr) {
    FILEOBJECT* file = field->file;
    // A form's data object: its file goes to the record the object shows.
    if (node && node->record_id && file->current_record != node->record_id)
        if (uint16_t e = GOTORECORDPOS(file, node->record_id)) raise_error(e);
    auto* document = static_cast<OLEDOCUMENT*>(file->host.objects_store);
    if (!document) raise_error_text("ObjectCommands", qx::msg::kInvalidStatement);
    if (id == cmd::kEditInsertObject || id == cmd::kEditPasteSpecial) CHECKFILEACCESS(file, NEED_WRITE);
    OLEOPENREQUEST q;
    q.document = document;
    q.owner = field;
    q.field = field;
    q.record_key = file->current_record;
    q.title = field->name;
    q.mode = 1;
    q.object_id = OLEREFNUMBER(field_text(field).c_str());
    // The object the form's data object draws.
    if (node && id != cmd::kEditInsertObject)
        q.result = static_cast<OLEOBJRECORD*>(qx::formview::external_object(node));
    uint16_t e = 0;
    if (id == cmd::kEditInsertObject) {
        e = OLEINSERTOBJECT(&q);
    } else {
        if (!q.result) e = OLEOPENFIELDOBJECT(&q);
        if (!e && !q.result) raise_error(qx::msg::kCantOpenOleObject);
        if (!e)
            e = id == cmd::kEditConvert ? OLECONVERTOBJECT(q.result)
                                        : OLEDOVERB(q.result, uint16_t(id - cmd::kEditObjectVerbFirst));
    }
    if (e && e != qx::msg::kBreak) raise_error(e);
    return 1;
}

// Paste Special: an object into the current record's object field, the
// clipboard's text as a paste, or its DDE link into a field the user names.
uint16_t paste_special() {
    FILEOBJECT* file = CURWINDOW ? CURWINDOW->current_file : nullptr;
    if (!file) raise_error(qx::msg::kNoFileSelected);
    BINDINGNODE* node = nullptr;
    FIELDREC* field = first_object_field(&node);
    OLEOPENREQUEST q;
    q.document = static_cast<OLEDOCUMENT*>(file->host.objects_store);
    if (field) {
        if (!q.document) raise_error_text("ObjectCommands", qx::msg::kInvalidStatement);
        CHECKFILEACCESS(file, NEED_WRITE);
        q.owner = field;
        q.field = field;
        q.record_key = file->current_record;
        q.title = field->name;
        q.mode = 1;
        q.object_id = OLEREFNUMBER(field_text(field).c_str());
    }
    uint16_t kind = 0;
    const uint16_t e = OLEPASTESPECIAL(&kind, &q);
    if (e == qx::msg::kBreak) return 1;
    if (e) raise_error(e);
    if (kind == 1 && HWNDFRAME) qxplat::PostMessage(HWNDFRAME, qxplat::WM_COMMAND, cmd::kEditPaste, 0);
    if ((kind == 3 || kind == 4) && node && q.result) {
        // A form shows its field's new reference.
        auto* fi = static_cast<FORMINSTANCE*>(CURWINDOW->form);
        if (uint16_t r = REFRESHFORMVALUES(fi); r && r != qx::msg::kNoRecordSelected) raise_error(r);
        PAINTFORMPARTS(fi, 0x17E0);
    }
    if (kind == 2) {
        char name[32] = {};
        if (general_request(20120, 20118, name, 30, nullptr, 0, 0) != 1) return 1;
        std::string wanted = name;
        while (!wanted.empty() && wanted.back() == ' ') wanted.pop_back();
        FIELDREC* target = nullptr;
        for (LISTNODE* n = file->fields.first; n && !target; n = n->next) {
            auto* f = reinterpret_cast<FIELDREC*>(n);
            if (!(f->attr & FA_DELETED) && strcasecmp(f->name, wanted.c_str()) == 0) target = f;
        }
        if (!target) raise_error_text(wanted.c_str(), qx::msg::kCantFindThisField);
        qx::host::paste_link_field(target);
    }
    return 1;
}

}  // namespace

// Insert External Reference: a picture file's name into the object field.
void insert_external_reference() {
    FIELDREC* field = current_object_field();
    CHECKFILEACCESS(field->file, NEED_WRITE);
    char name[80] = {};
    std::string current = field_text(field);
    if (current.find(',') == std::string::npos) std::strncpy(name, current.c_str(), 78);
    const std::string patterns = reader_patterns();
    if (general_request(20092, 0, name, 78, patterns.c_str(), 0, 0) != 1) return;
    name[78] = 0;
    uint16_t allowed = 1;
    if (uint16_t e = OLEFIELDCHANGE(field, name, &allowed)) raise_error(e);
    if (!allowed) return;
    SETFIELDFROMTEXT(field, name, uint16_t(std::strlen(name)));
    redisplay_current(0);
}

namespace {

// The current window's object field, without raising (null: none).
FIELDREC* shown_object_field() {
    WINDOWCONTEXT* c = CURWINDOW;
    FILEOBJECT* file = c ? c->current_file : nullptr;
    if (!file || (c->view & WCV_FORM)) return nullptr;
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f))
        if (is_object_field(f)) return f;
    return nullptr;
}

}  // namespace

ObjectMenuState object_menu_state() {
    ObjectMenuState s;
    FIELDREC* field = shown_object_field();
    WINDOWCONTEXT* c = CURWINDOW;
    const bool file_open = c && c->current_file;
    s.insert = field != nullptr;
    s.paste_special = (field && OLECANPASTE()) || (file_open && qxplat::IsClipboardFormatAvailable(ole::format_link()));
    s.links = OLEANYLINKS() == 0;  // 0: some object is a link
    return s;
}

void update_object_menu() {
    OLEOBJRECORD* selected = nullptr;
    if (FIELDREC* field = shown_object_field()) {
        FILEOBJECT* file = field->file;
        const int32_t id = OLEREFNUMBER(field_text(field).c_str());
        if (auto* d = static_cast<OLEDOCUMENT*>(file->host.objects_store))
            for (OLEOBJRECORD* r = d->first; r && !selected; r = r->next)
                if (r->field == field && r->record_key == file->current_record && r->object_id == id && r->object)
                    selected = r;
    }
    OLEUPDATEOBJECTMENU(HWNDFRAME, selected);
}

const PendingDeletion* pending_deletions(uint16_t* count) {
    *count = uint16_t(g_pending.size());
    return g_pending.data();
}

void objects_record_written(FILEOBJECT* file, int32_t record) {
    for (size_t i = 0; i < g_pending.size();) {
        const PendingDeletion p = g_pending[i];
        if (p.file != file || p.record != record) {
            ++i;
            continue;
        }
        g_pending.erase(g_pending.begin() + ptrdiff_t(i));
        // The record written may hold the reference again: then it stays.
        bool still = false;
        for (LISTNODE* n = file->fields.first; n; n = n->next) {
            auto* f = reinterpret_cast<FIELDREC*>(n);
            if ((f->attr & FA_EXTERNAL) && OLEREFNUMBER(field_text(f).c_str()) == p.number) still = true;
        }
        if (!still && file->host.objects_store) objects_delete(file->host.objects_store, p.number);
    }
}

void objects_forget_file(FILEOBJECT* file) {
    std::erase_if(g_pending, [file](const PendingDeletion& p) { return p.file == file; });
}

uint16_t object_menu_command(uint16_t id) {
    return OLEMENUCOMMAND(id);
}

uint16_t object_verb(void* object, uint16_t verb) {
    return object ? OLEDOVERB(static_cast<OLEOBJRECORD*>(object), verb) : 0;
}

}  // namespace qx::editors

using namespace qx::editors;

extern "C" {

uint16_t OLEFIELDCHANGE(FIELDREC* field, const char* new_text, uint16_t* allowed) {
    *allowed = 1;
    if (!field || !(field->attr & FA_EXTERNAL)) return 0;
    const int32_t old_number = OLEREFNUMBER(field_text(field).c_str());
    if (old_number == OLE_NONE || old_number <= 0) return 0;
    if (OLEREFNUMBER(new_text) == old_number) return 0;
    if (show_message_box(20594, 20001, MBS_YESNO_NO) != 1) {
        *allowed = 0;
        return 0;
    }
    // The object's window goes now; the object itself only once the record
    // with the new value is written.
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
        auto* c = reinterpret_cast<WINDOWCONTEXT*>(n);
        if ((c->image.shows & IDS_OBJECT) && c->image.object_number == old_number && c->current_file == field->file)
            release_display(c);
    }
    FILEOBJECT* file = field->file;
    for (const PendingDeletion& p : g_pending)
        if (p.file == file && p.record == file->current_record && p.number == old_number) return 0;
    g_pending.push_back({file, file->current_record, old_number});
    return 0;
}

uint16_t OWNERDRAW(qxplat::HDC dc, const FORMRECT* rect, void* value, uint16_t, uint32_t) {
    auto* record = static_cast<OLEOBJRECORD*>(value);
    if (!dc || !rect || !record) return 0;
    qxplat::HCURSOR kept = qxplat::SetCursor(qxplat::LoadCursor(0, qxplat::IDC_WAIT));
    // The rectangle comes in thousandths of an inch.
    const int px = qxplat::GetDeviceCaps(dc, qxplat::LOGPIXELSX), py = qxplat::GetDeviceCaps(dc, qxplat::LOGPIXELSY);
    auto at = [](int v, int ppi) { return int((int64_t(v) * ppi + 500) / 1000); };
    const qxplat::RECT r{at(rect->left, px), at(rect->top, py), at(rect->right, px), at(rect->bottom, py)};
    const bool printer = qxplat::GetDeviceCaps(dc, qxplat::TECHNOLOGY) == qxplat::DT_RASPRINTER;
    const uint16_t e = OLEDRAWINFIELD(dc, &r, record, printer ? printer_target_device() : nullptr);
    qxplat::SetCursor(kept);
    return e;
}

uint16_t OLEMENUCOMMAND(uint16_t id) {
    switch (id) {
        case qx::cmd::kEditPasteSpecial:
            return paste_special();
        case qx::cmd::kEditObjectVerbFirst:
        case qx::cmd::kEditObjectVerbFirst + 1:
        case qx::cmd::kEditObjectVerbFirst + 2:
        case qx::cmd::kEditObjectVerbFirst + 3:
        case qx::cmd::kEditObjectVerbLast:
        case qx::cmd::kEditConvert:
        case qx::cmd::kEditInsertObject: {
            BINDINGNODE* node = nullptr;
            FIELDREC* field = current_object_field(&node);
            return object_command(field, id, node);
        }
        default: return 0;
    }
}
}  // extern "C"

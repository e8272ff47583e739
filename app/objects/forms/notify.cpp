// The form library's object-notify callback: one language object for every
// form, page and form object, made, dropped and renamed with it; automatic
// names and the name check. And the routines that make new forms, pages,
// objects and detail blocks from a program.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "formview/formview.h"
#include "ports/common.h"
#include "objects/forms/forms.h"
#include "objects/objects.h"
#include "qx/appstate.h"
#include "qx/errortext.h"
#include "qx/msgnum.h"

namespace qx::objects::forms {

using namespace core;

// Maps a form-library object type to the class id that create_object and the notify callback's
// automatic-name case look up with OBCLASSBYID; any type not listed gives 0, which entry_of_type
// and create_object turn into kInvalidObjectType.
uint16_t class_of_type(uint16_t type) {
    switch (type) {
        case FT_FORM: return 26304;
        case FT_PAGE: return 26351;
        case FT_RECTANGLE: return 26316;
        case FT_ELLIPSE: return 26317;
        case FT_LINE: return 26315;
        case FT_IMAGE: return 26319;
        case FT_LABEL: return 26312;
        case FT_OPTION: return 26310;
        case FT_CHECK: return 26306;
        case FT_COMMAND: return 26311;
        case FT_TEXTBOX: return 26318;
        case FT_DETAIL: return 26362;
        case FT_LIST: return 26313;
        case FT_COMBO: return 26314;
        default: return 0;
    }
}

namespace {

// The collection of the Form object that holds objects of the type.
uint8_t slot_of_type(uint16_t type) { return type == FT_PAGE ? 1 : 0; }

// Forms are named in the root object's second collection, so Form names are checked across all
// forms, while pages and other objects are checked only within their own form's collection for
// their type; a missing owner or collection yields null, which name_check treats as no clash.
OBNAMELIST* list_for(FORMHEAD* record, uint16_t type) {
    if (type == FT_FORM) {
        OBJECT* root = root_object();
        return root && root->slots.size() > 1 && root->slots[1] ? root->slots[1]->GetItemList() : nullptr;
    }
    FORMOBJECTREC* form = form_of_record(record);
    const uint8_t slot = slot_of_type(type);
    return form && form->slots.size() > slot && form->slots[slot] ? form->slots[slot]->GetItemList() : nullptr;
}

// A Form's class depends on its instance: a form whose instance is not shown in a window gets a
// different class from one shown in a window, and a form with no create data gets the
// shown-in-window class.
OBCLASSENTRY* entry_of_type(FORMHEAD* record, uint16_t type) {
    if (type == FT_FORM) {
        FORMRECORD* form = static_cast<FORMRECORD*>(record);
        uintptr_t data = 0;
        GETFORMCREATEDATA(form, &data);
        auto* instance = reinterpret_cast<FORMINSTANCE*>(data);
        return OBCLASSBYID(instance && !instance->shown_in_window ? 26372 : 26304);
    }
    const uint16_t id = class_of_type(type);
    return id ? OBCLASSBYID(id) : nullptr;
}

// Makes the language object for a newly made form record; a Form hangs off the root object with
// its instance attached, and any other object hangs off its form with the record attached.
uint16_t create_object(FORMHEAD* record, const char* name, uint16_t type) {
    OBCLASSENTRY* entry = entry_of_type(record, type);
    if (!entry) return msg::kInvalidObjectType;
    OBJECT* owner = nullptr;
    uint8_t slot = 0;
    void* attach = record;
    FORMINSTANCE* instance = nullptr;
    if (type == FT_FORM) {
        uintptr_t data = 0;
        // A Form can't be made without its instance, since the instance both supplies the attach
        // point and keeps the creation use.
        if (GETFORMCREATEDATA(static_cast<FORMRECORD*>(record), &data) || !data) return msg::kInternalError;
        instance = reinterpret_cast<FORMINSTANCE*>(data);
        owner = root_object();
        slot = 1;
        attach = instance;
    } else {
        owner = form_of_record(record);
        slot = slot_of_type(type);
    }
    if (!owner) return msg::kInternalError;
    const bool named = name && name[0];
    OBJECT* made = nullptr;
    // With no name the child is made with a null name and mode 2 instead of 0, so the collection
    // chooses the name; a kFailed result is reported as out of memory and any other error passes
    // through unchanged.
    if (uint16_t err = OBCREATECHILD(owner, slot, entry, named ? name : nullptr, &made, attach, named ? 0 : 2, -1))
        return err == kFailed ? msg::kInsufficientMemory : err;
    if (!named) {
        // The collection gave it the next automatic name of its class.
        char automatic[32] = {};
        made->GetName(automatic);
        // The record is given the same automatic name so the form library and the language agree
        // on it.
        SETFOBJNAME(record, automatic, static_cast<uint16_t>(std::strlen(automatic)));
    }
    // Links the record to its object, which is how OBOFRECORD later finds it for drop, rename and
    // name check.
    SETOBJUDATA(record, udata_of(made));
    // The creation use: the form instance's holder keeps a Form's; the
    // collection holds every other object.
    if (instance) instance->form_object = made;
    else OBRELEASE(&made);
    return 0;
}

// A record with no object is already dropped and succeeds quietly; the record's link is cleared
// before the object goes, so nothing can reach it through the record during destruction.
uint16_t drop_object(FORMHEAD* record) {
    OBJECT* object = OBOFRECORD(record);
    if (!object) return 0;
    SETOBJUDATA(record, 0);
    forget_udata(object);
    FORMINSTANCE* instance = nullptr;
    if (FORMOBJECTREC* form = as_form(object)) instance = form->instance;
    // OBDESTROY lets go of the collection's use and of the one handed to it.
    OBJECT* holder = OBADDREF(object);
    if (OBDESTROY(&holder)) OBRELEASE(&holder);
    // A Form also carries the use its instance kept at creation; it is released only if the
    // instance still points at this object.
    if (instance && instance->form_object == object) {
        instance->form_object = nullptr;
        OBRELEASE(&object);
    }
    return 0;
}

uint16_t rename_object(FORMHEAD* record, const char* name, uint16_t type) {
    OBJECT* object = OBOFRECORD(record);
    if (!object) return msg::kInternalError;
    char current[32] = {};
    object->GetName(current);
    // Renaming a Form to its own name in another case keeps the object's spelling and only
    // rewrites the record: renaming MyForm to MYFORM leaves both named MyForm.
    if (type == FT_FORM && name && strcasecmp(current, name) == 0) {
        SETFOBJNAME(record, current, static_cast<uint16_t>(std::strlen(current)));
        return 0;
    }
    // An empty or null name asks for a fresh automatic name of the object's class, given to the
    // object first and to the record only once that has succeeded.
    if (name && name[0]) return OBRENAMEENTRY(object, name);
    std::string automatic;
    if (OBAUTONAME(&automatic, object->desc)) return msg::kInsufficientMemory;
    if (uint16_t err = OBRENAMEENTRY(object, automatic.c_str())) return err;
    return SETFOBJNAME(record, automatic.c_str(), static_cast<uint16_t>(automatic.size()));
}

// An empty name, or a type with no collection, passes; a name held by the record's own object also
// passes, so keeping one's current name is never a clash.
uint16_t name_check(FORMHEAD* record, const char* name, uint16_t type) {
    if (!name || !name[0]) return 0;
    OBNAMELIST* list = list_for(record, type);
    if (!list) return 0;
    OBJECT* holder = OBLISTFIND(name, list);
    if (!holder) return 0;
    OBJECT* own = OBOFRECORD(record);
    return holder == own ? 0 : msg::kNameAlreadyInUse;
}

}  // namespace

// The form library calls this with a single operation bit: 1 make, 2 drop, 4 rename, 8 propose an
// automatic name, 16 check a name, 32 save as a program; any other value is an invalid parameter.
extern "C" uint16_t OBFORMNOTIFY(FORMHEAD* record, const char* name, uint16_t operation, uint16_t type) {
    if (!record) return msg::kInvalidParameter;
    switch (operation) {
        case 1: return create_object(record, name, type);
        case 2: return drop_object(record);
        case 4: return rename_object(record, name, type);
        case 8: {
            // Proposing a name writes the next automatic name of the type's class into the
            // caller's name buffer; a Form always uses the class FT_FORM maps to, shown in a
            // window or not.
            OBCLASSENTRY* entry = OBCLASSBYID(type == FT_FORM ? 26304 : class_of_type(type));
            if (!entry || !name) return msg::kInvalidObjectType;
            std::string automatic;
            if (OBAUTONAME(&automatic, entry->desc)) return msg::kInsufficientMemory;
            std::strcpy(const_cast<char*>(name), automatic.c_str());
            return 0;
        }
        case 16: return name_check(record, name, type);
        case 32: {
            // Saving the form as a program: name is the file's name.
            FORMOBJECTREC* form =
                record->type == FT_FORM ? as_form(OBOFRECORD(record)) : form_of_record(record);
            return form ? OBFORMGENPROGRAM(form, name) : msg::kInternalError;
        }
        default: return msg::kInvalidParameter;
    }
}

// ---- New forms, pages, objects, blocks ----

uint16_t OBNEWFORM(const char* name, uint16_t window_flag, OBJECT** out) {
    *out = nullptr;
    // The new instance is written into slot: the current window's form for a window form, or the
    // single report form otherwise, which is closed first so only one exists.
    FORMSLOT* slot = nullptr;
    WINDOWCONTEXT* window = nullptr;
    if (window_flag) {
        window = CURWINDOW;
        if (!window) return msg::kNoFormLoaded;
        // A window that already shows a form is asked to save its data before the new instance
        // replaces it.
        if (window->form) ASKSAVEFORMDATA();
        slot = reinterpret_cast<FORMSLOT*>(&window->form);
    } else {
        if (REPORTFORM) CLOSEREPORTFORM(0);
        slot = &REPORTFORM;
    }
    uint16_t width = 0, height = 0;
    DEFAULTPAGESIZE(&width, &height);
    if (uint16_t err = NEWFORMINSTANCE(width, height, name, slot, window, name, window_flag ? 1 : 0)) return err;
    FORMINSTANCE* instance = *slot;
    if (!instance) return msg::kInternalError;
    PAGERECORD* first = nullptr;
    // The new form starts on the page SELECTPAGE returns for mode 1; if none is found, the
    // instance keeps the page it was made with.
    SELECTPAGE(instance->form, nullptr, 1, 0, &first);
    if (first) instance->current_page = first;
    if (!window_flag) {
        uint16_t word = 0;
        // Report forms get FF_REPORT by reading the flags word (mode 1), setting the bit and
        // writing it back (mode 2); if the read fails the flags are left as they are.
        if (!FORMFLAGS(instance->form, &word, 1)) {
            word |= FF_REPORT;
            FORMFLAGS(instance->form, &word, 2);
        }
    }
    if (uint16_t err = SETFORMPAGE(instance, instance->current_page, 1)) return err;
    // The new form becomes the current one only after its page is set, so a failure leaves the
    // previous current form in place.
    CURFORMSLOT = slot;
    *out = instance->form_object;
    return 0;
}

uint16_t OBADDFORMOBJECT(FORMINSTANCE* instance, uint16_t type, const char* name, OBJECT** out) {
    *out = nullptr;
    // Command buttons, lists and combos can't go on a report form.
    if (!instance) return msg::kInvalidFormFile;
    FORMOBJECTREC* form = form_of_instance(instance);
    const bool report = !instance->shown_in_window;
    if (report && (type == FT_COMMAND || type == FT_LIST || type == FT_COMBO))
        return msg::kCantPerformOperationOnAReportForm;
    FORMCONTEXT* ctx = instance->context;
    // Objects go on the page last added from a program if there is one, else on the current page.
    PAGERECORD* page = form && form->defaults.new_page ? form->defaults.new_page : instance->current_page;
    // Data objects get the next data number: a form with 3 data objects gives the new one 4.
    const bool data = (type >= FT_OPTION && type <= FT_TEXTBOX) || type == FT_LIST || type == FT_COMBO;
    ADDOBJPARAMS params{};
    params.text = "";
    if (data) {
        uint16_t count = 0;
        GETDATACOUNT(instance->form, nullptr, &count);
        params.word1 = 0xFFFF;
        params.word2 = static_cast<uint16_t>(count + 1);
    } else if (type == FT_LABEL) {
        params.text = "Text";
    } else if (type == FT_IMAGE) {
        params.word2 = 1;
    }
    uint16_t units = 0;
    if (report) {
        GETFORMUNITS(ctx, &units);
        SETFORMUNITS(ctx, 2);
    }
    // Every new object is placed from 20,20 to 81,81; a report form is switched to units mode 2
    // for the call and set to mode 1 afterwards, even when the call fails.
    const uint16_t err = ADDOBJECT(ctx, page, type, 20, 20, 81, 81, &params, name && name[0] ? name : nullptr);
    if (report) SETFORMUNITS(ctx, 1);
    if (err) return err;
    FORMOBJECT* made = params.object;
    if (!made) return msg::kInternalError;
    if (type == FT_TEXTBOX) {
        char text[256] = {};
        // A text box is given the instance's default text for it; if none is found it keeps the
        // empty text it was made with.
        if (!DEFAULTOBJTEXT(instance, made, text, sizeof text)) SETOBJSTRING(made, text, -1);
    }
    if (data) {
        APPLYDATADEFAULTS(instance, made, type == FT_COMMAND ? 7 : 3);
        BINDNEWDATAOBJECT(instance, made);
    }
    // The object is marked dirty so the form redraws with it.
    MAKEDIRTY(made, 1);
    *out = OBOFRECORD(made);
    return *out ? 0 : msg::kInternalError;
}

uint16_t OBADDPAGE(FORMINSTANCE* instance, const char* name, OBJECT** out) {
    *out = nullptr;
    if (!instance) return msg::kInternalError;
    PAGERECORD* last = nullptr;
    // The new page is made after the page SELECTPAGE returns for mode 2.
    SELECTPAGE(instance->form, nullptr, 2, 0, &last);
    // 8 by 10 inches: printer sizes are the shell's, which gives none here.
    const uint16_t width = XTOUNIT(instance->context, 8000), height = YTOUNIT(instance->context, 10000);
    PAGERECORD* page = nullptr;
    if (uint16_t err = CREATEPAGE(instance->context, instance->form, last, width, height, &page,
                                  name && name[0] ? name : nullptr))
        return err;
    *out = OBOFRECORD(page);
    MAKEDIRTY(page, 1);
    // The new page becomes where later objects and blocks are added from a program.
    if (FORMOBJECTREC* form = form_of_instance(instance)) form->defaults.new_page = page;
    return *out ? 0 : msg::kInternalError;
}

uint16_t OBADDBLOCK(FORMINSTANCE* instance, const char* name, OBJECT** out) {
    *out = nullptr;
    if (!instance) return msg::kNoFormLoaded;
    // Detail blocks only go on forms shown in a window, on the same page OBADDFORMOBJECT would
    // choose.
    if (!instance->shown_in_window) return msg::kCantPerformOperationOnAReportForm;
    FORMOBJECTREC* form = form_of_instance(instance);
    PAGERECORD* page = form && form->defaults.new_page ? form->defaults.new_page : instance->current_page;
    DETAILBLOCK* block = nullptr;
    if (uint16_t err = CREATEDB(instance->context, page, &block, name && name[0] ? name : nullptr)) return err;
    *out = OBOFRECORD(block);
    return *out ? 0 : msg::kInternalError;
}

}  // namespace qx::objects::forms

namespace qx::objects {

// Registers the notify callback under id 3 and the host-data callback under id 4; a null context
// is ignored.
void install_form_callbacks(FORMCONTEXT* context) {
    if (!context) return;
    SETFORMCALLBACK(context, reinterpret_cast<FORMPROC>(&forms::OBFORMNOTIFY), 3);
    SETFORMCALLBACK(context, reinterpret_cast<FORMPROC>(&forms::OBFORMHOSTDATA), 4);
}

}  // namespace qx::objects

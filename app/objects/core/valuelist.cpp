// The value lists of properties and their table.
//
// A text list is read from its string: the entry count, then the entries,
// each after a ",". An entry "*" alone ends the piece; the list goes on in
// the next string. The pieces are joined into one owned text, however long.
#include "objects/core/valuelist.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/menus.h"
#include "objects/core/array.h"
#include "objects/propwindow/propwindow.h"
#include "qx/cmdnum.h"
#include "qx/msgnum.h"
#include "qx/resources.h"

namespace qx::objects::core {

// ---- The base list ----

uint16_t VALUELIST::Enumerate(std::string*, uint16_t) {
    // The base list has no entries, so every lookup answers 1 (none) and GetCount answers 0. Slot
    // 0 of the table uses it, and kinds that override only some members fall back to these
    // answers.
    return 1;
}
uint16_t VALUELIST::GetEntry(std::string*, uint16_t) {
    return 1;
}
uint16_t VALUELIST::FindValue(const std::string&, std::string*) {
    return 1;
}
uint16_t VALUELIST::FindLabel(const std::string&, std::string*) {
    return 1;
}
uint16_t VALUELIST::GetCount() {
    return 0;
}
void VALUELIST::Bind(OBJECT*) {}
OBJECT* VALUELIST::FindObject(const std::string&) {
    return nullptr;
}
uint16_t VALUELIST::GetEditKind(const std::string&) {
    // The editor kind is 2 when the list's flags offer an editor button and 0 otherwise;
    // ProcedureList chooses between kinds by the value instead.
    return (flags & VL_EDITOR) ? 2 : 0;
}
uint16_t VALUELIST::Edit(DMLVALUE*) {
    return 1;
}
void VALUELIST::SetAnchor(int32_t, int32_t, OBJECT*) {}

namespace {

// ---- Text lists ----

// A whole text read as a 32-bit number.
bool number_of(const std::string& text, long* out) {
    // Only a whole decimal number is accepted: "12" gives 12, while "12a", "" or a value outside
    // the 32-bit range give false.
    if (text.empty()) return false;
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (!end || *end || n < INT32_MIN || n > INT32_MAX) return false;
    *out = n;
    return true;
}

void read_text_list(uint16_t id, std::vector<std::string>* out);

// The entries are read from the strings when the list is first asked.
struct TextList : VALUELIST {
    // entries_ holds each raw entry as read, either "value=label" or a bare text, and is filled by
    // entries() on first use.
    std::vector<std::string> entries_;
    // position is the Enumerate cursor; GetEntry reads by index and leaves it alone.
    size_t position = 0;
    uint16_t id = 0;
    bool numeric = false;
    bool read = false;

    const std::vector<std::string>& entries() {
        if (!read) {
            // read is set before reading, so a list whose strings fail to read stays empty and is
            // not read again.
            read = true;
            read_text_list(id, &entries_);
        }
        return entries_;
    }

    static std::string value_of(const std::string& e) {
        // Only the first "=" splits: "1=Yes" has value "1" and label "Yes", and an entry without
        // "=" is both its own value and its own label.
        const size_t eq = e.find('=');
        return eq == std::string::npos ? e : e.substr(0, eq);
    }
    static std::string label_of(const std::string& e) {
        const size_t eq = e.find('=');
        return eq == std::string::npos ? e : e.substr(eq + 1);
    }
    uint16_t Enumerate(std::string* out, uint16_t how) override {
        // VL_RESTART rewinds before reading, so a call with it answers entry 0; after the last
        // entry each call answers 1 until the list is rewound.
        if (how & VL_RESTART) position = 0;
        if (position >= entries().size()) return 1;
        *out = entries()[position++];
        return 0;
    }
    uint16_t GetEntry(std::string* out, uint16_t index) override {
        if (index >= entries().size()) return 1;
        *out = entries()[index];
        return 0;
    }
    uint16_t FindValue(const std::string& value, std::string* out) override {
        for (const std::string& e : entries()) {
            const std::string v = value_of(e);
            long a = 0, b = 0;
            // In a numeric list "01" finds the entry "1=..." because both parse to 1, and an entry
            // matches nothing if either side is not a whole number. Other lists compare exact
            // text.
            const bool same = numeric ? number_of(v, &a) && number_of(value, &b) && a == b : v == value;
            if (same) {
                *out = e;
                return 0;
            }
        }
        return 1;
    }
    uint16_t FindLabel(const std::string& label, std::string* out) override {
        for (const std::string& e : entries()) {
            // Labels are compared as exact text, even in numeric lists.
            if (label_of(e) == label) {
                *out = e;
                return 0;
            }
        }
        return 1;
    }
    uint16_t GetCount() override { return static_cast<uint16_t>(entries().size()); }
};

// Reads the list from string id and its continuations; empty on a fault.
void read_text_list(uint16_t id, std::vector<std::string>* out) {
    std::string text = load_oem_string(id);
    // Example: "3,a,b,c" has its first comma at 1, so count is 3 and rest is ",a,b,c"; the loop
    // below then reads a, b and c.
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return;
    size_t count = 0;
    std::string rest;
    // A first comma past index 4 cannot follow a short count: "2Yellow,Blue" gives count 2 and
    // rest ",Yellow,Blue".
    if (comma > 4) {
        // A one-digit count followed directly by the entries.
        count = size_t(text[0] - '0');
        rest.assign(1, ',').append(text, 1, std::string::npos);
    } else {
        count = size_t(std::atoi(text.substr(0, comma).c_str()));
        rest = text.substr(comma);
    }
    uint16_t next = static_cast<uint16_t>(id + 1);
    std::vector<std::string> entries;
    for (;;) {
        bool continued = false;
        size_t at = 0;
        // rest always starts with a comma, and each pass takes the text up to the next comma as
        // one entry; at then moves to that comma.
        while (at < rest.size() && rest[at] == ',') {
            const size_t end = rest.find(',', at + 1);
            std::string entry =
                rest.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
            if (entry == "*") {
                continued = true;
                break;
            }
            entries.push_back(entry);
            if (end == std::string::npos) break;
            at = end;
        }
        // Reading stops when the piece ended without "*" or the count is already reached;
        // otherwise the next string id is loaded.
        if (!continued || entries.size() >= count) break;
        const std::string piece = load_oem_string(next++);
        // An empty or missing continuation string ends the list with what has been read so far.
        if (piece.empty()) break;
        // A continuation string has no leading comma, so one is put in front: "4,a,b,*" followed
        // by "c,d" gives a, b, c, d.
        rest.assign(1, ',').append(piece);
    }
    // Entries beyond the count are dropped; if there are fewer, they are kept as read.
    if (entries.size() > count) entries.resize(count);
    *out = std::move(entries);
}

// ---- The item list: the entries of the bound object's collection ----

struct ItemList : VALUELIST {
    OBNAMELIST* names = nullptr;
    size_t position = 0;
    void Bind(OBJECT* object) override {
        // Binding to null, or to an object without an item list, leaves names null, and every
        // query then answers none or 0.
        names = object ? object->GetItemList() : nullptr;
        position = 0;
    }
    uint16_t Enumerate(std::string* out, uint16_t how) override {
        if (how & VL_RESTART) position = 0;
        if (!names || position >= names->entries.size()) return 1;
        *out = names->entries[position++].name;
        return 0;
    }
    uint16_t FindValue(const std::string& value, std::string* out) override {
        // A name that is found is answered unchanged, as the text that was asked.
        if (!names || !OBLISTFIND(value.c_str(), names)) return 1;
        *out = value;
        return 0;
    }
    uint16_t GetCount() override { return names ? static_cast<uint16_t>(names->entries.size()) : 0; }
    OBJECT* FindObject(const std::string& name) override {
        return names ? OBLISTFIND(name.c_str(), names) : nullptr;
    }
};

// ---- The array-element list: the elements of the bound Array ----

struct ElementList : VALUELIST {
    OBJECT* array = nullptr;
    // next is the 1-based index of the element that Enumerate reads next.
    int16_t next = 1;
    void Bind(OBJECT* object) override {
        array = object;
        next = 1;
    }
    uint16_t GetCount() override {
        DMLVALUE v{};
        if (!array || array_request(array, AR_COUNT, nullptr, &v)) return 2;
        // The count comes back either as a long or as a 16-bit integer, and either one is cut to
        // 16 bits.
        if (v.type == DML_LONG) return static_cast<uint16_t>(v.v.i32);
        return static_cast<uint16_t>(v.v.i16);
    }
    uint16_t Enumerate(std::string* out, uint16_t how) override {
        if (how & VL_RESTART) next = 1;
        // GetCount is asked again on each call, so the end follows the array's current size.
        if (!array || next > GetCount()) return 1;
        OBARGS args;
        args.count = 1;
        args.values[0].type = DML_INTEGER;
        args.values[0].v.i16 = next++;
        DMLVALUE v{};
        if (array_request(array, AR_READ, &args, &v)) return 1;
        char name[32];
        // An object element is shown by its name, a text by its bytes and any other value by its
        // number text; an object without a name gives "".
        if (v.type & (DML_OBJECT | DML_OBJECT2)) {
            OBJECT* o = object_of(&v);
            *out = o && o->GetName(name) == 0 ? name : "";
        } else if (v.type == DML_TEXT) {
            out->assign(v.v.str.text ? v.v.str.text : "", v.v.str.len);
        } else {
            const char* f = qx::host::number_as_text(&v, v.type);
            *out = f ? f : "";
        }
        return 0;
    }
};

// ---- Lists with an editor button ----

// The editor button carries out a built-in menu command; the value stays.
struct CommandList : VALUELIST {
    uint16_t command;
    explicit CommandList(uint16_t c) : command(c) { flags = VL_EDITOR; }
    uint16_t Edit(DMLVALUE* value) override {
        // The type is set to empty before the command runs, so the editor leaves the property's
        // value unchanged.
        value->type = DML_EMPTY;
        qx::host::menu_command(command);
        return 0;
    }
};

// The editor button opens the named procedure in the program editor; the
// value stays.
struct ProcedureList : VALUELIST {
    ProcedureList() { flags = VL_EDITOR; }
    uint16_t GetEditKind(const std::string& value) override {
        // A value starting with a letter gets kind 2; anything else, including an empty value,
        // gets kind 1.
        return !value.empty() && std::isalpha(static_cast<unsigned char>(value[0])) ? 2 : 1;
    }
    uint16_t Edit(DMLVALUE* value) override {
        std::string name;
        // The name is copied out first because the next line overwrites the value's type.
        if (value->type == DML_TEXT && value->v.str.text) name.assign(value->v.str.text, value->v.str.len);
        value->type = DML_EMPTY;
        return qx::host::edit_procedure(name.c_str());
    }
};

struct ColourList : VALUELIST {
    int32_t anchor[2] = {};
    OBJECT* object = nullptr;
    ColourList() { flags = VL_EDITOR; }
    // The properties window supplies the anchor and object before Edit; only the second anchor
    // value and the object are passed to the colour picker.
    void SetAnchor(int32_t a, int32_t b, OBJECT* o) override {
        anchor[0] = a;
        anchor[1] = b;
        object = o;
    }
    uint16_t Edit(DMLVALUE* value) override { return propwindow::OBCOLOURPICKER(anchor[1], object, value); }
};

// g_lists owns every list; it is null before BUILDPROPERTYVALUELISTS and after
// FREEPROPERTYVALUELISTS.
std::vector<std::unique_ptr<VALUELIST>>* g_lists = nullptr;

std::unique_ptr<VALUELIST> text_list(uint16_t id, bool numeric) {
    auto list = std::make_unique<TextList>();
    // Every text list offers choices made of value=label pairs, and its strings are not read until
    // the list is first asked.
    list->flags = VL_CHOICES | VL_PAIRS;
    list->numeric = numeric;
    list->id = id;
    return list;
}

}  // namespace

uint16_t BUILDPROPERTYVALUELISTS() {
    // Freeing first lets the table be built again without leaking the old lists.
    FREEPROPERTYVALUELISTS();
    g_lists = new (std::nothrow) std::vector<std::unique_ptr<VALUELIST>>(kValueListCount);
    // A failed allocation of the table leaves g_lists null, and the function answers 1.
    if (!g_lists) return 1;
    auto& l = *g_lists;
    l[0] = std::make_unique<VALUELIST>();
    l[1] = std::make_unique<ItemList>();
    l[1]->flags = VL_CHOICES;
    l[2] = text_list(29200, true);
    l[3] = text_list(29201, true);
    l[4] = text_list(29202, false);
    l[5] = std::make_unique<ProcedureList>();
    for (uint16_t n = 6; n <= 37; ++n)
        l[n] = text_list(static_cast<uint16_t>(29203 + n - 6), n == 16 || n == 18 || n == 19);
    l[38] = text_list(29235, true);
    l[39] = text_list(29238, true);
    // SetNumber, SetDate, SetDisplay, SetSystem, HelpAbout, SetMessages, SetTime, PrinterSetup.
    static const uint16_t kCommands[] = {
        cmd::kOptionsNumberFormat, cmd::kOptionsDateFormat, cmd::kOptionsDisplay,    cmd::kOptionsSystem,
        cmd::kHelpAboutQuaxel,     cmd::kOptionsMessages,   cmd::kOptionsTimeFormat, cmd::kFilePrintSetup};
    // List 40 runs the first command in kCommands and list 47 runs the last.
    for (uint16_t n = 40; n <= 47; ++n) l[n] = std::make_unique<CommandList>(kCommands[n - 40]);
    l[48] = text_list(29239, true);
    l[49] = std::make_unique<CommandList>(cmd::kFilePageSetup);  // PageSetup
    l[50] = std::make_unique<ColourList>();
    l[51] = std::make_unique<CommandList>(cmd::kUtilitiesSendMail);  // SendMail
    l[52] = std::make_unique<ElementList>();
    l[52]->flags = VL_CHOICES;
    // Lists 53 to 67 read strings 29240 to 29254 as text; with these, every index below
    // kValueListCount holds a list.
    for (uint16_t n = 53; n <= 67; ++n) l[n] = text_list(static_cast<uint16_t>(29240 + n - 53), false);
    return 0;
}

void FREEPROPERTYVALUELISTS() {
    // Deleting the vector destroys each list, so any pointer returned by VALUELISTBYNUMBER is
    // invalid afterwards.
    delete g_lists;
    g_lists = nullptr;
}

VALUELIST* VALUELISTBYNUMBER(uint16_t n) {
    // The answer is null before the table is built and for any n of kValueListCount or more.
    if (!g_lists || n >= g_lists->size()) return nullptr;
    return (*g_lists)[n].get();
}

}  // namespace qx::objects::core

// The lists of the Object Properties window: the classes, the live objects
// of a class, the member lines of an object under the member filter, and
// the text of one line.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "objects/core/valuelist.h"
#include "objects/propwindow/propwindow.h"
#include "qx/msgnum.h"
#include "qx/resources.h"

namespace qx::objects::propwindow {

using namespace core;

namespace {

// A group of the filter: a member name, and the value lists under which it
// belongs (none given: any list).
struct GroupName {
    // list_a of -1 means the name belongs under any value list. Otherwise the member's value list
    // must equal list_a or list_b.
    const char* name;
    int16_t list_a = -1, list_b = -1;
};

const GroupName kText[] = {{"Caption"}, {"Name"}, {"Driver"}, {"PortName"}, {"HelpText"},
                           {"PrinterName"}, {"Text"}, {"Tag"}, {"ImageName"}};
const GroupName kColor[] = {{"Color"}, {"EditColor"}, {"ForeColor"}, {"BackColor"},
                            {"BorderColor"}, {"FillColor"}, {"WindowsDefaults"}};
const GroupName kFont[] = {{"DisplayFont"}, {"Font"}, {"EditFont"}, {"RequestFont"}, {"FontName"},
                           {"FontSize"}, {"FontBold"}, {"FontItalic"}, {"FontUnderline"}, {"FontString"},
                           {"FontDevice"}, {"FontPitch"}, {"FontCharSet"}};
// Alignment counts as style only with value list 9 or 24, and ViewStyle only with 10.
// WindowsDefaults is in both this group and kColor, so it shows under both filters.
const GroupName kStyle[] = {
    {"HelpContextID"}, {"ScaleMode"}, {"BackVisible"}, {"ForeVisible"}, {"BorderVisible"}, {"Shadow"},
    {"ViewStyle", 10}, {"Stretch"}, {"Printable"}, {"Alignment", 9, 24}, {"BorderWidth"}, {"FillStyle"},
    {"StepWidth"}, {"SectionH"}, {"SectionV"}, {"Enabled"}, {"Visible"}, {"WindowsDefaults"},
    {"TabIndex"}, {"TabStop"}, {"ReadOnly"}, {"MultiLine"}, {"MultiSelect"}, {"ScrollBars", 26, 25},
    {"Sorted"}, {"TextStyle"}, {"ScrollEnable", 21, 22}, {"Style", 12}, {"WindowState"}, {"MinButton"},
    {"MaxButton"}, {"ControlBoxes"}, {"NoKeyboardEquivalent"}, {"Ctl3d"}, {"ForePattern"}, {"WantReturn"}};
const GroupName kSize[] = {{"Left"}, {"Top"}, {"Width"}, {"Height"}, {"X1"}, {"Y1"}, {"X2"}, {"Y2"}};

template <size_t N>
bool in_group(const GroupName (&group)[N], const OBMEMBER* m) {
    for (const GroupName& g : group) {
        if (strcasecmp(g.name, m->name) != 0) continue;
        if (g.list_a < 0 || m->value_list == g.list_a || m->value_list == g.list_b) return true;
    }
    return false;
}

// Slots of these two classes count as events: FILTER_EVENTS shows them and FILTER_OBJECTS hides
// them.
bool is_port_class(const OBCLASSDESC* d) { return d && (d->name_id == 26365 || d->name_id == 26366); }

// Slot objects whose slot line shows no value once expanded and whose
// sub-lines begin with their first member.
bool is_whole_slot_class(const OBCLASSDESC* d) {
    return d && (d->name_id == 26361 || d->name_id == 26332 || d->name_id == 26334 || d->name_id == 26360);
}

// The class's members of the kinds property and method, in table order
// (without moving the class's member iteration).
std::vector<OBMEMBER*> properties_and_methods(const OBCLASSDESC* d) {
    // A member is kept when either of the two low bits of its kind is set.
    std::vector<OBMEMBER*> out;
    for (OBMEMBER* m : d->members)
        if ((m->kind & 0x0F) & 3) out.push_back(m);
    return out;
}

OBMEMBER* first_property_or_method(const OBCLASSDESC* d) {
    for (OBMEMBER* m : d->members)
        if ((m->kind & 0x0F) & 3) return m;
    return nullptr;
}

OBJECT* slot_object(OBJECT* object, const OBMEMBER* slot) {
    // A slot index past the object's slots gives null instead of reading outside the vector.
    return slot->slot < object->slots.size() ? object->slots[slot->slot] : nullptr;
}

void trim_trailing(std::string* s) {
    while (!s->empty() && s->back() == ' ') s->pop_back();
}

}  // namespace

// Slot members never count as properties, so FILTER_PROPERTIES and the group filters skip them.
// FILTER_OBJECTS keeps object-typed properties and slots, but not slots whose class is 26331 or a
// port class; a null slot_class keeps the slot. Unknown filters pass everything.
bool filter_passes(uint16_t filter, const OBMEMBER* m, const OBCLASSDESC* slot_class) {
    const bool property = !m->is_method() && !m->is_slot();
    switch (filter) {
    case FILTER_ALL: return true;
    case FILTER_PROPERTIES: return property;
    case FILTER_METHODS: return m->is_method();
    case FILTER_OBJECTS:
        if (m->is_slot()) return !(slot_class && (slot_class->name_id == 26331 || is_port_class(slot_class)));
        return property && m->type == MT_OBJECT;
    case FILTER_EVENTS: return m->is_slot() && is_port_class(slot_class);
    case FILTER_TEXT: return property && in_group(kText, m);
    case FILTER_COLOR: return property && in_group(kColor, m);
    case FILTER_FONT: return property && in_group(kFont, m);
    case FILTER_STYLE: return property && in_group(kStyle, m);
    case FILTER_SIZE: return property && in_group(kSize, m);
    // A property in none of the five groups that is not object-typed shows here; one in any group
    // does not.
    case FILTER_OTHER:
        return property && m->type != MT_OBJECT && !in_group(kText, m) && !in_group(kColor, m) &&
               !in_group(kFont, m) && !in_group(kStyle, m) && !in_group(kSize, m);
    default: return true;
    }
}

// Builds "name", "name\tvalue" or "value" from the mode bits. A method line is its name with "()"
// and nothing more, whatever the other bits say. With no object, only the name part is produced,
// plus the tab when the value was asked for.
uint16_t OBPROPLINETEXT(uint16_t mode, std::string* out, OBMEMBER* member, OBJECT* object) {
    out->clear();
    if (mode & LT_NAME) {
        out->append(member->name);
        if (member->is_method()) {
            out->append("()");
            return 0;
        }
        if (mode & LT_VALUE) out->push_back('\t');
    }
    if (!(mode & LT_VALUE) || !object) return 0;
    std::string value;
    // A slot line shows the value of its object's first property or method, built by this same
    // function without the name bit. An empty slot, a class with no such member, or a first member
    // that is a method each give kCantFindPropertyOrMethod.
    if (member->is_slot()) {
        OBJECT* cell = slot_object(object, member);
        OBMEMBER* first = cell ? first_property_or_method(cell->desc) : nullptr;
        if (!first) return msg::kCantFindPropertyOrMethod;
        if (first->is_method()) return msg::kCantFindPropertyOrMethod;
        if (uint16_t err = OBPROPLINETEXT(static_cast<uint16_t>(mode & ~LT_NAME), &value, first, cell)) return err;
        out->append(value);
        return 0;
    }
    // An object-typed property shows the Nothing string for a null object, the name of its first
    // item when it has items, or else its own name followed by string 20910. A failed read or an
    // unnamed object leaves the value empty.
    if (member->type == MT_OBJECT) {
        DMLVALUE v{};
        if (object->GetProperty(member, &v) == 0) {
            OBJECT* o = object_of(&v);
            char name[32] = {};
            if (!o) {
                value = load_oem_string(kNothingId);
            } else if (OBJECT* item = o->GetFirstItem()) {
                if (item->GetName(name) == 0) value = name;
            } else if (o->GetName(name) == 0 && name[0]) {
                value = std::string(name) + load_oem_string(20910);
            }
        }
    } else {
        // Holds at most 100 characters plus the terminator. Leading spaces are dropped here and
        // trailing spaces at the end.
        char buffer[101] = {};
        if (object->GetMemberText(member, buffer, sizeof buffer) == 0) {
            const char* p = buffer;
            while (*p == ' ') ++p;
            value = p;
            // With the label bit set and a value list that offers choices, the label is shown:
            // value 1 with entry "1=Yes" shows "Yes". An entry without '=' is shown whole.
            VALUELIST* list = (mode & LT_LABEL) ? VALUELISTBYNUMBER(member->value_list) : nullptr;
            std::string entry;
            if (list && (list->GetFlags() & VL_CHOICES) && list->FindValue(value, &entry) == 0) {
                const size_t eq = entry.find('=');
                value = eq == std::string::npos ? entry : entry.substr(eq + 1);
            }
        }
    }
    trim_trailing(&value);
    out->append(value);
    return 0;
}

std::vector<ListEntry> OBPROPFILLCLASSES(MODELOBJECT* model) {
    std::vector<ListEntry> out;
    // The call with 0x80 starts the walk over the Model's classes, and each call with 0 takes the
    // next one; only CF_LISTED classes are kept.
    for (OBCLASSDESC* d = MODELNEXTCLASS(model, 0x80); d; d = MODELNEXTCLASS(model, 0))
        if (d->flags & CF_LISTED) out.push_back({d->name(), d});
    return out;
}

std::vector<ListEntry> OBPROPFILLOBJECTS(MODELOBJECT* model, OBCLASSDESC* desc, int* selected) {
    std::vector<ListEntry> out;
    *selected = -1;
    // For a class flagged CF_DERIVED, 0x100 is added to both the starting call and the following
    // calls of the object walk.
    const uint16_t derived = (desc->flags & CF_DERIVED) ? 0x100 : 0;
    for (OBJECT* o = MODELNEXTOBJECT(0x80 | derived, desc); o; o = MODELNEXTOBJECT(derived, desc)) {
        std::string path;
        // Objects that are destroyed, have no home, or whose path cannot be built are left out.
        // The path becomes the line text.
        if (o->destroyed || !o->home || OBPATHNAME(o, 2, &path)) continue;
        out.push_back({path, o});
    }
    sort_lines(&out);
    // The first line is selected by default. When the Model shows an object of this class, the
    // selection moves to the first line that begins with its path (ignoring case), or to -1 if no
    // line does.
    if (!out.empty()) {
        *selected = 0;
        OBJECT* shown = model->object_shown;
        std::string path;
        if (shown && !shown->destroyed && shown->desc == desc && OBPATHNAME(shown, 2, &path) == 0) {
            *selected = -1;
            for (size_t i = 0; i < out.size(); ++i)
                if (strncasecmp(out[i].text.c_str(), path.c_str(), path.size()) == 0) {
                    *selected = static_cast<int>(i);
                    break;
                }
        }
    } else if (desc->newest && !desc->newest->destroyed) {
        out.push_back({desc->name(), desc->newest});
        *selected = 0;
    }
    // The class shown is set even when the list stays empty; member_lines falls back to it when it
    // has no live object.
    model->class_shown = desc;
    return out;
}

void sort_lines(std::vector<ListEntry>* lines) {
    // The sort is stable, so lines that differ only in case keep their order.
    std::stable_sort(lines->begin(), lines->end(),
                     [](const ListEntry& a, const ListEntry& b) { return strcasecmp(a.text.c_str(), b.text.c_str()) < 0; });
}

std::vector<ListEntry> member_lines(MODELOBJECT* model, uint16_t filter, OBJECT* object, bool* no_object) {
    std::vector<ListEntry> lines;
    *no_object = !object || object->destroyed;
    OBCLASSDESC* desc = *no_object ? model->class_shown : object->desc;
    if (!desc) return lines;
    std::string text;
    // 0x87 starts the walk over the class's members and 7 continues it.
    for (OBMEMBER* m = MODELNEXTMEMBER(desc, 0x87); m; m = MODELNEXTMEMBER(desc, 7)) {
        // Non-slot members, and every member when no object is listed, give one line each. With no
        // object the text is just the name with a tab, or the name with "()" for a method.
        if (!m->is_slot() || *no_object) {
            const OBCLASSENTRY* slot_entry = m->is_slot() ? OBCLASSBYID(m->slot_class) : nullptr;
            if (!filter_passes(filter, m, slot_entry ? slot_entry->desc : nullptr)) continue;
            if (OBPROPLINETEXT(7, &text, m, *no_object ? nullptr : object)) continue;
            lines.push_back({text, *no_object ? nullptr : m});
            continue;
        }
        OBJECT* cell = slot_object(object, m);
        // A slot is listed only when its object exists, its class carries CF_WINDOW8, and that
        // class has a property or method to show.
        if (!cell || !(cell->desc->flags & CF_WINDOW8) || !first_property_or_method(cell->desc)) continue;
        if (!filter_passes(filter, m, cell->desc)) continue;
        const bool expanded = (m->marks & kExpanded) != 0;
        const bool whole = is_whole_slot_class(cell->desc);
        std::string line = m->name;
        // An expanded slot of a whole-slot class shows only its name. Otherwise its first member's
        // value follows a tab, and if that fails a slot of class 26331 still gets the tab.
        if (!(expanded && whole)) {
            std::string value;
            if (OBPROPLINETEXT(LT_VALUE | LT_LABEL, &value, m, object) == 0) line += "\t" + value;
            else if (cell->desc->name_id == 26331) line += "\t";
        }
        lines.push_back({line, m});
        if (!expanded) continue;
        const std::vector<OBMEMBER*> subs = properties_and_methods(cell->desc);
        // Sub-lines read "slot.Name\tvalue" and carry the slot member as data, for
        // OBPROPRESOLVESLOT. Outside the whole-slot classes the first member is skipped, because
        // its value already shows on the slot line.
        for (size_t i = whole ? 0 : 1; i < subs.size(); ++i) {
            OBMEMBER* sub = subs[i];
            std::string value;
            OBPROPLINETEXT(7, &value, sub, cell);
            lines.push_back({std::string(m->name) + "." + value, m});
        }
    }
    sort_lines(&lines);
    return lines;
}

// The member name is the line's text before its first tab. Example: "Font.Size()\t" gives "Size",
// looked up in the slot object's class. A line without a dot is the slot line itself, and a null
// object or empty slot gives 2.
uint16_t OBPROPRESOLVESLOT(OBJECT* object, OBMEMBER* slot, const std::string& line, OBJECT** slot_object_out,
                           OBMEMBER** member) {
    *member = nullptr;
    OBJECT* cell = object ? slot_object(object, slot) : nullptr;
    *slot_object_out = cell;
    if (!cell) return 2;
    const std::string name = line.substr(0, line.find('\t'));
    const size_t dot = name.find('.');
    if (dot == std::string::npos) {
        *member = first_property_or_method(cell->desc);
        return *member ? 1 : 2;
    }
    std::string rest = name.substr(dot + 1);
    // A trailing "()" is dropped only when something comes before it.
    if (rest.size() > 2 && rest.compare(rest.size() - 2, 2, "()") == 0) rest.resize(rest.size() - 2);
    *member = OBFINDMEMBER(rest.c_str(), cell->desc);
    return *member ? 0 : 2;
}

}  // namespace qx::objects::propwindow

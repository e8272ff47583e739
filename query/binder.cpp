// The expression cruncher: binds line-crunched text to the running system.
// Every name becomes a reference to a field, a variable or an object type,
// or a late-bound record that the interpreter resolves when the line runs;
// plain blanks are dropped. The reference layouts are described in
// qx/exprcrunch.h.
#include <cstring>
#include <string>

#include "qr_internal.h"
#include "qx/cruncher.h"
#include "qx/errortext.h"
#include "qx/exprcrunch.h"
#include "qx/reftable.h"
#include "qxplat/error.h"

namespace qx::query {
namespace {

// Declaring state of the statement being crunched.
enum : uint8_t { kNotDeclaring = 0, kDeclareGlobal = 1, kDeclare = 2 };

// Records the insert text for the message, at most limit bytes, then throws the message number;
// EXVCRUNCHINFO catches it and returns it.
[[noreturn]] void fail(uint16_t error, const char* insert = nullptr, size_t limit = 0) {
    if (insert) QXSETERRORTEXT(insert, static_cast<uint16_t>(limit));
    qxplat::Throw(error);
}

// One forward pass: i_ reads the source, o_ writes the output, and mark_ holds where the current
// element's output began.
class Binder {
public:
    Binder(REPORTHOST* host, const uint8_t* source, uint8_t* out, size_t capacity, uint16_t flags,
           FILEOBJECT* default_file)
        : host_(host), s_(source), out_(out), capacity_(capacity), flags_(flags), default_file_(default_file) {
        // Without a host or procedure depth the depth is 0, and new variables go to the global
        // list.
        depth_ = host && host->procedure_depth ? *host->procedure_depth : 0;
        globals_ = host ? host->globals : nullptr;
        locals_ = host && host->locals ? *host->locals : nullptr;
    }

    // Binds the whole text; throws the message number of a failure.
    void run() {
        // A program line's leading label is passed over unbound.
        if (flags_ & EXV_PROGRAM_LINE) skip_label();
        while (s_[i_]) {
            // Each element starts a new mark, so a failure cuts the output back to before the
            // element that failed.
            mark_ = o_;
            const uint8_t c = s_[i_];
            if (is_letter(c) || c == '_') {
                name();
            } else if (c == ' ') {
                ++i_;
            } else if (c == '"') {
                copy_element();
            } else if (c == '\'') {
                // An apostrophe starts a comment: the rest of the line is copied unbound.
                copy_rest();
            } else if (c == ':') {
                put(c);
                ++i_;
                // A colon ends the statement, so any declaring state and parenthesis count end
                // with it.
                declaring_ = kNotDeclaring;
                parens_ = 0;
            } else if (c == kTokenLead) {
                token();
            } else if (c == kIndentCode) {
                copy_element();
            } else if (is_digit(c) || c == '.') {
                number();
            } else {
                put(c);
                ++i_;
                // Parentheses are counted only while declaring, to tell the names being declared
                // from those inside parentheses.
                if (declaring_ && c == '(') ++parens_;
                if (declaring_ && c == ')') --parens_;
            }
        }
        mark_ = o_;
        // put always leaves one byte free, so the terminating NUL fits.
        out_[o_] = 0;
    }

    // Cuts the output where the failing element began.
    void cut() { out_[mark_] = 0; }
    size_t length() const { return o_; }
    size_t source_length() const { return i_; }
    bool variables_only() const { return variables_only_; }
    void note_variable_slots(uint16_t* slots, uint16_t room) {
        slots_ = slots;
        slot_room_ = room;
    }
    uint16_t variable_slot_count() const { return slot_count_; }

private:
    REPORTHOST* host_;
    const uint8_t* s_;
    uint8_t* out_;
    size_t capacity_;  // bytes, NUL included
    uint16_t flags_;
    FILEOBJECT* default_file_;
    uint8_t depth_;
    LISTHEAD* globals_;
    LISTHEAD* locals_;
    size_t i_ = 0, o_ = 0, mark_ = 0;
    uint8_t declaring_ = kNotDeclaring;  // D
    uint8_t parens_ = 0;                 // P, in 8 bits
    uint16_t last_token_ = 0;            // T
    bool wrote_variable_ = false;        // V
    // Whether every name was a suffixed variable found, made or declared
    // (not as GLOBAL): the output and the variables made then depend on the
    // variable lists alone.
    bool variables_only_ = true;
    uint16_t* slots_ = nullptr;  // offsets of variable reference slots, when asked
    uint16_t slot_room_ = 0;
    uint16_t slot_count_ = 0;

    // Fails once only the NUL's byte would remain: with capacity 10 at most 9 bytes are written.
    void put(uint8_t b) {
        if (o_ + 1 >= capacity_) fail(msg::kStringTooLong);
        out_[o_++] = b;
    }
    void put(const uint8_t* p, size_t n) {
        for (size_t k = 0; k < n; ++k) put(p[k]);
    }
    void put(const char* p, size_t n) { put(reinterpret_cast<const uint8_t*>(p), n); }

    // Copies the element at the source position whole.
    void copy_element() {
        const size_t n = element_size(s_ + i_);
        put(s_ + i_, n);
        i_ += n;
    }
    void copy_rest() {
        while (s_[i_]) put(s_[i_++]);
    }

    // The label runs to the first blank, token or indent code; after a blank the scan resumes past
    // it, after an indent code past the code and its next byte, and a line that is all label is
    // skipped whole. If a token ends the label, i_ stays 0 and the line is bound from its start.
    void skip_label() {
        size_t j = 0;
        while (s_[j] && s_[j] != kTokenLead && s_[j] != ' ' && s_[j] != kIndentCode) ++j;
        if (s_[j] == ' ') i_ = j + 1;
        else if (s_[j] == kIndentCode) i_ = s_[j + 1] ? j + 2 : j + 1;
        else if (s_[j] == 0) i_ = j;
    }

    void token() {
        const uint8_t kind = s_[i_ + 1];
        // An element already carrying a reference kind was bound before and is copied as it
        // stands.
        if (is_reference_kind(kind)) {  // bound already
            last_token_ = kind;
            copy_element();
            return;
        }
        const uint16_t id = token_at(s_ + i_);
        copy_element();
        // A zero id is copied without any effect on the state.
        if (!id) return;
        last_token_ = id;
        switch (id) {
        case TK_CALL:
        case TK_SUB:
        case TK_FUNCTION:
            while (s_[i_] == ' ') ++i_;
            while (is_word_char(s_[i_]) || s_[i_] == '.') put(s_[i_++]);
            if (id != TK_CALL) {
                declaring_ = kDeclare;
                // parens_ is 8 bits, so the first '(' wraps 0xFF to 0: in FUNCTION f(a%, b%) only
                // a% and b% are declared, and the closing ')' wraps back to 0xFF.
                parens_ = 0xFF;  // only names inside the parameter parentheses are declared
            }
            break;
        case TK_DIM:
            declaring_ = kDeclare;
            break;
        case TK_GLOBAL:
            declaring_ = kDeclareGlobal;
            variables_only_ = false;
            break;
        case TK_REM:
        case TK_SQL:
            copy_rest();
            break;
        case TK_GOSUB:
        case TK_GOTO:
        case TK_RESTORE:
        case TK_RESUME:
            while (s_[i_] && s_[i_] != '\'' && s_[i_] != ':' && token_at(s_ + i_) != TK_ELSE) copy_element();
            break;
        case TK_FN:
            while (s_[i_] && s_[i_] != '(') copy_element();
            break;
        default:
            break;
        }
    }

    // Copies digits and points and, when the number continues, an exponent: 'e' with a crunched
    // sign token ("1e-5"), or 'e' with blanks and digits, which lose the blanks ("2e 5" becomes
    // "2e5").
    void number() {
        auto number_char = [&](uint8_t c) { return is_digit(c) || c == '.'; };
        while (number_char(s_[i_])) put(s_[i_++]);
        if (s_[i_] != 'e') return;
        const uint8_t* e = s_ + i_;
        if (e[1] == kTokenLead && (e[2] == TK_PLUS || e[2] == TK_MINUS) && number_char(e[3])) {
            put(e, 3);
            i_ += 3;
        } else {
            size_t j = i_ + 1;
            while (s_[j] == ' ') ++j;
            // The source position stays on the 'e', so the next pass of run binds it as a name.
            if (!number_char(s_[j])) return;  // the e begins a name
            put('e');
            i_ = j;
        }
        while (number_char(s_[i_])) put(s_[i_++]);
    }

    // A name and its suffix, then what it binds to.
    void name() {
        // Names may hold blanks; at most 31 characters are taken and trailing blanks dropped, so
        // "cust name %" binds as "cust name%".
        std::string base;
        while (base.size() < 31 && (is_word_char(s_[i_]) || s_[i_] == ' ')) base.push_back(char(s_[i_++]));
        while (!base.empty() && base.back() == ' ') base.pop_back();
        std::string suffix;
        bool indirect = false;
        const uint8_t c = s_[i_];
        // Suffixes are !%, #% and &% in two bytes, $, % or %%; $$ is a $ that also marks the name
        // indirect.
        if ((c == '!' || c == '#' || c == '&') && s_[i_ + 1] == '%') {
            suffix.assign(reinterpret_cast<const char*>(s_ + i_), 2);
            i_ += 2;
        } else if (c == '$') {
            suffix = "$";
            ++i_;
            if (s_[i_] == '$') {
                indirect = true;
                ++i_;
            }
        } else if (c == '%') {
            suffix = "%";
            ++i_;
            if (s_[i_] == '%') {
                suffix += "%";
                ++i_;
            }
        }
        const std::string full = base + suffix;
        // Every name is held to kMaxFieldName, a suffixed one also to kMaxVariableName.
        if (full.size() > kMaxFieldName || (!suffix.empty() && full.size() > kMaxVariableName))
            fail(msg::kNameTooLong, full.c_str(), kMaxFieldName);
        // Each path below writes the kind byte that follows this token lead, or fails.
        put(kTokenLead);
        if (indirect) indirect_name(full);
        else if (!suffix.empty()) variable(full);
        else if (s_[i_] == '.') dotted(full);
        else plain(full);
    }

    LISTHEAD* declaring_list() const {
        // Locals inside a procedure unless the statement is GLOBAL or no local list exists;
        // globals otherwise.
        return depth_ && declaring_ != kDeclareGlobal && locals_ ? locals_ : globals_;
    }
    VARRECORD* find_variable(const std::string& name) const {
        return TXTVAR(name.c_str(), globals_, locals_, depth_);
    }
    // A variable that may begin a member chain or stand for a plain name.
    VARRECORD* chain_variable(const std::string& name) const {
        VARRECORD* v = find_variable(name);
        // Under EXV_SYSTEM_VARS only system variables may stand here; others are treated as not
        // found.
        if (v && (flags_ & EXV_SYSTEM_VARS) && !(v->flags & VAR_SYSTEM)) return nullptr;
        return v;
    }
    bool paren_follows() const {
        size_t j = i_;
        while (s_[j] == ' ') ++j;
        return s_[j] == '(';
    }
    VARRECORD* make_variable(const std::string& name, LISTHEAD* list) {
        VARRECORD* v = nullptr;
        if (uint16_t e = EXMAKVAR(name.c_str(), list, &v, globals_)) fail(e, name.c_str(), kMaxVariableName);
        return v;
    }

    // Writes the kind byte and the 4-byte id that qx_ref_bind gives for the record; an id of 0
    // fails as out of memory.
    void reference(uint8_t kind, void* record, uint16_t table) {
        const uint32_t id = qx_ref_bind(record, table);
        if (!id) fail(msg::kNoMemory);
        uint8_t slot[4];
        ref_put(slot, id);
        put(kind);
        put(slot, 4);
    }
    void write_field(FIELDREC* f, uint8_t kind) {
        reference(kind, f, QXREF_FIELD);
        // Under EXV_MARK_USED the field's file is flagged as referenced too.
        if ((flags_ & EXV_MARK_USED) && f->file) f->file->host.reference |= FHR_REFERENCED;
    }
    void write_type(const std::string& name) {
        variables_only_ = false;
        void* type = host_ && host_->obtype ? host_->obtype(name.c_str()) : nullptr;
        if (!type) fail(msg::kInvalidObjectType, name.c_str(), kMaxFieldName);
        reference(kRefObjectType, type, QXREF_OBJTYPE);
        // The id just written is read back from the last 4 output bytes to remember the type's
        // name under it.
        remember_type_name(ref_get(out_ + o_ - 4), name.c_str());
    }

    // A name with a type suffix.
    void variable(const std::string& name) {
        VARRECORD* v = nullptr;
        if (declaring_ && parens_ == 0) {
            LISTHEAD* list = declaring_list();
            LISTNODE* node = nullptr;
            // An existing name is accepted only when a parenthesis follows it; otherwise it is
            // already declared.
            if (list && LISTFINDKEY(list, name.c_str(), &node) == 0 && node) {
                if (!paren_follows()) fail(msg::kAlreadyDeclared, name.c_str(), kMaxVariableName);
                v = reinterpret_cast<VARRECORD*>(node);
            } else {
                // EXV_VARS_EXIST forbids making variables; an unknown name fails instead.
                if (flags_ & EXV_VARS_EXIST) fail(msg::kVariableUndefined, name.c_str(), kMaxVariableName);
                v = make_variable(name, list);
            }
        } else {
            v = find_variable(name);
            if (!v) {
                if (flags_ & EXV_VARS_EXIST) fail(msg::kVariableUndefined, name.c_str(), kMaxVariableName);
                // A new variable is local inside a procedure unless the statement is ERASE or no
                // local list exists.
                v = make_variable(name, depth_ && last_token_ != TK_ERASE && locals_ ? locals_ : globals_);
            }
        }
        // Only one marking applies, in this order of precedence.
        if (flags_ & EXV_MARK_USED) v->flags |= VAR_MARK_USED;
        else if (flags_ & EXV_MARK_VARS) v->flags |= VAR_MARK;
        else if (flags_ & EXV_MARK_VARS2) v->flags2 |= VAR2_MARK;
        reference(kRefVariable, v, QXREF_VARIABLE);
        if (!slots_) return;
        // Each slot holds the output offset of a variable's 4-byte id; once the room is full the
        // output no longer counts as variables only.
        if (slot_count_ < slot_room_) slots_[slot_count_++] = static_cast<uint16_t>(o_ - 4);
        else variables_only_ = false;
    }

    // A name ending in two dollar signs: the text of its variable names the target.
    void indirect_name(const std::string& name) {
        variables_only_ = false;
        VARRECORD* v = find_variable(name);
        if (!v) fail(msg::kVariableUndefined, name.c_str(), kMaxVariableName);
        std::string value;
        if (v->value.type == DML_TEXT && v->value.v.str.text)
            value.assign(v->value.v.str.text, v->value.v.str.len);
        const size_t point = value.find('.');
        std::string field = value.substr(0, point);
        std::string file = point == std::string::npos ? std::string() : value.substr(point + 1);
        if (field.size() > kMaxFieldName || file.size() > kMaxFieldName)
            fail(msg::kNameTooLong, value.c_str(), kMaxFieldName);
        while (!field.empty() && field.back() == ' ') field.pop_back();
        while (!file.empty() && file.back() == ' ') file.pop_back();
        if (field.empty()) fail(msg::kFieldNotFound, value.c_str(), kMaxFieldName);
        if (field.back() == '$' || field.back() == '%') {
            if (field.size() > kMaxVariableName) fail(msg::kNameTooLong, field.c_str(), kMaxFieldName);
            variable(field);
        } else if (point != std::string::npos) {
            qualified(field, file);
        } else {
            plain(field);
        }
    }

    // A field name followed by a point: a member chain of a variable, or field.file.
    void dotted(const std::string& name) {
        variables_only_ = false;
        // A variable here begins a member chain, bound late with the chain copied from its point
        // on.
        if (VARRECORD* v = chain_variable(name)) {
            if (flags_ & EXV_NO_LATE) fail(msg::kFieldNotFound, name.c_str(), kMaxFieldName);
            late(v, 0, std::string());
            return;
        }
        ++i_;  // the point
        std::string file;
        // The file after the point is a quoted name, a word, or a word ending in $, whose
        // variable's text names the file.
        if (s_[i_] == '"') {
            ++i_;
            while (s_[i_] && s_[i_] != '"') file.push_back(char(s_[i_++]));
            if (s_[i_]) ++i_;
        } else {
            while (is_word_char(s_[i_])) file.push_back(char(s_[i_++]));
            if (s_[i_] == '$') {
                ++i_;
                file += '$';
                VARRECORD* fv = find_variable(file);
                if (!fv) fail(msg::kVariableUndefined, file.c_str(), kMaxVariableName);
                const std::string typed = file;
                file.clear();
                if (fv->value.type == DML_TEXT && fv->value.v.str.text)
                    file.assign(fv->value.v.str.text, fv->value.v.str.len);
                if (file.size() > kMaxFieldName) fail(msg::kNameTooLong, file.c_str(), kMaxFieldName);
            }
        }
        if (file.size() > kMaxFieldName) fail(msg::kNameTooLong, file.c_str(), kMaxFieldName);
        qualified(name, file);
    }

    // Field F of file N.
    void qualified(const std::string& field, const std::string& file) {
        variables_only_ = false;
        bool named = false;
        FIELDREC* f = nullptr;
        WINDOWCONTEXT* cur = current_window(host_);
        // The current window's open files are searched first, then, unless EXV_CURRENT_WINDOW,
        // every other window's; named records that the file was found even if the field was not.
        if (cur) {
            if (FILEOBJECT* fo = find_file(&cur->open_files, file.c_str())) {
                named = true;
                f = find_field(fo, field.c_str());
            }
        }
        if (!f && !(flags_ & EXV_CURRENT_WINDOW)) {
            if (LISTHEAD* windows = window_list(host_)) {
                for (LISTNODE* n = windows->first; n && !f; n = n->next) {
                    auto* w = reinterpret_cast<WINDOWCONTEXT*>(n);
                    if (w == cur) continue;
                    if (FILEOBJECT* fo = find_file(&w->open_files, file.c_str())) {
                        named = true;
                        f = find_field(fo, field.c_str());
                    }
                }
            }
        }
        if (f) {
            write_field(f, kRefQualField);
            return;
        }
        if (flags_ & EXV_OPEN_FILES) {
            // The file is opened only when no searched window has it open; the mode depends on
            // EXV_OPEN_MODE_161.
            if (!named && host_ && host_->repfopen) {
                FILEOBJECT* opened = nullptr;
                const uint16_t mode = (flags_ & EXV_OPEN_MODE_161) ? 161 : 33;
                if (uint16_t e = host_->repfopen(host_, file.c_str(), 0, mode, &opened))
                    fail(e, file.c_str(), kMaxFieldName);
                if ((f = find_field(opened, field.c_str()))) {
                    write_field(f, kRefQualField);
                    return;
                }
            }
            // With EXV_OPEN_FILES a field still not found goes to unbound, which makes a late
            // record or fails.
            unbound(field, &file);
            return;
        }
        if (flags_ & EXV_NO_LATE) fail(msg::kFieldNotFound, field.c_str(), kMaxFieldName);
        late(nullptr, 0, pair_text(field, file));
    }

    // The text is a point, the field, then the file name as FNAMEQ writes it.
    static std::string pair_text(const std::string& field, const std::string& file) {
        char quoted[40];
        FNAMEQ(quoted, file.c_str());
        return "." + field + quoted;
    }

    // A name without a suffix or point.
    void plain(const std::string& name) {
        variables_only_ = false;
        if (declaring_) {
            // While declaring, the first name after AS or NEW is an object type and later names
            // are new variables.
            if (last_token_ == TK_AS || last_token_ == TK_NEW) {
                write_type(name);
                last_token_ = TK_DIM;  // only the first name after AS or NEW is a type
                return;
            }
            if (name.size() > kMaxVariableName) fail(msg::kNameTooLong, name.c_str(), kMaxFieldName);
            VARRECORD* v = make_variable(name, declaring_list());
            reference(kRefVariable, v, QXREF_VARIABLE);
            return;
        }
        // A name followed by ! or ( that is a variable begins a member chain and is bound late.
        if (s_[i_] == '!' || s_[i_] == '(') {
            if (VARRECORD* v = chain_variable(name)) {
                if (flags_ & EXV_NO_LATE) fail(msg::kFieldNotFound, name.c_str(), kMaxFieldName);
                late(v, 0, std::string());
                return;
            }
        }
        // The default file is tried first, then, under EXV_ALL_FILES, the open files through
        // CHKFIELD, limited to the current window under EXV_CURRENT_WINDOW.
        FIELDREC* f = find_field(default_file_, name.c_str());
        if (!f && (flags_ & EXV_ALL_FILES)) {
            WINDOWCONTEXT* cur = current_window(host_);
            f = CHKFIELD(cur ? &cur->open_files : nullptr, name.c_str(), default_file_,
                         (flags_ & EXV_CURRENT_WINDOW) ? nullptr : window_list(host_));
        }
        if (f) {
            write_field(f, kRefField);
            return;
        }
        unbound(name, nullptr);
    }

    // A name that is no field: an object type after NEW, a variable, or a
    // late-bound record.
    void unbound(const std::string& name, const std::string* file) {
        variables_only_ = false;
        if (!file) {
            // After NEW, once unbound has written a variable, the name is taken as an object type.
            if (last_token_ == TK_NEW && wrote_variable_) {
                write_type(name);
                return;
            }
            if (VARRECORD* v = chain_variable(name)) {
                reference(kRefVariable, v, QXREF_VARIABLE);
                wrote_variable_ = true;
                return;
            }
        }
        if (flags_ & EXV_NO_LATE) fail(msg::kFieldNotFound, name.c_str(), kMaxFieldName);
        // The flag byte is 1 only for a bare name with no file.
        if (file) late(nullptr, 0, pair_text(name, *file));
        else late(nullptr, 1, "." + name);
    }

    // A late-bound record: its head and text, then the rest of the member
    // chain as it stands in the source.
    void late(VARRECORD* v, uint8_t flag, const std::string& text) {
        variables_only_ = false;
        put(kRefLateBound);
        const size_t length_at = o_;
        put(0);
        uint8_t slot[4] = {0, 0, 0, 0};
        if (v) {
            const uint32_t id = qx_ref_bind(v, QXREF_VARIABLE);
            if (!id) fail(msg::kNoMemory);
            ref_put(slot, id);
        }
        put(slot, 4);
        put(flag);
        put(text.data(), text.size());
        for (;;) {
            const uint8_t c = s_[i_];
            // The rest of the chain: word characters, points, !, quoted texts and parenthesised
            // arguments.
            if (is_word_char(c) || c == '.' || c == '!') {
                put(c);
                ++i_;
            } else if (c == '"') {
                copy_element();
            } else if (c == '(') {
                copy_parenthesised();
            } else {
                break;
            }
        }
        const size_t length = o_ - mark_;
        if (length > kMaxLateRecord) fail(msg::kStringTooLong);
        out_[length_at] = static_cast<uint8_t>(length);
    }

    // From '(' through its matching ')', nested parentheses counted; tokens
    // and quoted texts are copied whole.
    void copy_parenthesised() {
        // Stops after the matching ')' or at the end of the text.
        int depth = 0;
        while (s_[i_]) {
            const uint8_t c = s_[i_];
            if (c == '(') ++depth;
            else if (c == ')') --depth;
            copy_element();
            if (depth == 0) break;
        }
    }
};

}  // namespace
}  // namespace qx::query

using namespace qx::query;

QX_EXPORT uint16_t EXVCRUNCHINFO(REPORTHOST* host, const char* source, char* destination, uint16_t* length,
                                 uint16_t flags, FILEOBJECT* default_file, uint16_t capacity, EXVBINDINFO* info) {
    // The slot array and its room are read before info is cleared, and handed back with the count
    // on success.
    uint16_t* slots = info ? info->variable_slots : nullptr;
    const uint16_t slot_room = info && slots ? info->variable_slot_room : 0;
    if (info) *info = EXVBINDINFO{};
    // Without a destination nothing is bound.
    if (!destination) return msg::kStringTooLong;
    // A capacity of 0 selects EXV_DEFAULT_CAPACITY.
    const size_t room = capacity ? capacity : size_t{EXV_DEFAULT_CAPACITY};
    if (!source) source = "";
    Binder binder(host, reinterpret_cast<const uint8_t*>(source), reinterpret_cast<uint8_t*>(destination), room,
                  flags, default_file);
    binder.note_variable_slots(slots, slot_room);
    const uint16_t error = qxplat::Catch([&] { binder.run(); });
    if (error) {
        // On failure the output ends where the failing element began, and length and info, left
        // zeroed, are not filled in.
        binder.cut();
        return error;
    }
    if (length) *length = static_cast<uint16_t>(binder.length());
    if (info) {
        info->source_length = static_cast<uint16_t>(binder.source_length());
        info->variables_only = binder.variables_only() ? 1 : 0;
        info->variable_slots = slots;
        info->variable_slot_room = slot_room;
        info->variable_slot_count = binder.variable_slot_count();
    }
    return 0;
}

// The same without bind information.
QX_EXPORT uint16_t EXVCRUNCH(REPORTHOST* host, const char* source, char* destination, uint16_t* length,
                             uint16_t flags, FILEOBJECT* default_file, uint16_t capacity) {
    return EXVCRUNCHINFO(host, source, destination, length, flags, default_file, capacity, nullptr);
}

// A stand-in for the language interpreter's dialog procedures: variables and
// arrays in a map, saved values in an element list, objects numbered as they
// are registered, and event procedures as functions of the test.
#pragma once
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qx/dialg.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"
#include "qx/util_number.h"

namespace dialtest {

// A variable's value. kind says which of the three members holds it; get and put convert between
// kinds as they read and write.
struct Var {
    enum Kind { kText, kInteger, kReal } kind = kText;
    std::string text;
    int32_t integer = 0;
    double real = 0;
};

// Builds a text Var; kind keeps its default kText, so text("") is an empty text value, which get
// treats as an array's end.
inline Var text(const std::string& s) {
    Var v;
    v.text = s;
    return v;
}
// Builds an integer Var; get hands its value out packed in the value word, not through a pointer.
inline Var integer(int32_t i) {
    Var v;
    v.kind = Var::kInteger;
    v.integer = i;
    return v;
}
// Builds a real Var; get hands it out as a pointer to a copy kept in reals.
inline Var real(double d) {
    Var v;
    v.kind = Var::kReal;
    v.real = d;
    return v;
}

// A saved value: the key "NAME INDEX" and what the value was.
struct Saved {
    // Subscript given to copy, passed back to put by reset; with key it forms one saved entry per
    // name and index.
    int16_t index;
    uint16_t flags;
    uintptr_t value;
    // strdup copy owned by the node when the value is text, with value pointing at it; null
    // otherwise, and free_list releases it.
    char* text;
    // Filled by strncpy with at most 47 characters; the zeroed initializer in copy supplies the
    // terminator.
    char key[48];
};

// The callbacks are static and take no context, so each reaches the state through current(), which
// the constructor points at this object and the destructor clears.
struct Interp {
    std::map<std::string, Var> vars;
    std::map<std::string, std::vector<Var>> arrays;
    std::deque<std::string> texts;  // the texts handed out stay alive
    // get and copy hand out pointers to these doubles; push_back on a deque keeps the addresses of
    // earlier elements valid, so handed-out pointers stay good.
    std::deque<double> reals;
    // Sub-heap created by the constructor and destroyed by the destructor; init_list builds every
    // saved-value list on it.
    SUBHEAP heap = 0;
    // Events: a procedure per (object, event); it answers 0 or ends the dialog.
    std::map<std::pair<QXOBJHANDLE, uint16_t>, std::function<uint16_t()>> procedures;
    // Procedures queued by object_event, run first-in first-out by check.
    std::vector<std::function<uint16_t()>> pending;
    // Every pair object_event was asked about, whether or not a procedure answered it.
    std::vector<std::pair<QXOBJHANDLE, uint16_t>> offered;
    std::vector<std::pair<uint16_t, std::string>> registered;  // class id, name
    // Each window and created flag passed to new_window, in call order.
    std::vector<std::pair<qxplat::HWND, uint16_t>> windows;
    // Handle given by the next obregister call that has an out pointer; it starts at 100 and rises
    // by one each time.
    QXOBJHANDLE next_object = 100;
    // When false, callbacks() gives a null event callback in place of object_event.
    bool events = true;

    // A function-local static in an inline function, so every file including this header shares
    // one pointer.
    static Interp*& current() {
        static Interp* p = nullptr;
        return p;
    }
    Interp() {
        current() = this;
        SUBHEAPCREATE(&heap, 1024, 0);
    }
    ~Interp() {
        SUBHEAPDESTROY(heap);
        current() = nullptr;
    }

    // The callbacks as the main program copies them into a record.
    DIALGCALLBACKS callbacks() const {
        // Aggregate initialization: the order must follow the fields of DIALGCALLBACKS.
        return DIALGCALLBACKS{get,         put,
                              copy,        free_list,
                              copy_list,   reset,
                              init_list,   events ? object_event : nullptr,
                              check,       new_window,
                              obregister};
    }

    // "A$", "N%", "ARR$(2)": the base name and the subscript.
    static std::string split(const std::string& name, int16_t* index) {
        // Only a name ending in ')' is split; the subscript is added to the caller's index.
        // Example: "ARR$(2)" with index 1 gives "ARR$" and index 3, since atoi stops at the ')'.
        // "A$" is returned as is.
        const size_t open = name.find('(');
        if (open == std::string::npos || name.back() != ')') return name;
        *index = int16_t(*index + std::atoi(name.substr(open + 1).c_str()));
        return name.substr(0, open);
    }

    // Arrays are searched before scalars, and an unknown name gives 36. An index past an array's
    // end, or an empty text element, gives QX_DIALG_END, so a caller reads elements until that
    // answer. A negative index counts as 0.
    static uint16_t get(const char* name_in, int16_t index, uintptr_t* value, uint16_t* flags) {
        Interp* in = current();
        if (index < 0) index = 0;
        const std::string name = split(name_in, &index);
        const Var* v = nullptr;
        if (auto a = in->arrays.find(name); a != in->arrays.end()) {
            if (size_t(index) >= a->second.size()) return QX_DIALG_END;
            v = &a->second[size_t(index)];
            if (v->kind == Var::kText && v->text.empty()) return QX_DIALG_END;
        } else if (auto s = in->vars.find(name); s != in->vars.end()) {
            v = &s->second;
        } else {
            return 36;
        }
        // Text is given when the caller asks for it in flags or the variable holds text. Integers
        // go through to_string and reals through NUMDOUBLETOTEXT with '.' as the decimal point, so
        // integer 5 comes back as "5".
        if ((*flags & DLGV_TEXT) || v->kind == Var::kText) {
            std::string t = v->text;
            if (v->kind == Var::kInteger) t = std::to_string(v->integer);
            if (v->kind == Var::kReal) {
                char b[40];
                NUMDOUBLETOTEXT(v->real, '.', b);
                t = b;
            }
            // Stored in texts so the pointer stays valid after this call.
            in->texts.push_back(t);
            *value = reinterpret_cast<uintptr_t>(in->texts.back().c_str());
            *flags = DLGV_TEXT;
        } else if (v->kind == Var::kReal) {
            in->reals.push_back(v->real);
            *value = reinterpret_cast<uintptr_t>(&in->reals.back());
            *flags = DLGV_REAL;
        } else {
            *value = uintptr_t(uint32_t(v->integer));
            *flags = 0;
        }
        return 0;
    }

    // Stores into an existing variable or array element only: 102 for an index past the array's
    // end, 36 for an unknown name. A negative index counts as 0.
    static uint16_t put(const char* name_in, int16_t index, uintptr_t value, uint16_t flags) {
        Interp* in = current();
        if (index < 0) index = 0;
        const std::string name = split(name_in, &index);
        Var* v = nullptr;
        if (auto a = in->arrays.find(name); a != in->arrays.end()) {
            if (size_t(index) >= a->second.size()) return 102;
            v = &a->second[size_t(index)];
        } else if (auto s = in->vars.find(name); s != in->vars.end()) {
            v = &s->second;
        } else {
            return 36;
        }
        // Under DLGV_TEXT, value is a text pointer and d is its numeric reading. Under DLGV_REAL,
        // it points at a double. Otherwise its low 32 bits are a signed integer, so 0xFFFFFFFF
        // gives -1.
        const char* t = (flags & DLGV_TEXT) ? reinterpret_cast<const char*>(value) : nullptr;
        const double d = (flags & DLGV_REAL) ? *reinterpret_cast<const double*>(value)
                         : t                 ? NUMTEXTTODOUBLE(t, '.')
                                             : double(int32_t(uint32_t(value)));
        // The variable keeps its own kind: a number put into a text variable is written as text,
        // and text put into a number variable is parsed.
        switch (v->kind) {
            case Var::kText:
                if (t) {
                    v->text = t;
                } else {
                    char b[40];
                    NUMDOUBLETOTEXT(d, '.', b);
                    v->text = b;
                }
                break;
            case Var::kInteger:
                // The conversion truncates toward zero: 2.9 stores 2 and -2.9 stores -2.
                v->integer = int32_t(d);
                break;
            case Var::kReal:
                v->real = d;
                break;
        }
        return 0;
    }

    static Saved* node(LISTNODE* n) { return static_cast<Saved*>(list_node_data(n)); }

    // Linear search comparing the whole key; gives null when no node matches.
    static Saved* find(LISTHEAD* list, const std::string& key) {
        for (LISTNODE* n = list->first; n; n = n->next)
            if (key == node(n)->key) return node(n);
        return nullptr;
    }

    // Saves a value once per key. Example: name "A$" and index 2 give key "A$ 2". A second copy
    // with that key keeps the first value and still returns 0. Text is duplicated and reals are
    // copied into reals, so the saved value outlives the caller's buffers; integers stay in value.
    static uint16_t copy(LISTHEAD* list, const char* name, int16_t index, uintptr_t value, uint16_t flags) {
        const std::string key = std::string(name) + " " + std::to_string(index);
        if (find(list, key)) return 0;
        LISTNODE* n = nullptr;
        // Appends after the last node; a list error is returned unchanged and nothing is saved.
        if (uint16_t e = LISTADDNODE(list, nullptr, list->last, &n)) return e;
        Saved* s = node(n);
        *s = Saved{index, flags, value, nullptr, {}};
        std::strncpy(s->key, key.c_str(), sizeof s->key - 1);
        if (flags & DLGV_TEXT) {
            s->text = strdup(reinterpret_cast<const char*>(value));
            s->value = reinterpret_cast<uintptr_t>(s->text);
        } else if (flags & DLGV_REAL) {
            current()->reals.push_back(*reinterpret_cast<const double*>(value));
            s->value = reinterpret_cast<uintptr_t>(&current()->reals.back());
        }
        return 0;
    }

    // free(nullptr) does nothing, so non-text nodes are passed safely; the texts are freed before
    // LISTFREE releases the nodes that hold their pointers.
    static uint16_t free_list(LISTHEAD* list) {
        for (LISTNODE* n = list->first; n; n = n->next) std::free(node(n)->text);
        LISTFREE(list);
        return 0;
    }

    // Keys already in to are kept and the matching node in from is skipped. A skipped node keeps
    // its text, so free_list on from still frees it.
    static uint16_t copy_list(LISTHEAD* to, LISTHEAD* from) {
        for (LISTNODE* n = from->first; n; n = n->next) {
            Saved* s = node(n);
            if (find(to, s->key)) continue;
            LISTNODE* m = nullptr;
            if (uint16_t e = LISTADDNODE(to, nullptr, to->last, &m)) return e;
            *node(m) = *s;
            s->text = nullptr;  // the text moves
        }
        return 0;
    }

    // Writes every saved value back through put, in list order, and stops at the first error. The
    // name is the key up to its last space: "ARR$(1) 0" gives "ARR$(1)", and put's split adds the
    // subscript again.
    static uint16_t reset(LISTHEAD* list) {
        for (LISTNODE* n = list->first; n; n = n->next) {
            Saved* s = node(n);
            std::string name = s->key;
            name.resize(name.rfind(' '));
            if (uint16_t e = put(name.c_str(), s->index, s->value, s->flags)) return e;
        }
        return 0;
    }

    // Zeroes the head first, then sizes each element as the node header plus a Saved, which node()
    // reads after that header.
    static uint16_t init_list(LISTHEAD* list) {
        std::memset(list, 0, sizeof *list);
        return LISTINIT(list, uint16_t(sizeof(LISTNODE) + sizeof(Saved)), 0, current()->heap);
    }

    // Records the offer and answers 1 when the test set a procedure for the pair, 0 otherwise. The
    // procedure is queued here and runs only when check is called.
    static uint16_t object_event(QXOBJHANDLE object, uint16_t event) {
        Interp* in = current();
        in->offered.push_back({object, event});
        auto it = in->procedures.find({object, event});
        if (it == in->procedures.end()) return 0;
        in->pending.push_back(it->second);
        return 1;
    }

    // Runs the queued procedures in order. The first nonzero answer drops the rest of the queue
    // and is returned; if all answer 0, the result is 0. The argument is not used.
    static uint16_t check(uint16_t*) {
        Interp* in = current();
        while (!in->pending.empty()) {
            // Taken by value: the erase destroys the queued element, and f may push onto pending
            // while it runs.
            auto f = in->pending.front();
            in->pending.erase(in->pending.begin());
            if (uint16_t answer = f()) {
                in->pending.clear();
                return answer;
            }
        }
        return 0;
    }

    static uint16_t new_window(qxplat::HWND w, uint16_t created) {
        current()->windows.push_back({w, created});
        return 0;
    }

    // A null name is recorded as ""; out may be null, and then no handle is used up.
    static uint16_t obregister(QXOBJHANDLE, uint16_t class_id, QXOBJHANDLE* out, const char* name, uintptr_t) {
        Interp* in = current();
        in->registered.push_back({class_id, name ? name : ""});
        if (out) *out = in->next_object++;
        return 0;
    }
};

}  // namespace dialtest

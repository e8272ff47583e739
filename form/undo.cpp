// Undo: a short history of design changes per form, each step belonging to
// one page and holding snapshots of the objects as they were.
//
// Snapshots name their objects by the record identity (serial) and find
// them again on the step's page when the step is undone, so a step never
// reaches an object that was freed since: such a step gives 246. A removed
// object (kind 3) lives in the step; the sharing copy left in its place
// carries the same identity, and when the step goes while that copy still
// stands, the copy takes over the object's data.
#include <cstring>

#include "form_internal.h"
#include "qx/export.h"

namespace qxform {
namespace {

// One saved object state in a step's singly linked chain, which starts at step->first. Kind 1
// keeps a byte copy that shares the object's data. Kind 2 keeps a deep copy. Kind 3 keeps the
// removed object itself. Kind 4 keeps only the identity of an object created during the step.
struct Snapshot {
    Snapshot* next;
    uint32_t serial;       // the object it stands for (kind 4: the new object)
    uint32_t pred_serial;  // kind 3: the object before it (0: at the front)
    FORMOBJECT* record;    // kinds 1, 2: the copy; kind 3: the object itself
    uint8_t owns;          // kind 2: a copy owning its data
};

UNDOSTEP* step_at(LISTNODE* n) { return node_as<UNDOSTEP>(n); }

// Looks the page up by serial rather than through step->page, so a null result means the form no
// longer has that page.
PAGERECORD* page_of_step(FORMRECORD* f, const UNDOSTEP* s) {
    for (PAGERECORD* p = first_page(f); p; p = next_page(p))
        if (p->serial == s->page_serial) return p;
    return nullptr;
}

// Walks from the newest step back and skips steps of other pages, so each page undoes its own
// history independently.
UNDOSTEP* latest(PAGERECORD* p) {
    for (LISTNODE* n = p->form->undo.last; n; n = n->prev)
        if (step_at(n)->page_serial == p->serial) return step_at(n);
    return nullptr;
}

void free_snapshot(FORMRECORD* f, PAGERECORD* page, uint16_t kind, Snapshot* s) {
    // Kind 1 copies share the object's data, so for them only the record is released. Kind 2
    // copies free their data only when they own it.
    if (FORMOBJECT* o = s->record) {
        if (kind == 3) {
            // With no page, the live copy can't be found and the removed object's data is freed
            // with it.
            FORMOBJECT* live = page ? find_serial(page, s->serial) : nullptr;
            if (live && (live->flags2 & FH2_SHARED) && live->type == o->type) {
                free_owned_except(o, live);
                live->flags2 &= uint8_t(~FH2_SHARED);
            } else {
                free_owned(o);
            }
        } else if (kind == 2 && s->owns) {
            free_owned(o);
        }
        release(o);
    }
    (void)f;
    release(s);
}

void drop_step(FORMRECORD* f, UNDOSTEP* step) {
    PAGERECORD* page = page_of_step(f, step);
    // The next link is read before the snapshot is released.
    for (auto* s = static_cast<Snapshot*>(step->first); s;) {
        Snapshot* next = s->next;
        free_snapshot(f, page, step->kind, s);
        s = next;
    }
    LISTUNLINK(&f->undo, &step->link);
    release(step);
}

void drop_stale(FORMRECORD* f) {
    for (LISTNODE* n = f->undo.first; n;) {
        LISTNODE* next = n->next;
        UNDOSTEP* s = step_at(n);
        // Steps without snapshots are dropped, except an open kind-4 step, which still collects
        // new objects as they are made. Steps whose page is gone are dropped too.
        if ((!s->first && (!s->open || s->kind != 4)) || !page_of_step(f, s)) drop_step(f, s);
        n = next;
    }
}

Snapshot* new_snapshot(FORMRECORD* f, uint32_t serial) {
    auto* s = static_cast<Snapshot*>(alloc(f, sizeof(Snapshot)));
    if (s) s->serial = serial;
    return s;
}

// Takes the page's last object as the one just created. An empty page records nothing and still
// succeeds.
bool record_new(UNDOSTEP* step, PAGERECORD* p) {
    FORMOBJECT* o = last_obj(p);
    if (!o) return true;
    Snapshot* s = new_snapshot(p->form, o->serial);
    if (!s) return false;
    s->next = static_cast<Snapshot*>(step->first);
    step->first = s;
    return true;
}

// Snapshots of the selected objects, from the last to the first, each put at
// the front of the chain.
bool snapshot_selection(UNDOSTEP* step, PAGERECORD* p, uint16_t kind) {
    // Every snapshot and copy is made before the page is touched, so a failed allocation leaves
    // the page and the step as they were.
    FORMRECORD* f = p->form;
    std::vector<FORMOBJECT*> sel;
    for (FORMOBJECT* o = last_obj(p); o; o = prev_obj(o))
        if (o->flags1 & FH1_SELECTED) sel.push_back(o);
    std::vector<Snapshot*> snaps;
    std::vector<FORMOBJECT*> copies;
    bool ok = true;
    // sel holds the selected objects from the last to the first. Pushing each at the front leaves
    // the chain in page order, so undo reinserts earlier objects first. Example: for selected A
    // then B, B's pred_serial names A, and A is back in place when B is linked after it.
    for (FORMOBJECT* o : sel) {
        Snapshot* s = new_snapshot(f, o->serial);
        FORMOBJECT* c = nullptr;
        if (s) {
            if (kind == 1) {
                if ((c = byte_copy(f, o, false))) {
                    c->flags1 &= uint8_t(~FH1_SELECTED);
                    c->flags2 |= FH2_SHARED;
                }
            } else if (kind == 2) {
                c = deep_copy(f, o);
                s->owns = deep_owns(o);
            } else {
                if ((c = byte_copy(f, o, true))) c->flags2 |= FH2_SHARED;
            }
        }
        if (!s || !c) {
            if (s && kind == 2 && c) free_owned(c);
            release(c);
            release(s);
            ok = false;
            break;
        }
        snaps.push_back(s);
        copies.push_back(c);
    }
    // Unwinds every pair made before the failure; kind-2 copies that own data free it too.
    if (!ok) {
        for (size_t i = 0; i < snaps.size(); ++i) {
            if (kind == 2 && snaps[i]->owns) free_owned(copies[i]);
            release(copies[i]);
            release(snaps[i]);
        }
        return false;
    }
    for (size_t i = 0; i < sel.size(); ++i) {
        Snapshot* s = snaps[i];
        // The sharing copy is linked after the object before the object is unlinked, so it takes
        // exactly the object's place and carries its serial.
        if (kind == 3) {
            FORMOBJECT* o = sel[i];
            FORMOBJECT* pred = prev_obj(o);
            s->pred_serial = pred ? pred->serial : 0;
            link_after(p, copies[i], o);
            unlink(p, o);
            s->record = o;
        } else {
            s->record = copies[i];
        }
        s->next = static_cast<Snapshot*>(step->first);
        step->first = s;
    }
    return true;
}

// Overwrites an object with its snapshot, keeping its links, identity and
// flags; a snapshot that shares data gets the object's current data.
void restore_over(FORMOBJECT* o, Snapshot* s) {
    // Either the object's current data is freed because the snapshot brings its own, or the
    // snapshot takes that data over. After the memcpy, no data is left with two owners.
    FORMOBJECT* snap = s->record;
    if (s->owns)
        free_owned(o);
    else
        take_owned(snap, o);
    // These fields go into the snapshot first so that the memcpy over the object leaves them as
    // they are.
    snap->link = o->link;
    snap->serial = o->serial;
    snap->flags1 = o->flags1;
    snap->flags2 = o->flags2;
    snap->page = o->page;
    if (is_data(o)) {
        auto* d = static_cast<DATAOBJECT*>(o);
        auto* sd = static_cast<DATAOBJECT*>(snap);
        sd->extra_bytes = d->extra_bytes;
    }
    // The caller has already checked that both records have the same type, so record_size covers
    // both.
    std::memcpy(static_cast<void*>(o), static_cast<const void*>(snap), record_size(o->type));
    release(snap);
    // Nulled so that the caller won't free the record a second time.
    s->record = nullptr;
}

uint16_t undo_one(const FORMCONTEXT* ctx, PAGERECORD* p, uint16_t kind, Snapshot* s) {
    FORMRECORD* f = p->form;
    // Undoing a creation removes the object. It first leaves its detail block, and a master lowers
    // the block's per_copy count.
    if (kind == 4) {
        FORMOBJECT* o = find_serial(p, s->serial);
        if (!o) return kBadType;
        if (DATAOBJECT* d = as_data(o); d && is_member(d)) {
            DETAILBLOCK* b = block_of(d);
            if (b && (d->data_flags & DF_MASTER) && b->per_copy) --b->per_copy;
            d->data_flags &= uint16_t(~(DF_MEMBER | DF_MASTER | DF_INSTANCE));
            d->block_number = 0;
        }
        return remove_raw(ctx, o, true);
    }
    if (kind == 3) {
        FORMOBJECT* o = s->record;
        // From here on the removed object belongs to the page, not to the step.
        s->record = nullptr;
        // The sharing copy still stands in the object's place. The object swaps back in, and only
        // the copy's record is released, since its data was shared.
        if (FORMOBJECT* live = find_serial(p, s->serial)) {
            link_after(p, o, live);
            unlink(p, live);
            release(live);
        } else {
            DATAOBJECT* d = as_data(o);
            if (d && (f->env & FENV_AUTONUMBER)) open_number_gap(f, d->data_number);
            // A predecessor serial of 0, or one no longer found, puts the object at the front.
            FORMOBJECT* pred = s->pred_serial ? find_serial(p, s->pred_serial) : nullptr;
            link_after(p, o, pred);
            if (d && (d->data_flags & DF_MASTER))
                if (DETAILBLOCK* b = block_of(d)) ++b->per_copy;
            o->flags1 &= uint8_t(~FH1_NONOTIFY);
            // A refused notification rolls back the reinsertion and the number gap, then frees the
            // object.
            if (uint16_t r = notify(ctx, o, kOpCreated)) {
                unlink(p, o);
                if (d && (f->env & FENV_AUTONUMBER)) close_number_gap(f, d->data_number);
                free_owned(o);
                release(o);
                return r;
            }
        }
        mark_dirty(o);
        return 0;
    }
    FORMOBJECT* o = find_serial(p, s->serial);
    if (!o || o->type != s->record->type) return kBadType;
    // Marked dirty before and after, so both the old and the restored area are redrawn.
    mark_dirty(o);
    restore_over(o, s);
    mark_dirty(o);
    return 0;
}

}  // namespace

uint16_t undo_open(PAGERECORD* p, uint16_t kind) {
    FORMRECORD* f = p->form;
    // An undo limit of 0 turns recording off.
    if (!f->undo_limit) return 0;
    UNDOSTEP* last = latest(p);
    // An open step absorbs further calls. Only kind 4 adds to it, recording each new object.
    if (last && last->open) {
        if (kind == 4 && last->kind == 4 && !record_new(last, p)) {
            undo_drop_page(p);
            return kNoMemory;
        }
        return 0;
    }
    while (f->undo.count && f->undo.count >= f->undo_limit) drop_step(f, step_at(f->undo.first));
    auto* step = static_cast<UNDOSTEP*>(alloc(f, sizeof(UNDOSTEP)));
    if (!step) {
        undo_drop_page(p);
        return kNoMemory;
    }
    step->page = p;
    step->page_serial = p->serial;
    step->kind = kind;
    // The step is linked before its snapshots are taken, so on failure undo_drop_page frees it
    // along with all of the page's other steps.
    LISTINSERTAFTER(&f->undo, &step->link, f->undo.last);
    bool ok = kind == 4 ? record_new(step, p) : snapshot_selection(step, p, kind);
    if (!ok) {
        undo_drop_page(p);
        return kNoMemory;
    }
    return 0;
}

void undo_drop_page(PAGERECORD* p) {
    if (!p || !p->form) return;
    FORMRECORD* f = p->form;
    for (LISTNODE* n = f->undo.first; n;) {
        LISTNODE* next = n->next;
        if (step_at(n)->page_serial == p->serial) drop_step(f, step_at(n));
        n = next;
    }
}

void undo_drop_form(FORMRECORD* f) {
    while (f->undo.first) drop_step(f, step_at(f->undo.first));
}

void undo_forget(PAGERECORD* p, uint32_t serial) {
    FORMRECORD* f = p->form;
    for (LISTNODE* n = f->undo.first; n; n = n->next) {
        UNDOSTEP* step = step_at(n);
        if (step->kind != 4 || step->page_serial != p->serial) continue;
        // Unlinks through a pointer to each link, so matches at the front and in the middle are
        // removed the same way. Kind-4 snapshots hold no record, so only the node is released.
        for (auto** link = reinterpret_cast<Snapshot**>(&step->first); *link;) {
            if ((*link)->serial == serial) {
                Snapshot* gone = *link;
                *link = gone->next;
                release(gone);
            } else {
                link = &(*link)->next;
            }
        }
    }
}

}  // namespace qxform

using namespace qxform;

QX_EXPORT uint16_t SETUNDOCOUNT(FORMRECORD* form, uint16_t count) {
    if (!form) return kBadParam;
    if (form->type != FT_FORM) return kBadType;
    // Example: a count of 25 gives a limit of 10, and the oldest steps go until at most 10 remain.
    // A count of 0 empties the history.
    form->undo_limit = count > 10 ? 10 : count;
    while (form->undo.count > form->undo_limit) drop_step(form, step_at(form->undo.first));
    return 0;
}

QX_EXPORT uint16_t CANFORMUNDO(PAGERECORD* page) {
    if (!page) return kBadParam;
    if (page->type != FT_PAGE) return kBadType;
    // Stale steps are pruned first, so an empty or orphaned step doesn't count as undoable.
    drop_stale(page->form);
    return latest(page) ? 0 : kNone;
}

QX_EXPORT uint16_t DOFORMUNDO(FORMCONTEXT* ctx, PAGERECORD* page) {
    if (!page) return kBadParam;
    if (page->type != FT_PAGE) return kBadType;
    FORMRECORD* f = page->form;
    drop_stale(f);
    UNDOSTEP* step = latest(page);
    if (!step) return kNone;
    coverage_clear(page);
    // The current selection is redrawn and cleared before removed objects come back.
    if (step->kind == 3 && !is_empty(page->selection)) {
        FORMRECT s = page->selection;
        grow_selection_area(s);
        add_dirty(page, s);
        DESELECTALL(page);
    }
    uint16_t r = 0;
    while (step->first && !r) {
        auto* s = static_cast<Snapshot*>(step->first);
        // Each snapshot leaves the chain before it is undone. One that fails with its record still
        // held is freed whole; otherwise only the node is released.
        step->first = s->next;
        r = undo_one(ctx, page, step->kind, s);
        if (r && s->record) free_snapshot(f, page, step->kind, s);
        else release(s);
    }
    // A failure leaves the step partly applied, so the page's whole history goes; a success drops
    // just this step.
    if (r)
        undo_drop_page(page);
    else
        drop_step(f, step);
    recompute_selection(page);
    place_bars(page);
    return r;
}

QX_EXPORT uint16_t MULTIUNDO(PAGERECORD* page, uint16_t operation) {
    if (!page) return kBadParam;
    if (page->type != FT_PAGE) return kBadType;
    FORMRECORD* f = page->form;
    if (operation >= 1 && operation <= 4) {
        if (uint16_t r = undo_open(page, operation)) return r;
        UNDOSTEP* step = latest(page);
        if (!step) return 0;
        // A step that wasn't open yet has just been made by undo_open. The snapshot record_new
        // took of the page's last object, which existed before, is discarded. The step then starts
        // empty and records only objects created while it stays open.
        if (!step->open && operation == 4) {
            for (auto* s = static_cast<Snapshot*>(step->first); s;) {
                Snapshot* next = s->next;
                release(s);
                s = next;
            }
            step->first = nullptr;
        }
        step->open = operation;
        return 0;
    }
    // Operation 0 closes the page's latest step, and operation 5 discards it. Any value above 5
    // gives kBadParam.
    if (operation == 0) {
        if (UNDOSTEP* step = latest(page)) step->open = 0;
        return 0;
    }
    if (operation == 5) {
        UNDOSTEP* step = latest(page);
        if (!step) return kNone;
        drop_step(f, step);
        return 0;
    }
    return kBadParam;
}

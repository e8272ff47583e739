// The host data of form files (QXOM records) read through the object
// model's host-data callback into a form, a command button or a list box
// object, or into a record without an object, then written back.
#include <cstring>
#include <vector>

#include "entries.h"
#include "objects/core/core.h"
#include "objects/core/valuelist.h"
#include "objects/forms/forms.h"
#include "qx/form.h"
#include "qx/util_heap.h"

namespace qxfuzz {
namespace {

using namespace qx::objects::core;
using namespace qx::objects::forms;
using OBJECT = qx::objects::core::OBJECT;

struct Input {
    const uint8_t* data;
    size_t size, at;
};
uint16_t read_bytes(void* stream, void* buffer, uint16_t count) {
    auto* in = static_cast<Input*>(stream);
    if (in->size - in->at < count) return 1;
    std::memcpy(buffer, in->data + in->at, count);
    in->at += count;
    return 0;
}
uint16_t sink(void*, void*, uint16_t) { return 0; }
uint16_t get_info(FORMRECORD*, FORMHEAD*, uint16_t, const char*, LISTHEAD*, uint16_t) { return 0; }

struct World {
    SUBHEAP heap = 0;
    FORMCONTEXT* ctx = nullptr;
    FORMRECORD* form = nullptr;
    OBJECT* objects[3] = {};
    World() {
        if (BUILDPROPERTYVALUELISTS() || BUILDCLASSTABLE()) std::abort();
        if (SUBHEAPCREATE(&heap, 4096, SUBHEAP_ZEROFILL)) std::abort();
        ctx = GETFORMCONTEXT(nullptr, heap);
        if (CREATEFORM(ctx, 0, 0, &get_info, 0, &form, nullptr)) std::abort();
        const uint16_t classes[3] = {26304, 26311, 26313};  // Form, CommandButton, ListBox
        for (int i = 0; i < 3; ++i)
            if (!(objects[i] = OBNEWINSTANCE(OBCLASSBYID(classes[i]), nullptr))) std::abort();
    }
};

}  // namespace

int qxom_record(const uint8_t* data, size_t size) {
    static World world;
    if (!size) return 0;
    const uint8_t choice = data[0] & 3;
    OBJECT* object = choice < 3 ? world.objects[choice] : nullptr;
    SETOBJUDATA(world.form, object ? udata_of(object) : 0);
    Input in{data + 1, size - 1, 0};
    OBFORMHOSTDATA(&read_bytes, &in, world.form, 2, 0);
    OBFORMHOSTDATA(&sink, nullptr, world.form, 1, 0);
    return 0;
}

}  // namespace qxfuzz

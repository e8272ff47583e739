// The delimited-text filter's reader driven by one input: the leading bytes
// choose the job's options, separators and delimiter, the rest is the file.
// The filter is loaded by name from the program folder, as the driver loads it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "entries.h"
#include "qx/iefilter.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"
#include "qxplat/exec.h"
#include "qxplat/module.h"

namespace qxfuzz {
namespace {

struct Filter {
    qxplat::HINSTANCE module = 0;
    DCREGISTERLIBRARYPROC reg = nullptr;
    DCGETDATAFUNCSPROC get = nullptr;
    DCFREEDATAFUNCSPROC release = nullptr;
    std::string host;  // private folder, ending in '/'
    std::string dos;   // the input file as a DOS path
    SUBHEAP heap = 0;  // the merge list's

    Filter() {
        module = qxplat::LoadLibrary((qxplat::program_dir() + "/../qxcasd30.so").c_str());
        if (module < 32) {
            std::fprintf(stderr, "qxcasd30: %s\n", qxplat::module_last_error().c_str());
            std::abort();
        }
        reg = reinterpret_cast<DCREGISTERLIBRARYPROC>(qxplat::GetProcAddress(module, "DCREGISTERLIBRARY"));
        get = reinterpret_cast<DCGETDATAFUNCSPROC>(qxplat::GetProcAddress(module, "DCGETDATAFUNCS"));
        release = reinterpret_cast<DCFREEDATAFUNCSPROC>(qxplat::GetProcAddress(module, "DCFREEDATAFUNCS"));
        if (!reg || !get || !release) std::abort();
        host = private_folder("qxfuzz") + "/";
        dos = "Z:" + host + "FUZZ.CSV";
        for (char& c : dos)
            if (c == '/') c = '\\';
        if (dos.size() >= IE_NAME_SIZE || SUBHEAPCREATE(&heap, 0, 0)) std::abort();
    }
    ~Filter() {
        std::remove((host + "FUZZ.CSV").c_str());
        std::remove(host.c_str());
        SUBHEAPDESTROY(heap);
        qxplat::FreeLibrary(module);
    }
};

Filter& filter() {
    static Filter f;
    return f;
}

// Takes 1 to 3 characters of a separator text from the input.
void take_text(const uint8_t*& data, size_t& size, unsigned len, char* out) {
    std::memset(out, 0, IE_SEP_SIZE);
    for (unsigned i = 0; i < len && size; ++i, ++data, --size) out[i] = char(*data);
}

}  // namespace

int delimited_file(const uint8_t* data, size_t size) {
    Filter& f = filter();
    FILTERREGINFO info{};
    f.reg(&info);
    if (info.version != IEFILTER_VERSION || info.import_count != 1) std::abort();

    NUMFORMAT num{};
    FILESESSION session{};
    session.num_format = &num;
    session.seps.decimal = '.';
    IEJOB job{};
    job.version = IEFILTER_VERSION;
    job.session = &session;
    std::strcpy(job.record_separator, "\r\n");
    std::strcpy(job.field_separator, ",");
    // Byte 0: options 0x01, 0x20, 0x40 and the decimal character; byte 1:
    // the lengths of the field separator, record separator and delimiter.
    uint8_t flags = size ? data[0] : 0;
    uint8_t lengths = size > 1 ? data[1] : 0;
    size_t skip = size < 2 ? size : 2;
    data += skip;
    size -= skip;
    job.options =
        uint8_t((flags & 1 ? IE_MERGE : 0) | (flags & 2 ? IE_DELIMITED : 0) | (flags & 4 ? IE_ANSI : 0));
    if (flags & 8) session.seps.decimal = ',';
    take_text(data, size, 1 + (lengths & 3) % 3, job.field_separator);
    take_text(data, size, 1 + (lengths >> 2 & 3) % 3, job.record_separator);
    take_text(data, size, 1 + (lengths >> 4 & 3) % 3, job.field_delimiter);
    if (job.options & IE_MERGE) {
        LISTINIT(&job.field_list, uint16_t(sizeof(LISTNODE) + sizeof(IEFIELDDEF)), LIST_ZEROFILL, f.heap);
        const IEFIELDDEF defs[] = {
            {"A", {}, {}, 8, IE_CASE_BREAKS, 1, 0, FA_TEXT, 8},
            {"B", {}, {}, 0, 0, 0, 0, FA_REAL, 10},
            {"C", {}, {}, 10, 0, 0, 0, FA_DATE, 10},
            {"D", {}, {}, 3, 0, 3, 0, FA_TEXT, 3},
        };
        for (const IEFIELDDEF& d : defs) {
            LISTNODE* n = nullptr;
            if (LISTADDNODE(&job.field_list, nullptr, job.field_list.last, &n)) std::abort();
            *static_cast<IEFIELDDEF*>(list_node_data(n)) = d;
        }
    }
    FILE* out = std::fopen((f.host + "FUZZ.CSV").c_str(), "wb");
    if (!out) std::abort();
    if (size) std::fwrite(data, 1, size, out);
    std::fclose(out);
    std::strcpy(job.source_name, f.dos.c_str());

    if (f.get(&job.ops)) std::abort();
    uint16_t e = job.ops.init(&job);
    std::vector<IEFIELDDEF> defs;
    for (uint32_t i = 0; !e && i < job.field_count; ++i) {
        IEFIELDDEF d{};
        e = job.ops.define_field(&job, &d);
        if (!e && (!d.name || std::strlen(d.name) > 30)) std::abort();
        defs.push_back(d);
    }
    if (!e) e = job.ops.prepare_for_data(&job);
    // A value too long ends its record only: the driver may read on.
    for (size_t rounds = 0; (!e || e == 67) && rounds <= size + 1; ++rounds) {
        e = job.ops.data_preamble(&job);
        if (e) continue;
        for (const IEFIELDDEF& d : defs) {
            IEVALUE v{};
            if (job.ops.data_field(&job, &v)) break;
            if (!v.value) std::abort();
            const size_t room = d.count > 1 ? size_t(d.width + 1) * d.count - 1 : d.width;
            if ((d.attr & FA_TYPEMASK) != FA_REAL && std::strlen(static_cast<const char*>(v.value)) > room)
                std::abort();
        }
        e = job.ops.data_postamble(&job);
    }
    job.ops.cleanup(&job);
    if (job.source_state) std::abort();
    f.release(&job.ops);
    if (job.options & IE_MERGE) LISTFREE(&job.field_list);
    return 0;
}

}  // namespace qxfuzz

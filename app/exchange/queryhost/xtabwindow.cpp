// The crosstab library's calls for the CrossTabWindow object.
#include "exchange/queryhost/xtabwindow.h"

#include "exchange/queryhost/crosstab.h"
#include "qx/msgnum.h"

namespace {

using QueryProc = uint16_t (*)(void*, uint16_t, XTABQUERYREC*, uint32_t);
using SetValueProc = uint16_t (*)(void*, uint16_t, uint16_t, uint32_t);
using LabelProc = uint16_t (*)(void*, uint16_t, char*, XTABLABELREC*);
using DataProc = uint16_t (*)(void*, const int32_t* const*, double*);
using RequestProc = void (*)(uint32_t, uint32_t, const void*);

void* entry(uint16_t slot) {
    return XTABTABLE && XTABTABLE->module ? XTABTABLE->entries[slot] : nullptr;
}

}  // namespace

extern "C" {

uint16_t XTABQUERY(void* handle, uint16_t code, XTABQUERYREC* record) {
    void* e = entry(XE_QUERY);
    if (!e) return qx::msg::kCantOpenLibrary;
    return reinterpret_cast<QueryProc>(e)(handle, code, record, 0);
}

uint16_t XTABSETVALUE(void* handle, uint16_t code, uint16_t value) {
    void* e = entry(XE_ORD10);
    if (!e) return qx::msg::kCantOpenLibrary;
    return reinterpret_cast<SetValueProc>(e)(handle, code, value, 0);
}

uint16_t XTABGETLABEL(void* handle, uint16_t dimension, char* text, XTABLABELREC* record) {
    void* e = entry(XE_ORD11);
    if (!e) return qx::msg::kCantOpenLibrary;
    return reinterpret_cast<LabelProc>(e)(handle, dimension, text, record);
}

uint16_t XTABGETDATA(void* handle, const int32_t* const* indexes, double* result) {
    void* e = entry(XE_ORD12);
    if (!e) return qx::msg::kCantOpenLibrary;
    return reinterpret_cast<DataProc>(e)(handle, indexes, result);
}

uint16_t XTABWINDOWREQUEST(uint32_t window, uint32_t request, const void* data) {
    void* e = entry(XE_REQUEST);
    if (!e) return qx::msg::kCantOpenLibrary;
    reinterpret_cast<RequestProc>(e)(window, request, data);
    return 0;
}

uint16_t XTABSETTITLE(uint32_t window, const char* text, uint16_t length) {
    return XTABWINDOWREQUEST(window, (static_cast<uint32_t>(XR_TITLE) << 16) | length, text);
}

}  // extern "C"

// The crosstab library's calls for the CrossTabWindow object.
#include "exchange/queryhost/xtabwindow.h"

#include "exchange/queryhost/crosstab.h"
#include "qx/msgnum.h"

namespace {


// Forwards each crosstab call to the function the loaded crosstab library keeps in a fixed slot of
// its entry table. This lookup gives null whenever the table or its module is missing, and each
// caller then answers the can't-open-library message instead of calling.
void* entry(uint16_t slot) {
    return XTABTABLE && XTABTABLE->module ? XTABTABLE->entries[slot] : nullptr;
}

}  // namespace

extern "C" {

uint16_t XTABQUERY(void* handle, uint16_t code, XTABQUERYREC* record) {
    void* e = entry(XE_QUERY);
    if (!e) return qx::msg::kCantOpenLibrary;
    return reinterpret_cast<XTABQUERYPROC>(e)(handle, code, record, 0);
}

uint16_t XTABSETVALUE(void* handle, uint16_t code, uint16_t value) {
    void* e = entry(XE_ORD10);
    if (!e) return qx::msg::kCantOpenLibrary;
    return reinterpret_cast<XTABSETVALUEPROC>(e)(handle, code, value, 0);
}

uint16_t XTABGETLABEL(void* handle, uint16_t dimension, char* text, XTABLABELREC* record) {
    void* e = entry(XE_ORD11);
    if (!e) return qx::msg::kCantOpenLibrary;
    return reinterpret_cast<XTABLABELPROC>(e)(handle, dimension, text, record);
}

uint16_t XTABGETDATA(void* handle, const int32_t* const* indexes, double* result) {
    void* e = entry(XE_ORD12);
    if (!e) return qx::msg::kCantOpenLibrary;
    return reinterpret_cast<XTABDATAPROC>(e)(handle, indexes, result);
}

uint16_t XTABWINDOWREQUEST(uint32_t window, uint32_t request, const void* data) {
    void* e = entry(XE_REQUEST);
    if (!e) return qx::msg::kCantOpenLibrary;
    reinterpret_cast<XTABREQUESTPROC>(e)(window, request, data);
    // The library's request entry gives back no result, so a request that reaches it always
    // answers 0.
    return 0;
}

uint16_t XTABSETTITLE(uint32_t window, const char* text, uint16_t length) {
    // The request code goes in the high word and the length in the low word: a 5-byte title gives
    // 0x00030005.
    return XTABWINDOWREQUEST(window, (static_cast<uint32_t>(XR_TITLE) << 16) | length, text);
}

}  // extern "C"

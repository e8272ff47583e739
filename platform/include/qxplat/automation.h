// Automation: objects of other programs reached through a dispatch
// interface (member names looked up as numbers, members called with an
// argument list of variants).
//
// No automation server runs on this system: the table of programmatic ids
// that class ids are found in is empty, so every object asked for is
// refused. Tests register providers of their own with
// register_automation_class.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "qxplat/wintypes.h"

#ifndef QXPLAT_API
#define QXPLAT_API __attribute__((visibility("default")))
#endif

namespace qxplat {

using HRESULT = int32_t;
using DISPID = int32_t;
using LCID = uint32_t;
using VARTYPE = uint16_t;
// Strings are byte strings (ANSI) with their length kept before them.
using BSTR = char*;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
inline constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = HRESULT(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = HRESULT(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = HRESULT(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = HRESULT(0x80020006u);
inline constexpr HRESULT DISP_E_EXCEPTION = HRESULT(0x80020009u);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = HRESULT(0x8002000Eu);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);
inline constexpr HRESULT CO_E_CLASSSTRING = HRESULT(0x800401F3u);
inline constexpr bool FAILED(HRESULT h) { return h < 0; }
inline constexpr bool SUCCEEDED(HRESULT h) { return h >= 0; }

inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;

inline constexpr uint16_t DISPATCH_METHOD = 1;
inline constexpr uint16_t DISPATCH_PROPERTYGET = 2;
inline constexpr uint16_t DISPATCH_PROPERTYPUT = 4;

inline constexpr uint32_t CLSCTX_INPROC_SERVER = 1;
inline constexpr uint32_t CLSCTX_LOCAL_SERVER = 4;

// Variant types.
enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_FILETIME = 64,
    VT_BLOB = 65,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

struct GUID {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
    bool operator==(const GUID&) const = default;
};
using IID = GUID;
using CLSID = GUID;
QXPLAT_API extern const IID IID_IUnknown;
QXPLAT_API extern const IID IID_IDispatch;
QXPLAT_API extern const IID IID_IPersistFile;

struct IUnknown {
    virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IDispatch;
struct SAFEARRAY;

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    union {
        int16_t iVal;
        int32_t lVal;
        float fltVal;
        double dblVal;
        double date;
        int64_t cyVal;  // ten-thousandths
        int16_t boolVal;
        int32_t scode;
        BSTR bstrVal;
        char* pszVal;  // VT_LPSTR
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        void* byref;
    };
    VARIANT() : cyVal(0) {}
};

struct DISPPARAMS {
    VARIANT* rgvarg = nullptr;  // the last argument first
    DISPID* rgdispidNamedArgs = nullptr;
    unsigned cArgs = 0;
    unsigned cNamedArgs = 0;
};

struct EXCEPINFO {
    uint16_t wCode = 0;
    BSTR bstrSource = nullptr;
    BSTR bstrDescription = nullptr;
    BSTR bstrHelpFile = nullptr;
    uint32_t dwHelpContext = 0;
    HRESULT scode = 0;
};

struct IDispatch : IUnknown {
    virtual HRESULT GetIDsOfNames(const IID& iid, const char** names, unsigned count, LCID lcid, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID member, const IID& iid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception, unsigned* arg_error) = 0;

protected:
    ~IDispatch() = default;
};

struct IPersistFile : IUnknown {
    virtual HRESULT Load(const char* file, uint32_t mode) = 0;

protected:
    ~IPersistFile() = default;
};

// One-dimensional arrays of elements of a fixed size.
struct SAFEARRAY {
    VARTYPE vt = VT_EMPTY;
    uint32_t element_size = 0;
    int32_t lower = 0;
    uint32_t count = 0;
    void* data = nullptr;
    uint32_t locks = 0;
};

QXPLAT_API HRESULT OleInitialize(void* allocator);
QXPLAT_API void OleUninitialize();

QXPLAT_API BSTR SysAllocString(const char* text);
QXPLAT_API BSTR SysAllocStringLen(const char* text, unsigned length);
QXPLAT_API unsigned SysStringLen(BSTR s);
QXPLAT_API void SysFreeString(BSTR s);

QXPLAT_API void VariantInit(VARIANT* v);
QXPLAT_API HRESULT VariantClear(VARIANT* v);
// Changes a variant in place to VT_BSTR (from a string or number type).
QXPLAT_API HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t flags, VARTYPE type);

QXPLAT_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lower, uint32_t count);
QXPLAT_API HRESULT SafeArrayGetLBound(SAFEARRAY* a, unsigned dim, int32_t* out);
QXPLAT_API HRESULT SafeArrayGetUBound(SAFEARRAY* a, unsigned dim, int32_t* out);
QXPLAT_API HRESULT SafeArrayAccessData(SAFEARRAY* a, void** out);
QXPLAT_API HRESULT SafeArrayUnaccessData(SAFEARRAY* a);
QXPLAT_API HRESULT SafeArrayDestroy(SAFEARRAY* a);

// Class ids from the table of programmatic ids, and objects made of them.
QXPLAT_API HRESULT CLSIDFromProgID(const char* prog_id, CLSID* out);
QXPLAT_API HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t contexts, const IID& iid,
                                    void** out);
QXPLAT_API void CoFreeUnusedLibraries();

// Test hooks: a provider makes a new object (one reference held by the
// caller) for a programmatic id; null removes the id. clear removes all.
using AutomationFactory = std::function<IUnknown*()>;
QXPLAT_API void register_automation_class(const std::string& prog_id, AutomationFactory factory);
QXPLAT_API void clear_automation_classes();
// How many times OleInitialize has been called without its OleUninitialize.
QXPLAT_API int automation_started();

}  // namespace qxplat

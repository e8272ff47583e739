// Object linking and embedding, client side, and the registration database
// of object classes.
//
// No object server runs on this system. An object is data: the bytes that
// saving it writes (its kind, class, document and item, its native data and
// a picture of it). The library keeps those bytes, draws the picture, copies
// and converts objects, and makes objects from clipboard data ("Native" with
// "OwnerLink", or "ObjectLink", and a picture). Whatever would need a server
// (creating a new object, running a verb, updating a link, making an
// embedded object of a link) answers OLE_ERROR_LAUNCH.
//
// An object's stream, little-endian:
//   u32 version (0x0501), u32 kind (1 link, 2 embedded, 3 static)
//   static: presentation body
//   link or embedded: string class, string document, string item, then
//     link: string network name, u32 0, u32 update option
//     embedded: u32 native size, native bytes
//   then u32 version, u32 5 and a presentation body, or u32 version, u32 0
//   (no picture)
//   presentation body: string format ("METAFILEPICT", "DIB", "BITMAP"),
//     i32 width, i32 height (0.01 mm), u32 size, the picture's bytes
//   string: u32 length with the terminating NUL (0: none), the characters.
// METAFILEPICT bytes: i16 mapping mode, i16 x extent, i16 y extent, i16 0,
// then the metafile; DIB: a packed device-independent bitmap; BITMAP: i16 0,
// i16 width, i16 height, i16 row bytes, u8 planes (1), u8 bits per pixel
// (1 or 24), then the rows top down.
//
// The registration database is the text file QXREG.DAT in the Windows
// directory: one key a line under the root of classes, its path (parts
// separated by "\") and, after " = ", its value; ";" begins a comment line.
//   Paint = Paint Picture
//   Paint\protocol\StdFileEditing\server = paint
//   Paint\protocol\StdFileEditing\verb\0 = &Edit
#pragma once
#include <cstdint>

#include "qxplat/gdi.h"
#include "qxplat/user.h"

namespace qxplat {

using OLESTATUS = uint16_t;
inline constexpr OLESTATUS OLE_OK = 0;
inline constexpr OLESTATUS OLE_WAIT_FOR_RELEASE = 1;
inline constexpr OLESTATUS OLE_BUSY = 2;
inline constexpr OLESTATUS OLE_ERROR_GENERIC = 3;
inline constexpr OLESTATUS OLE_ERROR_STREAM = 4;      // the stream failed or its data is malformed
inline constexpr OLESTATUS OLE_ERROR_MEMORY = 5;
inline constexpr OLESTATUS OLE_ERROR_OBJECT = 6;      // not an object of the library
inline constexpr OLESTATUS OLE_ERROR_BLANK = 7;       // no picture to draw
inline constexpr OLESTATUS OLE_ERROR_CLIP = 8;        // the clipboard lacks the formats
inline constexpr OLESTATUS OLE_ERROR_FORMAT = 9;      // a format the object does not give
inline constexpr OLESTATUS OLE_ERROR_NOT_LINK = 10;   // a link operation on another kind
inline constexpr OLESTATUS OLE_ERROR_STATIC = 11;     // a static object has no server
inline constexpr OLESTATUS OLE_ERROR_NOT_OPEN = 12;   // not open in its server
inline constexpr OLESTATUS OLE_ERROR_PROTOCOL = 15;   // the class does not speak the protocol
inline constexpr OLESTATUS OLE_ERROR_LAUNCH = 35;     // the server cannot be launched
inline constexpr OLESTATUS OLE_ERROR_REGISTRATION = 48;
inline constexpr OLESTATUS OLE_WARN_DELETE_DATA = 1000;  // the caller frees the data returned

// Object kinds.
inline constexpr int32_t OT_LINK = 1;
inline constexpr int32_t OT_EMBEDDED = 2;
inline constexpr int32_t OT_STATIC = 3;
// Link update options.
inline constexpr int16_t OLEUPDATE_ALWAYS = 0;
inline constexpr int16_t OLEUPDATE_ONCALL = 2;
// Notifications of the client callback.
inline constexpr uint16_t OLE_CHANGED = 0;
inline constexpr uint16_t OLE_SAVED = 1;
inline constexpr uint16_t OLE_CLOSED = 2;
inline constexpr uint16_t OLE_RENAMED = 3;
inline constexpr uint16_t OLE_QUERY_PAINT = 4;
inline constexpr uint16_t OLE_RELEASE = 5;
inline constexpr uint16_t OLE_QUERY_RETRY = 6;
// Renderings.
inline constexpr int OLERENDER_NONE = 0;
inline constexpr int OLERENDER_DRAW = 1;

struct OLEOBJECTDATA;
using LPOLEOBJECT = OLEOBJECTDATA*;
using LHCLIENTDOC = uintptr_t;

struct OLECLIENT;
struct OLECLIENTVTBL {
    int (*CallBack)(OLECLIENT* client, uint16_t notification, LPOLEOBJECT object);
};
// The client's record begins with this.
struct OLECLIENT {
    OLECLIENTVTBL* lpvtbl;
};

struct OLESTREAM;
struct OLESTREAMVTBL {
    // Each answers the count moved; anything else fails the operation.
    uint32_t (*Get)(OLESTREAM* stream, void* buffer, uint32_t count);
    uint32_t (*Put)(OLESTREAM* stream, const void* buffer, uint32_t count);
};
struct OLESTREAM {
    OLESTREAMVTBL* lpstbl;
};

// The library's operations; the client calls them through this table, so
// a test can put its own in place.
struct OleLibrary {
    OLESTATUS (*RegisterClientDoc)(const char* cls, const char* doc, uint32_t reserved, LHCLIENTDOC* out);
    OLESTATUS (*RevokeClientDoc)(LHCLIENTDOC doc);
    OLESTATUS (*SavedClientDoc)(LHCLIENTDOC doc);
    OLESTATUS (*LoadFromStream)(OLESTREAM* stream, const char* protocol, OLECLIENT* client, LHCLIENTDOC doc,
                                const char* name, LPOLEOBJECT* out);
    OLESTATUS (*SaveToStream)(LPOLEOBJECT object, OLESTREAM* stream);
    OLESTATUS (*Draw)(LPOLEOBJECT object, HDC dc, const RECT* bounds, const RECT* window_bounds, HDC format_dc);
    OLESTATUS (*QueryBounds)(LPOLEOBJECT object, RECT* out);
    OLESTATUS (*SetBounds)(LPOLEOBJECT object, const RECT* bounds);
    OLESTATUS (*QueryType)(LPOLEOBJECT object, int32_t* type);
    OLESTATUS (*QueryName)(LPOLEOBJECT object, char* buffer, uint16_t* size);
    OLESTATUS (*Rename)(LPOLEOBJECT object, const char* name);
    OLESTATUS (*SetHostNames)(LPOLEOBJECT object, const char* client, const char* document);
    OLESTATUS (*GetLinkUpdateOptions)(LPOLEOBJECT object, int16_t* option);
    OLESTATUS (*SetLinkUpdateOptions)(LPOLEOBJECT object, int16_t option);
    OLESTATUS (*GetData)(LPOLEOBJECT object, UINT format, HGLOBAL* out);
    OLESTATUS (*SetData)(LPOLEOBJECT object, UINT format, HGLOBAL data);
    OLESTATUS (*Clone)(LPOLEOBJECT object, OLECLIENT* client, LHCLIENTDOC doc, const char* name, LPOLEOBJECT* out);
    OLESTATUS (*Delete)(LPOLEOBJECT object);
    OLESTATUS (*Release)(LPOLEOBJECT object);
    OLESTATUS (*QueryOpen)(LPOLEOBJECT object);
    OLESTATUS (*Close)(LPOLEOBJECT object);
    OLESTATUS (*Update)(LPOLEOBJECT object);
    OLESTATUS (*Reconnect)(LPOLEOBJECT object);
    OLESTATUS (*Activate)(LPOLEOBJECT object, uint16_t verb, BOOL show, BOOL take_focus, HWND window,
                          const RECT* bounds);
    OLESTATUS (*Create)(const char* protocol, OLECLIENT* client, const char* cls, LHCLIENTDOC doc,
                        const char* name, LPOLEOBJECT* out, int render, UINT format);
    OLESTATUS (*CreateFromFile)(const char* protocol, OLECLIENT* client, const char* cls, const char* file,
                                LHCLIENTDOC doc, const char* name, LPOLEOBJECT* out, int render, UINT format);
    OLESTATUS (*CreateFromClip)(const char* protocol, OLECLIENT* client, LHCLIENTDOC doc, const char* name,
                                LPOLEOBJECT* out, int render, UINT format);
    OLESTATUS (*CreateLinkFromClip)(const char* protocol, OLECLIENT* client, LHCLIENTDOC doc, const char* name,
                                    LPOLEOBJECT* out, int render, UINT format);
    OLESTATUS (*QueryCreateFromClip)(const char* protocol, int render, UINT format);
    OLESTATUS (*QueryLinkFromClip)(const char* protocol, int render, UINT format);
    OLESTATUS (*CopyFromLink)(LPOLEOBJECT object, const char* protocol, OLECLIENT* client, LHCLIENTDOC doc,
                              const char* name, LPOLEOBJECT* out);
    OLESTATUS (*ObjectConvert)(LPOLEOBJECT object, const char* protocol, OLECLIENT* client, LHCLIENTDOC doc,
                               const char* name, LPOLEOBJECT* out);
    OLESTATUS (*QueryReleaseStatus)(LPOLEOBJECT object);
    OLESTATUS (*QueryReleaseError)(LPOLEOBJECT object);
    uint16_t (*QueryReleaseMethod)(LPOLEOBJECT object);
    OLESTATUS (*SetTargetDevice)(LPOLEOBJECT object, HGLOBAL device);
};

// This system's library.
QXPLAT_API const OleLibrary* ole_library();

// The clipboard formats of objects (registered on first use).
QXPLAT_API UINT ole_format_native();
QXPLAT_API UINT ole_format_ownerlink();
QXPLAT_API UINT ole_format_objectlink();

// ---- The registration database --------------------------------------------
using HKEY = uintptr_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 1;
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_BADDB = 1;
inline constexpr LONG ERROR_BADKEY = 2;
inline constexpr LONG ERROR_CANTOPEN = 3;
inline constexpr LONG ERROR_OUTOFMEMORY = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 7;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;

// Opens a key below an open one (the root of classes is always open; an
// empty path opens the key itself). The file is read again when the root's
// first key is opened after it changed.
QXPLAT_API LONG RegOpenKey(HKEY key, const char* sub_key, HKEY* out);
QXPLAT_API LONG RegCloseKey(HKEY key);
// The name of the index-th sub-key.
QXPLAT_API LONG RegEnumKey(HKEY key, DWORD index, char* buffer, DWORD size);
// The value of a sub-key (or of the key itself for a null or empty path):
// *size is the buffer's size in, the length with the NUL out.
QXPLAT_API LONG RegQueryValue(HKEY key, const char* sub_key, char* buffer, LONG* size);

}  // namespace qxplat

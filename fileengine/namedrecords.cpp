// The named interface's file and record operations. They stand on the
// record layer (opening, records, values); until it is part of this library
// they answer 167 "Can't find function", and closing frees a file object
// that was never opened.
#include "fecommon.h"
#include "qxfile.h"

namespace {
FILEOBJECT* file_of(uintptr_t h) { return h == QXFILE_NONE ? nullptr : reinterpret_cast<FILEOBJECT*>(~h); }
constexpr uint16_t kMissing = 167;
}  // namespace

QX_EXPORT uint16_t FILEOPENFILE(uintptr_t session, const char* name, uint16_t, uintptr_t* file) {
    if (session == QXFILE_NONE || !name || !file) return 41;
    *file = QXFILE_NONE;
    return kMissing;
}

QX_EXPORT uint16_t FILECREATEFILE(uintptr_t session, const char* name, uint16_t, const char* definition,
                                  const char*, const char*, const char*, const char*, uintptr_t* file) {
    if (session == QXFILE_NONE || !name || !definition || !file) return 41;
    *file = QXFILE_NONE;
    return kMissing;
}

QX_EXPORT uint16_t FILECLOSEFILE(uintptr_t file) {
    FILEOBJECT* f = file_of(file);
    if (!f) return 41;
    if (f->state == FS_NAMED) return FILEFREEOBJ(f);
    return kMissing;
}

QX_EXPORT uint16_t FILEVALUE(uintptr_t field, uint16_t, DMLVALUE* value, char*, uint16_t) {
    return field == QXFILE_NONE || !value ? 41 : kMissing;
}
QX_EXPORT uint16_t FILESTRINGVALUE(uintptr_t field, uint16_t, char* buffer, uint16_t) {
    return field == QXFILE_NONE || !buffer ? 41 : kMissing;
}
QX_EXPORT uint16_t FILEASSIGN(uintptr_t field, uint16_t, const DMLVALUE* value) {
    return field == QXFILE_NONE || !value ? 41 : kMissing;
}
QX_EXPORT uint16_t FILESTRINGASSIGN(uintptr_t field, uint16_t, const char* text) {
    return field == QXFILE_NONE || !text ? 41 : kMissing;
}
QX_EXPORT uint16_t FILEVALUEEXT(uintptr_t field, uint16_t, uint16_t*, int32_t*, double*, char*, uint16_t) {
    return field == QXFILE_NONE ? 41 : kMissing;
}
QX_EXPORT uint16_t FILEASSIGNEXT(uintptr_t field, uint16_t, uint16_t type, int32_t, double, const char*) {
    if (field == QXFILE_NONE) return 41;
    switch (type) {
    case DML_TEXT: case DML_FLOAT: case DML_INTEGER: case DML_LONG: case DML_DATE: case DML_TIME:
        return kMissing;
    default:
        return 20;
    }
}
QX_EXPORT uint16_t FILEREAD(uintptr_t file, uintptr_t, const QXFILEKEY*, uint16_t) {
    return file_of(file) ? kMissing : 41;
}
QX_EXPORT uint16_t FILEREADEXT(uintptr_t file, uintptr_t index, uint16_t key_length, const uint8_t* key,
                               uint16_t flags) {
    QXFILEKEY k{key_length, const_cast<uint8_t*>(key)};
    return FILEREAD(file, index, key ? &k : nullptr, flags);
}
QX_EXPORT uint16_t FILEWRITE(uintptr_t file, uint16_t) { return file_of(file) ? kMissing : 41; }
QX_EXPORT uint16_t FILENEW(uintptr_t file) { return file_of(file) ? kMissing : 41; }
QX_EXPORT uint16_t FILEDELETE(uintptr_t file) { return file_of(file) ? kMissing : 41; }
QX_EXPORT uint16_t FILEUNLOCK(uintptr_t file) { return file_of(file) ? kMissing : 41; }

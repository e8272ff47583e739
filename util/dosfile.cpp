// The DOS file calls: one convention for every caller, 0 or the DOS error.
#include <cstring>

#include "qx/util_dos.h"
#include "qxplat/dos.h"

// Each wrapper turns null pointers it would hand on into DOSERR_INVALID_PARAMETER and otherwise
// returns the qxplat result; only the low byte of mode reaches dos_open.
QX_EXPORT uint16_t DOSOPENFILE(const char* path, uint16_t mode, uint16_t* handle) {
    if (!path || !handle) return qxplat::DOSERR_INVALID_PARAMETER;
    return qxplat::dos_open(path, uint8_t(mode), handle);
}

QX_EXPORT uint16_t DOSCREATEFILE(const char* path, uint16_t attributes, uint16_t* handle) {
    if (!path || !handle) return qxplat::DOSERR_INVALID_PARAMETER;
    return qxplat::dos_create(path, attributes, handle);
}

QX_EXPORT uint16_t DOSCREATENEWFILE(const char* path, uint16_t attributes, uint16_t* handle) {
    if (!path || !handle) return qxplat::DOSERR_INVALID_PARAMETER;
    return qxplat::dos_create_new(path, attributes, handle);
}

QX_EXPORT uint16_t DOSCLOSEFILE(uint16_t handle) { return qxplat::dos_close(handle); }

QX_EXPORT uint16_t DOSREADFILE(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) {
    uint32_t n = 0;
    // done is zeroed first so a rejected or failed call reports no bytes, and the 32-bit count
    // from qxplat is cut to 16 bits.
    if (done) *done = 0;
    // A null buffer is accepted only with a zero count.
    if (!buffer && count) return qxplat::DOSERR_INVALID_PARAMETER;
    uint16_t e = qxplat::dos_read(handle, buffer, count, &n);
    if (done) *done = uint16_t(n);
    return e;
}

QX_EXPORT uint16_t DOSWRITEFILE(uint16_t handle, const void* buffer, uint16_t count,
                                uint16_t* done) {
    uint32_t n = 0;
    if (done) *done = 0;
    if (!buffer && count) return qxplat::DOSERR_INVALID_PARAMETER;
    uint16_t e = qxplat::dos_write(handle, buffer, count, &n);
    if (done) *done = uint16_t(n);
    return e;
}

QX_EXPORT uint16_t DOSSEEKFILE(uint16_t handle, int32_t offset, uint16_t origin,
                               uint32_t* position) {
    // Only origins 0, 1 and 2 are passed on.
    if (origin > 2) return qxplat::DOSERR_INVALID_FUNCTION;
    uint32_t pos = 0;
    // The signed offset travels as its 32-bit pattern, so -1 is passed as 0xFFFFFFFF.
    uint16_t e = qxplat::dos_seek(handle, uint32_t(offset), origin, &pos);
    // position is written only on success, so a failure leaves the caller's value as it was.
    if (position && !e) *position = pos;
    return e;
}

QX_EXPORT uint16_t DOSRENAMEFILE(const char* old_path, const char* new_path) {
    if (!old_path || !new_path) return qxplat::DOSERR_INVALID_PARAMETER;
    return qxplat::dos_rename(old_path, new_path);
}

QX_EXPORT uint16_t DOSDELETEFILE(const char* path) {
    if (!path) return qxplat::DOSERR_INVALID_PARAMETER;
    return qxplat::dos_delete(path);
}

QX_EXPORT uint16_t DOSTESTFILE(const char* path) {
    if (!path) return qxplat::DOSERR_INVALID_PARAMETER;
    // Tests for the path by fetching its attributes, which are discarded; the result is that
    // call's error or 0.
    uint16_t attrs = 0;
    return qxplat::dos_get_attributes(path, &attrs);
}

QX_EXPORT uint16_t DOSSETRAWMODE(uint16_t handle) { return qxplat::dos_set_raw_mode(handle); }

QX_EXPORT uint16_t DOSCREATETEMPFILE(char* dir, uint16_t attributes, uint16_t* handle) {
    if (!dir || !handle) return qxplat::DOSERR_INVALID_PARAMETER;
    // dir is passed with room DOS_MAX_PATH, so the caller's buffer must hold that many bytes.
    return qxplat::dos_create_temp(dir, qxplat::DOS_MAX_PATH, attributes, handle);
}

QX_EXPORT uint16_t DOSLOCKREGION(uint16_t handle, uint32_t offset, uint32_t length) {
    return qxplat::dos_lock(handle, offset, length);
}

QX_EXPORT uint16_t DOSUNLOCKREGION(uint16_t handle, uint32_t offset, uint32_t length) {
    return qxplat::dos_unlock(handle, offset, length);
}

QX_EXPORT uint16_t DOSISREMOTE(uint16_t handle, uint16_t* remote) {
    int r = 0;
    uint16_t e = qxplat::dos_is_remote(handle, &r);
    // remote is 1 only when the call succeeded and reported a remote handle; on any error it is 0.
    if (remote) *remote = (!e && r) ? 1 : 0;
    return e;
}

QX_EXPORT uint16_t DOSCOMMITFILE(uint16_t handle) { return qxplat::dos_commit(handle); }

QX_EXPORT uint16_t DOSFILETIME(uint16_t handle, uint16_t* time_date, uint16_t set) {
    if (!time_date) return qxplat::DOSERR_INVALID_PARAMETER;
    // time_date holds two words, passed in order to the set call or filled in order by the get
    // call.
    if (set) return qxplat::dos_set_file_time(handle, time_date[0], time_date[1]);
    return qxplat::dos_get_file_time(handle, &time_date[0], &time_date[1]);
}

QX_EXPORT uint16_t DOSGETDRIVE(uint16_t* drive) {
    if (!drive) return qxplat::DOSERR_INVALID_PARAMETER;
    return qxplat::dos_get_drive(drive);
}

QX_EXPORT uint16_t DOSSETDRIVE(uint16_t drive) { return qxplat::dos_set_drive(drive); }

QX_EXPORT uint16_t DOSGETCURDIR(uint16_t drive, char* buffer) {
    if (!buffer) return qxplat::DOSERR_INVALID_PARAMETER;
    // buffer must hold 64 bytes.
    return qxplat::dos_get_cur_dir(drive, buffer, 64);
}

QX_EXPORT uint16_t DOSCHANGEDIR(const char* path) {
    if (!path) return qxplat::DOSERR_INVALID_PARAMETER;
    return qxplat::dos_chdir(path);
}

QX_EXPORT uint16_t DOSMAKEDIR(const char* path) {
    if (!path) return qxplat::DOSERR_INVALID_PARAMETER;
    return qxplat::dos_mkdir(path);
}

QX_EXPORT uint16_t DOSREMOVEDIR(const char* path) {
    if (!path) return qxplat::DOSERR_INVALID_PARAMETER;
    return qxplat::dos_rmdir(path);
}

// Free bytes in 64 bits: the 32-bit word holds at most 0xFFFFFFFF, and the
// first word carries what lies above 4 GB, so a large disk never reads as
// nearly full.
QX_EXPORT uint16_t DOSDISKFREE(uint16_t drive, uint32_t* high, uint32_t* free_bytes) {
    qxplat::DosDiskSpace space{};
    uint16_t e = qxplat::dos_disk_free(drive, &space);
    if (e) return e;
    // With 5 GB free (0x140000000 bytes), high gets 1 and free_bytes 0xFFFFFFFF.
    uint64_t bytes = space.free_bytes;
    if (high) *high = uint32_t(bytes >> 32);
    if (free_bytes) *free_bytes = bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(bytes);
    return 0;
}

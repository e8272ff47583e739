// DOS file calls and path operations of QXUTIL30. Every DOS call returns 0 or
// the DOS error code; values come back through out-arguments.
#pragma once
#include <cstdint>

#include "qx/export.h"

QX_EXPORT uint16_t DOSOPENFILE(const char* path, uint16_t mode, uint16_t* handle);
QX_EXPORT uint16_t DOSCREATEFILE(const char* path, uint16_t attributes, uint16_t* handle);
QX_EXPORT uint16_t DOSCREATENEWFILE(const char* path, uint16_t attributes, uint16_t* handle);
QX_EXPORT uint16_t DOSCLOSEFILE(uint16_t handle);
QX_EXPORT uint16_t DOSREADFILE(uint16_t handle, void* buffer, uint16_t count, uint16_t* done);
QX_EXPORT uint16_t DOSWRITEFILE(uint16_t handle, const void* buffer, uint16_t count,
                                uint16_t* done);
// origin: 0 start, 1 current, 2 end.
QX_EXPORT uint16_t DOSSEEKFILE(uint16_t handle, int32_t offset, uint16_t origin,
                               uint32_t* position);
QX_EXPORT uint16_t DOSRENAMEFILE(const char* old_path, const char* new_path);
QX_EXPORT uint16_t DOSDELETEFILE(const char* path);
// 0 when the file exists.
QX_EXPORT uint16_t DOSTESTFILE(const char* path);
QX_EXPORT uint16_t DOSSETRAWMODE(uint16_t handle);
// dir ends in a backslash and has room for the name that is appended.
QX_EXPORT uint16_t DOSCREATETEMPFILE(char* dir, uint16_t attributes, uint16_t* handle);
QX_EXPORT uint16_t DOSLOCKREGION(uint16_t handle, uint32_t offset, uint32_t length);
QX_EXPORT uint16_t DOSUNLOCKREGION(uint16_t handle, uint32_t offset, uint32_t length);
QX_EXPORT uint16_t DOSISREMOTE(uint16_t handle, uint16_t* remote);
QX_EXPORT uint16_t DOSCOMMITFILE(uint16_t handle);
// time_date[0] time, time_date[1] date; set != 0 sets them.
QX_EXPORT uint16_t DOSFILETIME(uint16_t handle, uint16_t* time_date, uint16_t set);
QX_EXPORT uint16_t DOSGETDRIVE(uint16_t* drive);
QX_EXPORT uint16_t DOSSETDRIVE(uint16_t drive);
// drive 0 = current, 1 = A; buffer of at least 64 bytes.
QX_EXPORT uint16_t DOSGETCURDIR(uint16_t drive, char* buffer);
QX_EXPORT uint16_t DOSCHANGEDIR(const char* path);
QX_EXPORT uint16_t DOSMAKEDIR(const char* path);
QX_EXPORT uint16_t DOSREMOVEDIR(const char* path);
// high: free bytes above 4 GB (free >> 32); free_bytes: the free bytes, held at
// 0xFFFFFFFF when there are more.
QX_EXPORT uint16_t DOSDISKFREE(uint16_t drive, uint32_t* high, uint32_t* free_bytes);

// Path operations. Path buffers hold at least 67 bytes.
QX_EXPORT uint16_t PATHSPLIT(const char* path, char* dir, char* name, char* base, char* ext);
QX_EXPORT uint16_t PATHSTRIPEXT(char* name);
QX_EXPORT uint16_t PATHCURDIR(char* buffer);
QX_EXPORT uint16_t PATHCHANGEDIR(const char* path);
QX_EXPORT uint16_t PATHMAKEFULL(char* path, uint16_t keep_extension);
QX_EXPORT uint16_t PATHMAKEABSDIR(char* dir);
QX_EXPORT uint16_t PATHSPLITSQLNAME(const char* name, char* server, char* rest, char* table,
                                    char* ext, char* database, uint16_t* kind);

namespace qx::dos {
inline constexpr uint16_t kPathMax = 66;  // characters of a path, without the terminator
inline constexpr uint16_t kNameMax = 12;
inline constexpr uint16_t kBaseMax = 8;
}  // namespace qx::dos

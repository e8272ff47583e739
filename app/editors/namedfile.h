// Named files: the files the main program reads and writes whole (programs,
// texts, queries and updates, function keys, forms), each with the
// NAMEDFILELOCK record of include/qx/namedfile.h embedded in whatever was
// loaded from it.
//
// A named lock in the lock manager keeps two copies from editing one file;
// the record's date stamp tells a copy that another one wrote the file since
// it was read (141), also where no lock is taken (a local drive under network
// locking). A save never writes over the file in place: it writes a
// temporary file beside it and renames that over the file once everything is
// written, so a failed save leaves the old file, and the record keeps its
// name and lock.
#pragma once
#include <cstdint>
#include <exception>

#include "qx/namedfile.h"

extern "C" {

// Options of LOCKNAMEDFILE; without either an error is raised with the name.
enum : uint16_t {
    NFO_QUIET = 0x0400,   // return the error without showing it
    NFO_REPORT = 0x0800,  // show the error in a message box and return it
};

// 1 when network locking is in use and the DOS handle lies on a local drive.
uint16_t ISLOCALDRIVE(uint16_t handle);
// Takes the record's named lock unless it holds it or needs none, then
// checks the file's stamp against the record's: 0, 137 (the holder's name is
// the error text), 173, 175, 52 (the file cannot be opened) or 141 (another
// copy wrote it). After a failure the lock is not held. An empty name
// succeeds.
uint16_t LOCKNAMEDFILE(NAMEDFILELOCK* file, uint16_t options);
// After the input channel was opened on the file: its date stamp, and
// whether it lies on a local drive.
void GETNAMEDFILESTAMP(NAMEDFILELOCK* file);
// Before a named file is written to the full path name: checks the stamp and
// takes the lock (the same file), or asks before replacing another existing
// file (Cancel raises 1035) and locks that; then opens the output channel on
// a temporary file beside the target. A record whose reading stopped is not
// written over its own file (67 with the name). Errors are raised; nothing
// of the record changes until STAMPNAMEDFILE.
void BEGINSAVENAMEDFILE(NAMEDFILELOCK* file, const char* name);
// After the file was written through the output channel: commits and closes
// the temporary file, puts it in the target's place, and gives the record the
// target's name and new stamp; the lock is released. A failure (153, 65)
// abandons the save and is raised with the name.
void STAMPNAMEDFILE(NAMEDFILELOCK* file, const char* name);
// Releases the record's lock and clears its changed flag.
void RELEASENAMEDFILE(NAMEDFILELOCK* file);
// Completes a name (at least 80 bytes of room) into a full path, upper case,
// dropping its extension unless keep_extension; raises the error with the name.
void MAKEFULLPATH(char* name, uint16_t keep_extension);
// Makes a directory path absolute; raises the error with the path.
void MAKEABSPATH(char* path);

}  // extern "C"

namespace qx::editors {

// Abandons a save begun by BEGINSAVENAMEDFILE: the output channel's
// temporary file is closed and deleted, the locks taken for it released; the
// record stays as it was. Never raises; nothing happens without a save.
void abandon_named_file_save();

// An error that stops a save names the file unless it names something already.
void name_failed_save(const char* name);

// Writes a named file: BEGINSAVENAMEDFILE, the body (which writes through
// the output channel), STAMPNAMEDFILE. A body that raises abandons the save
// and the error goes on, naming the file.
template <typename Body>
void save_named_file(NAMEDFILELOCK* file, const char* name, Body&& body) {
    BEGINSAVENAMEDFILE(file, name);
    try {
        body();
    } catch (...) {
        abandon_named_file_save();
        name_failed_save(name);
        throw;
    }
    STAMPNAMEDFILE(file, name);
}

// The file's date stamp of a DOS handle (date in the high word), 0 when unknown.
uint32_t file_stamp(uint16_t handle);

}  // namespace qx::editors

// A check of a whole database file: its data file's blocks and every index
// against the records.
#pragma once
#include <cstdint>
#include <string>

#include "qx/fileengine.h"

namespace qx::fe {

// Checks an open file (ready for records): every block of the data file is
// the block of one record chain or of the free chain, the header's counts
// agree with them, every record reads, and every open index holds exactly
// the keys of the records, each with its record, in key order. The file's
// current record is read again afterwards (a new record not yet stored is
// given up). Returns 0 when the file is sound, else the message number of
// the first fault (71, 72 data file; 59, 60, 61 index; or the error met),
// with a description of it in *report.
QXFE_API uint16_t verify_file(FILEOBJECT* f, std::string* report);

}  // namespace qx::fe

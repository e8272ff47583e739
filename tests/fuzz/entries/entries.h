// Entry points shared by the fuzz targets and the corpus replay: each takes
// one input as the bytes of a file and runs the engine's reader over it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qxfuzz {
// A new folder of the process's own under $TMPDIR (else /tmp), its name
// starting with stem: the host path, without a closing slash.
std::string private_folder(const char* stem);

// A definition file (.QXD) read with the native procedures, then freed.
int definition_file(const uint8_t* data, size_t size);
// A data file (.QXF): header checked, every record decoded with both decoders.
int data_file(const uint8_t* data, size_t size);
// An index file: opened, walked both ways and searched.
int index_file(const uint8_t* data, size_t size);
// A picture file read by each built-in image reader in a few modes.
int picture_file(const uint8_t* data, size_t size);
// A delimited text file read by the filter's import operations; the leading
// bytes choose the job's options, separators and delimiter.
int delimited_file(const uint8_t* data, size_t size);
// A form file loaded whole, as pages and for its flags, then cleared.
int form_file(const uint8_t* data, size_t size);
// The private block of the form clipboard pasted onto a page.
int form_clip(const uint8_t* data, size_t size);
// The host data of a form file's record (a QXOM record) read through the
// object model's callback; the first byte chooses the object it binds.
int qxom_record(const uint8_t* data, size_t size);
// A change journal beside a database with two indexes, met when the file is
// opened; the first byte chooses how (see journal.cpp).
int journal_file(const uint8_t* data, size_t size);
// An objects file (.QXO): each object loaded, asked, drawn, saved, copied
// and released.
int objects_file(const uint8_t* data, size_t size);
// A file of a random definition (a first text field of any width up to
// 4000, indexes) whose records are stored, changed, read and removed
// through the named interface, checked against a model of its records.
int record_operations(const uint8_t* data, size_t size);
// A label file loaded by LOAD LABELS.
int label_file(const uint8_t* data, size_t size);
// A query or update file (first byte) loaded by LOAD QUERY or LOAD UPDATE.
int query_file(const uint8_t* data, size_t size);
// A menu bar's or icon bar's program (first byte) read, its shape checked
// and, when it has the editors' shape, its bar built.
int bar_program(const uint8_t* data, size_t size);
// A table of an SQLite database (types and values from the input) read by
// the server link through the SQLite ODBC driver.
int sql_results(const uint8_t* data, size_t size);
}  // namespace qxfuzz

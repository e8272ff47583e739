// Entry points shared by the fuzz targets and the corpus replay: each takes
// one input as the bytes of a file and runs the engine's reader over it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qxfuzz {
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
}  // namespace qxfuzz

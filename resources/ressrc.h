// The resource sources other than strings, built into the library as they
// are written (see README): dialogs/<id>.dlg, menus/<id>.menu,
// accelerators/<id>.acc, pictures/pictures.txt and its PNG files.
#pragma once
#include <cstddef>
#include <string_view>

namespace qxdata {

struct SourceFile {
    const char* path;  // relative to resources/, '/' separated
    const char* bytes;
    std::size_t size;
};
extern const SourceFile kSourceFiles[];
extern const std::size_t kSourceFileCount;

// The bytes of a source file; false when the library has none.
bool find_source(std::string_view path, std::string_view* out);

}  // namespace qxdata

// Runs every input of a corpus folder through one reader. The fuzz targets'
// corpora run this way with any compiler.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "entries/entries.h"

namespace {
struct Reader {
    const char* kind;
    int (*entry)(const uint8_t*, size_t);
};
constexpr Reader kReaders[] = {
    {"definition", qxfuzz::definition_file}, {"data", qxfuzz::data_file},
    {"index", qxfuzz::index_file},           {"delimited", qxfuzz::delimited_file},
    {"picture", qxfuzz::picture_file},       {"form", qxfuzz::form_file},
    {"clip", qxfuzz::form_clip},             {"qxom", qxfuzz::qxom_record},
};
}  // namespace

int main(int argc, char** argv) {
    int (*entry)(const uint8_t*, size_t) = nullptr;
    if (argc == 3)
        for (const Reader& r : kReaders)
            if (!std::strcmp(argv[1], r.kind)) entry = r.entry;
    if (!entry) {
        std::fprintf(stderr, "usage: fuzz_replay KIND FOLDER (KIND:");
        for (const Reader& r : kReaders) std::fprintf(stderr, " %s", r.kind);
        std::fprintf(stderr, ")\n");
        return 2;
    }
    std::vector<std::filesystem::path> inputs;
    for (const auto& e : std::filesystem::directory_iterator(argv[2]))
        if (e.is_regular_file()) inputs.push_back(e.path());
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs in %s\n", argv[2]);
        return 1;
    }
    for (const auto& p : inputs) {
        std::ifstream in(p, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        entry(bytes.data(), bytes.size());
    }
    std::printf("%zu inputs\n", inputs.size());
    return 0;
}

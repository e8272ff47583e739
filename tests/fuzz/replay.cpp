// Runs every input of a corpus folder through one reader. The fuzz targets'
// corpora run this way with any compiler.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "entries/entries.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_replay definition|data|index|delimited FOLDER\n");
        return 2;
    }
    int (*entry)(const uint8_t*, size_t) = nullptr;
    if (!std::strcmp(argv[1], "definition")) entry = qxfuzz::definition_file;
    else if (!std::strcmp(argv[1], "data")) entry = qxfuzz::data_file;
    else if (!std::strcmp(argv[1], "index")) entry = qxfuzz::index_file;
    else if (!std::strcmp(argv[1], "delimited")) entry = qxfuzz::delimited_file;
    if (!entry) return 2;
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

// Runs every input of a corpus folder through one reader. The fuzz targets'
// corpora run this way with any compiler.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "entries/entries.h"

namespace {
// Pairs each KIND word accepted on the command line with the fuzz entry that reads inputs of that
// kind.
struct Reader {
    const char* kind;
    int (*entry)(const uint8_t*, size_t);
};
constexpr Reader kReaders[] = {
    {"definition", qxfuzz::definition_file}, {"data", qxfuzz::data_file},
    {"index", qxfuzz::index_file},           {"delimited", qxfuzz::delimited_file},
    {"picture", qxfuzz::picture_file},       {"form", qxfuzz::form_file},
    {"clip", qxfuzz::form_clip},             {"qxom", qxfuzz::qxom_record},
    {"journal", qxfuzz::journal_file},       {"objects", qxfuzz::objects_file},
    {"label", qxfuzz::label_file},           {"query", qxfuzz::query_file},
    {"bar", qxfuzz::bar_program},            {"sql", qxfuzz::sql_results},
    {"records", qxfuzz::record_operations},
};
}  // namespace

int main(int argc, char** argv) {
    // entry stays null unless exactly two arguments were given and the first matches a kind
    // exactly; strcmp is case-sensitive, so "Form" is not "form".
    int (*entry)(const uint8_t*, size_t) = nullptr;
    if (argc == 3)
        for (const Reader& r : kReaders)
            if (!std::strcmp(argv[1], r.kind)) entry = r.entry;
    // A wrong argument count or an unknown kind prints the usage with every kind and returns 2,
    // which keeps it apart from the 1 returned for a folder with no files.
    if (!entry) {
        std::fprintf(stderr, "usage: fuzz_replay KIND FOLDER (KIND:");
        for (const Reader& r : kReaders) std::fprintf(stderr, " %s", r.kind);
        std::fprintf(stderr, ")\n");
        return 2;
    }
    // Every input is read first: a reader may change the current folder.
    std::vector<std::filesystem::path> inputs;
    for (const auto& e : std::filesystem::directory_iterator(argv[2]))
        if (e.is_regular_file()) inputs.push_back(e.path());
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs in %s\n", argv[2]);
        return 1;
    }
    // Sorting the paths makes each replay run the inputs in the same order, whatever order the
    // directory listing gives.
    std::sort(inputs.begin(), inputs.end());
    std::vector<std::vector<uint8_t>> all;
    for (const auto& p : inputs) {
        std::ifstream in(p, std::ios::binary);
        all.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Each entry's return value is ignored, so a bad input shows only by ending the process before
    // the count is printed.
    for (const auto& bytes : all) entry(bytes.data(), bytes.size());
    std::printf("%zu inputs\n", inputs.size());
    return 0;
}

// The memory of printing a one-page report: the main program writes the same
// grouped report of 40 rows to a text file and to the PDF printer, and cairo
// alone writes that text file's page as a PDF of text in the same face (this
// program run again: the least a PDF of that page costs). Each run is a
// child process of its own in a fresh folder; rounds (QX_BENCH_ROUNDS, 3)
// alternate the printer and cairo, and for each the largest peak resident
// memory, the resident memory as it ends (what it keeps after the job) and
// the size of the PDF are printed; then what printing adds to the run that
// writes the file.
#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

namespace fs = std::filesystem;
using qxbench::Sample;

std::string report_program(const std::string& destination) {
    return "CREATE \"R\" : ADD \"REGION;TXT;8\" : ADD \"NAME;TXT;12\" : ADD \"AMOUNT;NUM;9999.99\" : MAKE "
           "\"R\"\n"
           "FOR i% = 1 TO 40\n"
           "BLANK : REGION = CHR$(65 + i% MOD 4) : NAME = \"Customer\" + STR$(i%) : AMOUNT = i% * 3 : STORE\n"
           "NEXT i%\n"
           "SELECT REGION UNIQUE, NAME, AMOUNT REPORT SUM AMOUNT, GROUP REGION, SUM AMOUNT ORDER REGION TO " +
           destination + "\nEND\n";
}

// The largest of the runs' values (-1 when any is unknown).
long largest(const std::vector<Sample>& runs, long Sample::*value) {
    long most = -1;
    for (const Sample& s : runs) {
        if (s.*value < 0) return -1;
        most = std::max(most, s.*value);
    }
    return most;
}

long pdf_kb(const std::string& folder) {
    if (!fs::is_directory(folder)) return -1;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().extension() == ".pdf") return long((fs::file_size(e.path()) + 1023) / 1024);
    return -1;
}

// The cairo side: the lines of page.txt in a fixed-pitch face of 10 points
// on an A4 page, 12 points apart, as text.
int cairo_page(const std::string& folder) {
    std::ifstream in(folder + "/page.txt", std::ios::binary);
    cairo_surface_t* pdf = cairo_pdf_surface_create((folder + "/page.pdf").c_str(), 595.28, 841.89);
    cairo_t* cr = cairo_create(pdf);
    cairo_select_font_face(cr, "Liberation Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    double y = 36 + 10;
    for (std::string line; std::getline(in, line); y += 12) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        cairo_move_to(cr, 18, y);
        cairo_show_text(cr, line.c_str());
    }
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(pdf);
    const bool ok = cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pdf);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--cairo") return cairo_page(argv[2]);
    const int rounds = qxbench::rounds(3);
    const std::string qx30 = qxbench::qx30();
    qxbench::Scratch scratch("print");

    std::vector<Sample> to_file, to_printer, cairo;
    long printer_pdf = -1, cairo_pdf = -1;
    std::string page_text;
    bool ok = true;
    auto ours = [&](const std::string& destination, std::vector<Sample>& runs, int r) {
        const std::string folder =
            scratch.fresh("qx" + std::to_string(r) + (destination == "PRINTER" ? "p" : "f"));
        std::ofstream(folder + "/REPORT.QXP") << report_program(destination);
        // Drive C: and the Windows directory (the printer's folder) are the run's own.
        setenv("QX_DRIVE_C", folder.c_str(), 1);
        setenv("QX_WINDIR", (folder + "/win").c_str(), 1);
        runs.push_back(qxbench::run(folder, {qx30, "REPORT.QXP"}, ""));
        if (destination == "PRINTER") {
            printer_pdf = pdf_kb(folder + "/win");
        } else {
            std::ifstream f(folder + "/R.TXT", std::ios::binary);
            page_text.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
    };
    for (int r = 0; r < rounds; ++r) {
        // The text file first: cairo prints its page.
        ours("\"R.TXT\"", to_file, r);
        if (page_text.empty()) {
            std::fprintf(stderr, "the report wrote no text: %s\n", to_file.back().error.c_str());
            return 1;
        }
        const std::string folder = scratch.fresh("cairo" + std::to_string(r));
        std::ofstream(folder + "/page.txt", std::ios::binary) << page_text;
        auto printer = [&] { ours("PRINTER", to_printer, r); };
        auto peer = [&] {
            cairo.push_back(qxbench::run(folder, {qxbench::own_path(), "--cairo", folder}, ""));
            cairo_pdf = pdf_kb(folder);
        };
        if (r % 2 == 0) {
            printer();
            peer();
        } else {
            peer();
            printer();
        }
    }
    for (const auto* runs : {&to_file, &to_printer, &cairo})
        for (const Sample& s : *runs)
            if (!s.error.empty()) ok = false;

    std::printf("A one-page grouped report of 40 rows; the largest of %d rounds\n", rounds);
    std::printf("%-34s %9s %9s %8s\n", "run", "peak MB", "end MB", "PDF KB");
    auto row = [](const char* what, const std::vector<Sample>& runs, long pdf) {
        std::printf("%-34s %9s %9s %8s %s\n", what, qxbench::mb(largest(runs, &Sample::peak_kb)).c_str(),
                    qxbench::mb(largest(runs, &Sample::end_kb)).c_str(),
                    pdf < 0 ? "-" : std::to_string(pdf).c_str(),
                    runs.empty() ? "" : runs.back().error.c_str());
    };
    row("qx30, report to a text file", to_file, -1);
    row("qx30, report to the PDF printer", to_printer, printer_pdf);
    row("cairo alone, the text file's page", cairo, cairo_pdf);
    const long file_peak = largest(to_file, &Sample::peak_kb),
               print_peak = largest(to_printer, &Sample::peak_kb);
    const long file_end = largest(to_file, &Sample::end_kb), print_end = largest(to_printer, &Sample::end_kb);
    if (file_peak >= 0 && print_peak >= 0)
        std::printf("printing adds %s MB at the peak and keeps %s MB after the job\n",
                    qxbench::mb(print_peak - file_peak).c_str(),
                    qxbench::mb(std::max(0L, print_end - file_end)).c_str());
    if (!ok) std::printf("a run failed\n");
    return ok ? 0 : 1;
}

// File/Forms of the Print command by the keyboard: the filter and the index
// are asked, and the descending check box prints the records from the last.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "desktop_support.h"

namespace desktop {

namespace {

// The finished PDFs of the printer folder (their trailer written).
std::vector<std::filesystem::path> finished_pdfs(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    // A folder the printer has not made yet gives an empty list, and the error_code overloads keep
    // filesystem failures from throwing.
    if (!std::filesystem::exists(folder, ec)) return out;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (e.path().extension() != ".pdf") continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        // Only a PDF whose text holds the %%EOF trailer counts, so a file still being written is
        // neither returned nor read half-done.
        if (s.str().find("%%EOF") != std::string::npos) out.push_back(e.path());
    }
    return out;
}

std::string pdf_text(const std::filesystem::path& pdf) {
    std::string out;
    // pdftotext writes the text to standard output ("-"), read back through the pipe; if popen
    // fails the text is empty and the later check for "Ada" fails.
    FILE* p = popen(("pdftotext '" + pdf.string() + "' -").c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}

}  // namespace

TEST_F(DesktopTest, FileFormsPrintsInTheDescendingOrderAskedFor) {
    // Stored as Bo, Ada, Cy, so neither the stored order nor its reverse (Cy, Ada, Bo) matches the
    // descending-by-name order Cy, Bo, Ada.
    write("MAKE.QXP",
          "CREATE \"CUST\"\nADD \"WHO;TXT IXD;12\"\nMAKE \"CUST\"\n"
          "BLANK : WHO = \"Bo\" : STORE\nBLANK : WHO = \"Ada\" : STORE\nBLANK : WHO = \"Cy\" : STORE\n");
    Process made = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(made.wait(60000), 0) << made.err();
    Process qx = start({"CUST.QXF"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "printorder-record"));
    ASSERT_TRUE(xdo(x(), "key ctrl+p"));
    ASSERT_TRUE(shows(x(), "printorder-selection"));
    // Alt+F picks File/Forms in Print Selection and Return accepts it.
    ASSERT_TRUE(xdo(x(), "key alt+f"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    // The filter: none.
    ASSERT_TRUE(shows(x(), "printorder-filter"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    // The index by name, and the descending order checked.
    ASSERT_TRUE(shows(x(), "printorder-index"));
    ASSERT_TRUE(xdo(x(), "type WHO"));
    ASSERT_TRUE(xdo(x(), "key alt+d"));
    ASSERT_TRUE(shows(x(), "printorder-descending"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    const std::filesystem::path folder = dir() / "win" / "print";
    const auto t0 = std::chrono::steady_clock::now();
    // Polls every 50 ms for up to 60 s; the size check after it then requires exactly one finished
    // PDF.
    while (finished_pdfs(folder).empty() && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto pdfs = finished_pdfs(folder);
    ASSERT_EQ(pdfs.size(), 1u);
    const std::string t = pdf_text(pdfs[0]);
    // Needed before the order checks: if Ada were missing, its npos would make the last comparison
    // pass.
    ASSERT_NE(t.find("Ada"), std::string::npos) << t;
    EXPECT_LT(t.find("Cy"), t.find("Bo")) << t;
    EXPECT_LT(t.find("Bo"), t.find("Ada")) << t;
    end_with(qx, SIGTERM);
}

}  // namespace desktop

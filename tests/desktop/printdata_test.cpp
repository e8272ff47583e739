// The Print command of the menus: Ctrl+P opens Print Selection, Escape
// leaves it without printing, and Record/Form chosen by its mnemonic and a
// click on OK print the current record.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "desktop_support.h"

namespace desktop {

namespace {

// The PDFs the printer has finished (their trailer written).
int finished_pdfs(const std::filesystem::path& folder) {
    int n = 0;
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) return 0;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (e.path().extension() != ".pdf") continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        if (s.str().find("%%EOF") != std::string::npos) ++n;
    }
    return n;
}

}  // namespace

TEST_F(DesktopTest, PrintSelectionOpensByKeyboardAndPrintsTheRecord) {
    write("MAKE.QXP",
          "CREATE \"CUST\"\nADD \"WHO;TXT;12\"\nADD \"TOWN;TXT;12\"\nMAKE \"CUST\"\n"
          "BLANK : WHO = \"Ada\" : TOWN = \"York\" : STORE\n");
    Process made = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(made.wait(60000), 0) << made.err();
    Process qx = start({"CUST.QXF"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "printdata-record"));
    ASSERT_TRUE(xdo(x(), "key ctrl+p"));
    ASSERT_TRUE(shows(x(), "printdata-selection"));
    ASSERT_TRUE(xdo(x(), "key Escape"));
    ASSERT_TRUE(shows(x(), "printdata-record-again"));
    ASSERT_TRUE(xdo(x(), "key ctrl+p"));
    ASSERT_TRUE(shows(x(), "printdata-selection"));
    ASSERT_TRUE(xdo(x(), "key alt+r"));
    ASSERT_TRUE(xdo(x(), "mousemove 615 323 click 1"));  // OK
    const std::filesystem::path folder = dir() / "win" / "print";
    const auto t0 = std::chrono::steady_clock::now();
    while (finished_pdfs(folder) < 1 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(finished_pdfs(folder), 1);
    end_with(qx, SIGTERM);
}

}  // namespace desktop

// Member dispatch against plain variables, in one headless qx30 run: a loop
// that reads and writes Quaxel.TestObjects(i).Value a million times beside
// a loop that reads and writes a plain variable as often. The program times
// each loop itself (NOW, milliseconds) and prints the two times; this
// driver prints them and their ratio. QX_BENCH_LOOPS sets the loop count
// (1000000).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "child_run.h"

namespace {

std::string program(unsigned loops) {
    const std::string n = std::to_string(loops);
    return "Quaxel.TestObjects.Add(\"\")\n"
           "Quaxel.TestObjects.Add(\"\")\n"
           "v&% = 0\n"
           "t1&% = NOW\n"
           "FOR i&% = 1 TO " + n + " : v&% = v&% + 1 : NEXT\n"
           "t2&% = NOW\n"
           "FOR i&% = 1 TO " + n + " : Quaxel.TestObjects(2).Value = Quaxel.TestObjects(2).Value + 1 : NEXT\n"
           "t3&% = NOW\n"
           "? \"PLAIN \"; t2&% - t1&%\n"
           "? \"OBJECT \"; t3&% - t2&%\n"
           "? \"CHECK \"; v&% - Quaxel.TestObjects(2).Value\n";
}

}  // namespace

int main() {
    const char* env = std::getenv("QX_BENCH_LOOPS");
    const unsigned loops = env && std::atoi(env) > 0 ? static_cast<unsigned>(std::atoi(env)) : 1000000;
    qxbench::Scratch scratch("dispatch");
    const std::string& dir = scratch.root();
    std::ofstream(dir + "/BENCH.QXP") << program(loops);
    const qxbench::Sample run = qxbench::run(dir, {qxbench::qx30(), "BENCH.QXP"}, "");
    long plain = -1, object = -1, check = -1;
    std::istringstream out(qxbench::output_of(dir));
    for (std::string line; std::getline(out, line);) {
        if (line.rfind("PLAIN ", 0) == 0) plain = std::atol(line.c_str() + 6);
        if (line.rfind("OBJECT ", 0) == 0) object = std::atol(line.c_str() + 7);
        if (line.rfind("CHECK ", 0) == 0) check = std::atol(line.c_str() + 6);
    }
    std::printf("object dispatch benchmark: %u loops in one qx30 run\n", loops);
    if (plain < 0 || object < 0 || check != 0) {
        std::printf("the program did not finish as expected (%s)\n", run.error.c_str());
        return 1;
    }
    std::printf("%-40s %8ld ms\n", "plain variable, read and write", plain);
    std::printf("%-40s %8ld ms\n", "Quaxel.TestObjects(i).Value, read and write", object);
    if (plain > 0) std::printf("ratio object/plain: %.2f\n", double(object) / double(plain));
    return 0;
}

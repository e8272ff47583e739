// Member dispatch against plain variables, in one headless qx30 run: a loop
// that reads and writes Quaxel.TestObjects(i).Value a million times beside
// a loop that reads and writes a plain variable as often. The program times
// each loop itself (NOW, milliseconds) and prints the two times; this
// driver prints them and their ratio. QX_BENCH_LOOPS sets the loop count
// (1000000).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string own_folder() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    return std::filesystem::path(buf).parent_path().string();
}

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
    const std::string qx30 = (std::filesystem::path(own_folder()) / ".." / "qx30").string();
    char pattern[] = "/tmp/qxbench-objects-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string dir = pattern;
    std::filesystem::create_directories(dir + "/win");
    std::ofstream(dir + "/BENCH.QXP") << program(loops);
    setenv("QX_WINDIR", (dir + "/win").c_str(), 1);
    setenv("QX_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    setenv("QX_DRIVE_C", dir.c_str(), 1);
    setenv("QX_LOCK_SEGMENT", ("qxbench-objects-" + std::to_string(getpid())).c_str(), 1);
    unsetenv("DISPLAY");

    const std::string out = dir + "/out.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        if (!std::freopen(out.c_str(), "w", stdout)) _exit(126);
        if (!std::freopen("/dev/null", "r", stdin)) _exit(126);
        if (!std::freopen((dir + "/err.txt").c_str(), "w", stderr)) _exit(126);
        execl(qx30.c_str(), qx30.c_str(), "BENCH.QXP", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    long plain = -1, object = -1, check = -1;
    std::ifstream f(out);
    for (std::string line; std::getline(f, line);) {
        if (line.rfind("PLAIN ", 0) == 0) plain = std::atol(line.c_str() + 6);
        if (line.rfind("OBJECT ", 0) == 0) object = std::atol(line.c_str() + 7);
        if (line.rfind("CHECK ", 0) == 0) check = std::atol(line.c_str() + 6);
    }
    std::filesystem::remove_all(dir);
    std::printf("object dispatch benchmark: %u loops in one qx30 run\n", loops);
    if (plain < 0 || object < 0 || check != 0) {
        std::printf("the program did not finish as expected (exit status %d)\n",
                    WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return 1;
    }
    std::printf("%-40s %8ld ms\n", "plain variable, read and write", plain);
    std::printf("%-40s %8ld ms\n", "Quaxel.TestObjects(i).Value, read and write", object);
    if (plain > 0) std::printf("ratio object/plain: %.2f\n", double(object) / double(plain));
    return 0;
}

/*
 * Prepares, once per test program, the databases that the SQL link tests use. It makes a temporary
 * folder with ODBC driver and data source files for an SQLite source and, when the server tools
 * exist, for a private PostgreSQL server listening only on a socket in that folder. It then loads
 * qxsqlodb.so and fills the Link with its version entry and ordinals 3 to 14. Databases is a gtest
 * global environment reached through g_db by the free functions at the end, and each unavailable
 * server leaves a reason text. TearDown frees the link, stops the server and removes the folder. A
 * guardian process does the same if the program dies first.
 */
#include "sql_env.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <glob.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "qxplat/module.h"
#include "testsupport.h"

namespace sqltest {
namespace {

namespace fs = std::filesystem;

// Every match of every pattern is collected before sorting, so the last one wins across patterns.
// For example, between .../15/bin and .../16/bin the 16 folder is returned; with no match the
// result is empty.
std::string first_match(const std::vector<std::string>& patterns) {
    std::vector<std::string> found;
    for (const std::string& p : patterns) {
        glob_t g{};
        if (::glob(p.c_str(), 0, nullptr, &g) == 0)
            for (size_t i = 0; i < g.gl_pathc; ++i) found.emplace_back(g.gl_pathv[i]);
        ::globfree(&g);
    }
    // The newest versioned folder sorts last.
    std::sort(found.begin(), found.end());
    return found.empty() ? std::string() : found.back();
}

// Runs a program (no shell) with its output going to log; its exit status.
int run(const std::vector<std::string>& argv, const std::string& log) {
    // A failed fork gives -1.
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // If the log cannot be opened, the child keeps the parent's output.
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        // execv does not search PATH, so argv[0] must be a full path. A child whose exec fails
        // exits with 127.
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int st = 0;
    // waitpid is retried when a signal interrupts it. A child ended by a signal counts as -1.
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A helper process that outlives a test program killed by any signal: when
// the program's end of the pipe closes without a word, it stops the server
// and removes the folder.
void start_guardian(const std::vector<std::string>& stop, const std::string& folder, int& pipe_out,
                    pid_t& helper) {
    int p[2];
    // With close-on-exec, programs started later, such as the PostgreSQL server, do not keep the
    // write end open. If they did, the guardian would never see the pipe close.
    if (::pipe2(p, O_CLOEXEC) != 0) return;
    pid_t pid = ::fork();
    if (pid == 0) {
        // A break typed at the terminal reaches the whole group; this one stays.
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(sig, SIG_IGN);
        ::close(p[1]);
        char byte;
        ssize_t n;
        // The read ends with one byte when TearDown writes it, or with 0 once every write end is
        // closed because the program is gone. Only 0 leads to the cleanup.
        while ((n = ::read(p[0], &byte, 1)) < 0 && errno == EINTR) {
        }
        if (n == 0) {
            run(stop, "/dev/null");
            run({"/bin/rm", "-rf", folder}, "/dev/null");
        }
        ::_exit(0);
    }
    ::close(p[0]);
    // Without a helper, guardian stays -1 and only TearDown stops the server.
    if (pid < 0) {
        ::close(p[1]);
        return;
    }
    pipe_out = p[1];
    helper = pid;
}

class Databases : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

    // Holds the ODBC files, the SQLite database and the PostgreSQL folder; it stays empty if
    // mkdtemp failed.
    std::string folder;
    Server lite, pg;
    bool have_lite = false, have_pg = false;
    // Reason texts for skipped tests; they stay empty when the server is available.
    std::string no_lite, no_pg;
    Link link;

private:
    void start_postgres(const std::string& driver);
    void stop_postgres();
    std::vector<std::string> as_owner(std::vector<std::string> argv) const;

    std::string pg_bin, pg_dir;
    bool as_postgres = false;
    std::vector<std::string> stop_args;
    bool running = false;
    // Write end of the guardian pipe, -1 when there is none.
    int guardian = -1;
    pid_t guardian_pid = -1;
    // Valid only at 32 or more, the success test used for LoadLibrary here.
    qxplat::HINSTANCE link_module = 0;
};

Databases* g_db = nullptr;

std::vector<std::string> Databases::as_owner(std::vector<std::string> argv) const {
    // As root, commands run as the postgres user through runuser, because PostgreSQL's tools
    // refuse to run as root.
    if (!as_postgres) return argv;
    std::vector<std::string> out{"/usr/sbin/runuser", "-u", "postgres", "--"};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

void Databases::SetUp() {
    // mkdtemp replaces the six X's in place. Mode 0711 lets the postgres user pass through to pg
    // without listing the folder.
    char tmpl[] = "/tmp/qxsql-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        no_lite = no_pg = "no temporary folder";
        return;
    }
    folder = tmpl;
    ::chmod(folder.c_str(), 0711);

    const std::string lite_driver =
        first_match({"/usr/lib/*/odbc/libsqlite3odbc.so", "/usr/lib/odbc/libsqlite3odbc.so",
                     "/usr/lib64/libsqlite3odbc.so"});
    const std::string pg_driver = first_match(
        {"/usr/lib/*/odbc/psqlodbcw.so", "/usr/lib/odbc/psqlodbcw.so", "/usr/lib64/psqlodbcw.so"});

    // Drivers, and the installer library that the driver manager loads and
    // frees around each connect, stay loaded, so that a leak check can name
    // what they keep.
    ::dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
    std::ofstream inst(folder + "/odbcinst.ini");
    std::ofstream ini(folder + "/odbc.ini");
    if (!lite_driver.empty()) {
        // DontDLClose=1 asks the driver manager to keep the driver loaded after a disconnect.
        inst << "[SQLite3]\nDriver=" << lite_driver << "\nDontDLClose=1\n\n";
        ini << "[QXLITE]\nDriver=SQLite3\nDatabase=" << folder << "/lite.db\n\n";
        lite = {"QXLITE", "", "", false};
        have_lite = true;
    } else {
        no_lite = "the SQLite ODBC driver is not installed";
    }
    if (!pg_driver.empty()) {
        inst << "[PostgreSQL]\nDriver=" << pg_driver << "\nDontDLClose=1\n\n";
        start_postgres(pg_driver);
        // A PostgreSQL data source is written only once the server runs; Servername is the socket
        // folder.
        if (have_pg)
            ini << "[QXPG]\nDriver=PostgreSQL\nServername=" << pg_dir << "\nPort=5432\nDatabase=postgres\n\n";
    } else {
        no_pg = "the PostgreSQL ODBC driver is not installed";
    }
    inst.close();
    ini.close();
    ::setenv("ODBCSYSINI", folder.c_str(), 1);
    ::setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
    if (!no_pg.empty()) std::printf("PostgreSQL tests skipped: %s\n", no_pg.c_str());

    std::string path = (qxtest::bin_dir() / "qxsqlodb.so").string();
    link_module = qxplat::LoadLibrary(path.c_str());
    // On failure every slot and the version entry stay null, which LinkTest's SetUp asserts
    // against.
    if (link_module >= 32) {
        link.version =
            reinterpret_cast<QXSQLVERSIONPROC>(qxplat::GetProcAddress(link_module, "qxsql_version"));
        void** slots = reinterpret_cast<void**>(&link.t);
        // Slot i gets ordinal 3 + i, so the twelve entries run from 3 to 14.
        for (int i = 0; i < 12; ++i) slots[i] = qxplat::GetProcOrdinal(link_module, uint16_t(3 + i));
    }
}

void Databases::start_postgres(const std::string&) {
    pg_bin = first_match({"/usr/lib/postgresql/*/bin"});
    if (pg_bin.empty() || !fs::exists(pg_bin + "/initdb") || !fs::exists(pg_bin + "/pg_ctl")) {
        no_pg = "the PostgreSQL server tools are not installed";
        return;
    }
    as_postgres = ::geteuid() == 0;
    struct passwd* pw = nullptr;
    if (as_postgres) {
        pw = ::getpwnam("postgres");
        if (!pw || !fs::exists("/usr/sbin/runuser")) {
            no_pg = "running as root without the postgres user or runuser";
            return;
        }
    }
    pg_dir = folder + "/pg";
    ::mkdir(pg_dir.c_str(), 0700);
    std::random_device rd;
    char pass[40];
    // The password is "pw" followed by 16 hex digits from two random words. The file that carries
    // it to initdb is deleted once initdb has run.
    std::snprintf(pass, sizeof pass, "pw%08x%08x", rd(), rd());
    std::string pwfile = pg_dir + "/pwfile";
    {
        std::ofstream f(pwfile);
        f << pass << "\n";
    }
    ::chmod(pwfile.c_str(), 0600);
    if (pw) {
        ::chown(pg_dir.c_str(), pw->pw_uid, pw->pw_gid);
        ::chown(pwfile.c_str(), pw->pw_uid, pw->pw_gid);
    }
    const std::string log = folder + "/pg.log";
    const std::string data = pg_dir + "/data";
    // The cluster uses scram-sha-256 with superuser qx and C locale, so connections need the
    // password written above.
    if (run(as_owner({pg_bin + "/initdb", "-D", data, "-A", "scram-sha-256", "-U", "qx", "--pwfile=" + pwfile,
                      "-E", "UTF8", "--locale=C", "--no-sync"}),
            log) != 0) {
        no_pg = "initdb failed (see " + log + ")";
        return;
    }
    ::unlink(pwfile.c_str());
    // The stop command is stored before the start, so the guardian and TearDown can stop the
    // server.
    stop_args = as_owner({pg_bin + "/pg_ctl", "-D", data, "-m", "fast", "-w", "stop"});
    // From here on every way out stops the server.
    start_guardian(stop_args, folder, guardian, guardian_pid);
    // Set before the start so that a failed start still tries to stop anything that came up.
    running = true;
    // An empty listen_addresses opens no TCP port, leaving only the socket in pg_dir.
    const std::string options =
        "-c listen_addresses='' -c unix_socket_directories=" + pg_dir + " -c fsync=off";
    if (run(as_owner({pg_bin + "/pg_ctl", "-D", data, "-o", options, "-l", pg_dir + "/server.log", "-w", "-t",
                      "120", "start"}),
            log) != 0) {
        stop_postgres();
        no_pg = "the server did not start (see " + log + ")";
        return;
    }
    pg = {"QXPG", "qx", pass, true};
    have_pg = true;
}

void Databases::stop_postgres() {
    // Clearing running makes a second call do nothing.
    if (!running) return;
    running = false;
    run(stop_args, folder + "/pg.log");
}

void Databases::TearDown() {
    // The link is freed first, while the server is still up; then the server stops, and only then
    // is its folder removed.
    if (link_module >= 32) qxplat::FreeLibrary(link_module);
    stop_postgres();
    // Setting QX_KEEP_SQL_FOLDER keeps the folder for inspection.
    if (!folder.empty() && !std::getenv("QX_KEEP_SQL_FOLDER")) {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    if (guardian >= 0) {  // all done: the helper goes quietly
        // The byte makes the guardian's read return 1, so it exits without cleaning up; waitpid
        // then reaps it.
        if (::write(guardian, "x", 1) != 1) {
        }
        ::close(guardian);
        guardian = -1;
        int st;
        ::waitpid(guardian_pid, &st, 0);
    }
}

}  // namespace

const Server* lite() {
    // Null when g_db is unset or the server is unavailable.
    return g_db && g_db->have_lite ? &g_db->lite : nullptr;
}
const Server* postgres() {
    return g_db && g_db->have_pg ? &g_db->pg : nullptr;
}
const std::string& why_no_postgres() {
    return g_db->no_pg;
}
const std::string& why_no_lite() {
    return g_db->no_lite;
}
const std::string& folder() {
    return g_db->folder;
}
const Link& server_link() {
    return g_db->link;
}

// Any name other than "postgres" selects SQLite.
const Server* server_or_skip(const std::string& which) {
    return which == "postgres" ? postgres() : lite();
}

}  // namespace sqltest

namespace {
// g_db is set during static initialisation, before any test runs. gtest owns the environment once
// it is added.
const auto* g_registered = ::testing::AddGlobalTestEnvironment(sqltest::g_db = new sqltest::Databases);
}

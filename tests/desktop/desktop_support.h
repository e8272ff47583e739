// Desktop tests: the main program on an X server of its own (Xvfb, 1024x768,
// display number chosen by the server), driven with real X input
// (xdotool) and compared with golden pictures of the whole screen
// (tests/data/desktop; QX_UPDATE_GOLDEN=1 writes them anew once the screen
// settles; look at them before keeping them).
//
// The desktop window shows the program's screen 1:1 at 0,0, so the X
// server's framebuffer is the program's screen. Every wait here waits for a
// condition (a picture, the end of a process) with a generous deadline.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "qxplat/gdi.h"
#include "testsupport.h"

namespace desktop {

// The X server of this test process, started on first use.
class XServer {
public:
    // Null when no X server can start here; why tells the reason.
    static XServer* get(std::string* why);
    const std::string& display() const { return display_; }  // ":N"
    // The framebuffer now (0x00BBGGRR pixels, as the program draws them).
    bool screen(qxplat::Surface* out) const;
    ~XServer();

private:
    XServer() = default;
    pid_t pid_ = -1;
    std::string display_;
    std::filesystem::path fbdir_;
};

// A program started on the server: its standard output and error go to
// files of the folder it runs in.
class Process {
public:
    Process(const XServer& x, const std::filesystem::path& dir, const std::vector<std::string>& argv,
            const std::map<std::string, std::string>& env = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Waits for the end (at most timeout_ms); the exit status, or -1 when
    // it did not end in time or was ended by a signal.
    int wait(int timeout_ms);
    // Processor time used so far, in seconds.
    double cpu_seconds() const;
    void signal(int sig) const;
    std::string out() const;
    std::string err() const;

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int status_ = -1;
    bool ended_ = false;
    std::filesystem::path dir_;
};

// Runs xdotool with the arguments on the server; false when it failed.
bool xdo(const XServer& x, const std::string& args);
// A place on the screen, and the xdotool words that move the pointer there
// and that click its first button there.
struct At {
    int x, y;
};
std::string move(At a);
std::string click(At a);
// Asks the program's host window to close, as a window manager's close
// button does (WM_DELETE_WINDOW); false when there is no such window.
bool close_host_window(const XServer& x);

// Waits until the screen shows the golden picture NAME (tests/data/desktop/NAME.png).
::testing::AssertionResult shows(const XServer& x, const std::string& name, int timeout_ms = 120000);
// For a program started without START.QXP: waits for the box that reports
// it, and OK gives the idle frame.
void to_idle(const XServer& x);

// The test's fixture: a fresh folder that is the program's drive C: and
// current folder, with its own Windows directory, running-copies folder and
// lock segment; skipped with the reason when no X server can start.
class DesktopTest : public qxtest::TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;
    const XServer& x() const { return *x_; }
    std::filesystem::path source_root() const;
    void write(const std::string& name, const std::string& text) const;
    std::string read(const std::string& name) const;
    // Waits until the file NAME holds the text (a save the screen does not show).
    ::testing::AssertionResult file_holds(const std::string& name, const std::string& text,
                                          int timeout_ms = 60000) const;
    // qx30 with the words of its command line, without QX_DISPLAY (the
    // display alone asks for the frame).
    Process start(const std::vector<std::string>& words = {},
                  const std::map<std::string, std::string>& env = {});
    // Ends the program with a signal and tells how it went.
    void end_with(Process& p, int sig);

private:
    XServer* x_ = nullptr;
    std::string segment_;
};

}  // namespace desktop

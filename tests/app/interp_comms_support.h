// Support of the serial tests: a pseudo-terminal pair as COM1, and scripted
// peers on a test port in virtual time.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "interp/comms.h"
#include "interp/interp.h"
#include "interp_support.h"
#include "qxplat/clock.h"
#include "qxplat/comm.h"
#include "testsupport.h"

namespace commstest {

// A pseudo-terminal pair: the program's port opens the far end as COM1.
class Pty {
public:
    Pty() {
        char name[128] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        termios t{};
        ::tcgetattr(master_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master_, TCSANOW, &t);
        name_ = name;
        ::setenv("QX_COM1", name, 1);
    }
    ~Pty() {
        ::unsetenv("QX_COM1");
        ::close(master_);
        ::close(slave_);
    }
    const std::string& name() const { return name_; }
    int master() const { return master_; }
    // Writes at the near end and waits until the far end can read it.
    void send(const std::string& s) {
        if (::write(master_, s.data(), s.size()) != ssize_t(s.size())) return;
        pollfd f{slave_, POLLIN, 0};
        ::poll(&f, 1, 2000);
    }
    // What the far end wrote, waiting up to two seconds for n bytes.
    std::string take(size_t n) {
        std::string got;
        while (got.size() < n) {
            pollfd f{master_, POLLIN, 0};
            if (::poll(&f, 1, 2000) <= 0) break;
            char buf[256];
            const ssize_t r = ::read(master_, buf, sizeof buf);
            if (r <= 0) break;
            got.append(buf, size_t(r));
        }
        return got;
    }

private:
    int master_ = -1;
    int slave_ = -1;  // kept open so that the test can wait for its input
    std::string name_;
};

// Settings back to their start values, the port closed.
inline void reset_comms() {
    using namespace qx::interp;
    const bool virt = qxplat::clock_is_virtual();
    if (!virt) qxplat::clock_set_virtual(qxplat::GetTickCount(), qxplat::clock_unix_ms());
    COMCLOSE();
    if (!virt) qxplat::clock_set_real();
    for (int i = 0; i < kCommSlots; ++i) g_comms.slots[i] = kCommSlotLimits[i].start;
    g_comms.dial[0] = g_comms.init[0] = g_comms.file[0] = 0;
    g_comms.loaded = true;  // the tests' own settings, not the user's
    g_comms.cancel = false;
}

}  // namespace commstest

// Exports reached by ordinal.
#include "qx/lock.h"

namespace {
// Ordinals 33, 35 and 37: inquiries that never have a user to report.
uint16_t no_user(uint32_t, const char*, char*) {
    // The arguments are ignored, and every call reports LOCKERR_NOUSER.
    return LOCKERR_NOUSER;
}
}  // namespace

// Each row pairs an export ordinal with the address of the function it reaches, cast to void*.
// Ordinals run from 2 to 43 with 1 absent, and ordinals 33, 35 and 37 all share no_user. The row
// {0, nullptr} marks the end of the table. An address taken from a row has to be cast back to its
// function's own type before it is called, since calling through any other type is undefined.
QX_EXPORT const QXORDINAL QXLOCK30_ORDINALS[] = {
    {2, reinterpret_cast<void*>(&LOCKCREATECONTROLFILE)},
    {3, reinterpret_cast<void*>(&LOCKREFRESHCLIENT)},
    {4, reinterpret_cast<void*>(&LOCKCHECKCONTROLDIR)},
    {5, reinterpret_cast<void*>(&LOCKGETKIND)},
    {6, reinterpret_cast<void*>(&LOCKLOGON)},
    {7, reinterpret_cast<void*>(&LOCKLOGOFF)},
    {8, reinterpret_cast<void*>(&LOCKSETUSERBUSY)},
    {9, reinterpret_cast<void*>(&LOCKCLEARUSERBUSY)},
    {10, reinterpret_cast<void*>(&LOCKOPENCLIENT)},
    {11, reinterpret_cast<void*>(&LOCKCLOSECLIENT)},
    {12, reinterpret_cast<void*>(&LOCKENABLENOTIFY)},
    {13, reinterpret_cast<void*>(&LOCKDISABLENOTIFY)},
    {14, reinterpret_cast<void*>(&LOCKPOLLCLIENT)},
    {15, reinterpret_cast<void*>(&LOCKOPENNAMED)},
    {16, reinterpret_cast<void*>(&LOCKCLOSENAMED)},
    {17, reinterpret_cast<void*>(&LOCKSETNAMED)},
    {18, reinterpret_cast<void*>(&LOCKCLEARNAMED)},
    {19, reinterpret_cast<void*>(&LOCKWATCHNAMED)},
    {20, reinterpret_cast<void*>(&LOCKUNWATCHNAMED)},
    {21, reinterpret_cast<void*>(&LOCKOPENFILE)},
    {22, reinterpret_cast<void*>(&LOCKCLOSEFILE)},
    {23, reinterpret_cast<void*>(&LOCKCHECKFILE)},
    {24, reinterpret_cast<void*>(&LOCKLOCKFILE)},
    {25, reinterpret_cast<void*>(&LOCKUNLOCKFILE)},
    {26, reinterpret_cast<void*>(&LOCKMARKRECORD)},
    {27, reinterpret_cast<void*>(&LOCKLOCKRECORD)},
    {28, reinterpret_cast<void*>(&LOCKUNLOCKRECORD)},
    {29, reinterpret_cast<void*>(&LOCKWATCHRECORD)},
    {30, reinterpret_cast<void*>(&LOCKUNWATCHRECORD)},
    {31, reinterpret_cast<void*>(&LOCKWHOEXCLUSIVE)},
    {32, reinterpret_cast<void*>(&LOCKWHOOPEN)},
    {33, reinterpret_cast<void*>(&no_user)},
    {34, reinterpret_cast<void*>(&LOCKWHODENYWRITE)},
    {35, reinterpret_cast<void*>(&no_user)},
    {36, reinterpret_cast<void*>(&LOCKWHOWRITE)},
    {37, reinterpret_cast<void*>(&no_user)},
    {38, reinterpret_cast<void*>(&LOCKBEGINUPDATE)},
    {39, reinterpret_cast<void*>(&LOCKBEGINEXCLUPDATE)},
    {40, reinterpret_cast<void*>(&LOCKENDUPDATE)},
    {41, reinterpret_cast<void*>(&LOCKCHANGECOUNT)},
    {42, reinterpret_cast<void*>(&LOCKGETUSERNAME)},
    {43, reinterpret_cast<void*>(&QXLOCKVERSION)},
    {0, nullptr},
};

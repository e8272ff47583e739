// Programs of tests/programs/objmenus run through the main program: menu
// bars, menus and items made from objects, the window objects of data
// windows and Windows, their members and their errors.
#include "program_runner.h"

namespace {

using ObjectsMenus = qxtest::ProgramsTest;

TEST_F(ObjectsMenus, EachProgramWritesWhatItShould) { run_programs("objmenus", {.at_least = 10}); }

// Programs of tests/programs/objsdi run in the single-window mode: the
// single window's object, its scroll events and the members of one mode.
TEST_F(ObjectsMenus, SingleWindowProgramsWriteWhatTheyShould) {
    setting("Interfacemode", "0");
    run_programs("objsdi");
}

}  // namespace

// Programs of tests/programs/objmenus run through the main program: menu
// bars, menus and items made from objects, the window objects of data
// windows and Windows, their members and their errors.
#include "program_runner.h"

namespace {

using ObjectsMenus = qxtest::ProgramsTest;

TEST_F(ObjectsMenus, EachProgramWritesWhatItShould) { run_programs("objmenus", {.at_least = 3}); }

}  // namespace

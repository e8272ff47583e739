// The credits screen: the system's picture grown over the current window, a
// row of its icons, a strip of three lists of credits, and button pictures
// that change until the user closes the strip. A time expression that
// begins with the words ALL TO SHOW opens it (docs/credits.md).
#pragma once

namespace qx::interp {

// Steps over the words that open the screen when they stand at the program
// pointer: true then.
bool at_credits_words();
// Shows the screen in the current window until its strip is closed, then
// clears the window's text area. A break closes it too and is raised (11).
// unattended (a run without a display, where nobody can close the strip):
// the strip closes after the first row, as a box takes its default there.
void show_credits(bool unattended);

}  // namespace qx::interp

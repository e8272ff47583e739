// The Object Properties window used by keyboard and mouse: F4 opens it on
// the application object, a click on a value opens its choice editor, a
// click on the arrow drops it down, and the keys choose and set the value.
#include <csignal>

#include "desktop_support.h"

namespace desktop {

TEST_F(DesktopTest, F4OpensThePropertiesWhereAChoiceSetsAValue) {
    Process qx = start();
    ASSERT_TRUE(qx.started());
    // No START.QXP: its box, then the idle frame.
    ASSERT_TRUE(shows(x(), "start"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "idle"));
    ASSERT_TRUE(xdo(x(), "key F4"));
    ASSERT_TRUE(shows(x(), "propwindow-open"));
    // A click on IncludeNulls' value opens its choice, a click on its
    // arrow drops it down.
    ASSERT_TRUE(xdo(x(), "mousemove 590 486 click 1"));
    ASSERT_TRUE(xdo(x(), "mousemove 620 486 click 1"));
    ASSERT_TRUE(shows(x(), "propwindow-choices"));
    // Up picks False, Return takes it: the line shows it.
    ASSERT_TRUE(xdo(x(), "key Up Return"));
    ASSERT_TRUE(shows(x(), "propwindow-changed"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop

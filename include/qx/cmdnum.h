// Menu command ids. Every item of a built-in menu has its constant generated
// from resources/menus (qx/commands.h in the build tree), named after the
// texts that lead to it: "&File" > "&Open" > "&File..." is kFileOpenFile; the
// program editor's items are in qx::cmd::program, the text editor's in
// qx::cmd::text, the menu editor's in qx::cmd::menued. The commands below
// have no item in those menus: items added while a menu is shown, and
// commands reached only by a key or an icon bar. The file and index lists
// of an icon bar are CMD_FILEBOX and CMD_INDEXBOX (qx/iconbarrec.h).
#pragma once
#include <cstdint>

#include "qx/commands.h"

namespace qx::cmd {
// Every command id lies above kBase (the id of the main menu bar).
inline constexpr uint16_t kBase = 5000;
// WM_COMMAND ids of the frame that are no menu commands: the notifications
// (code 2 and up) of the frame's child controls, 1000 and 2000 to 4000 (the
// MDI client is 3244), and the ids 312 to 351, are passed over; the window
// manager's commands (SC_SIZE and up) go to the frame's default handling.
inline constexpr uint16_t kFrameControl = 1000;
inline constexpr uint16_t kFrameControlsFirst = 2000;
inline constexpr uint16_t kFrameControlsLast = 4000;
inline constexpr uint16_t kPassedOverFirst = 312;
inline constexpr uint16_t kPassedOverLast = 351;
inline constexpr uint16_t kSystemCommandFirst = 0xF000;
// The items of a program's menu bar: kProgramItemFirst + 100 x (menu - 1) +
// item; those of a bar of the MENU statement 15 x (menu - 1) + item.
inline constexpr uint16_t kProgramItemFirst = 10000;
inline constexpr uint16_t kProgramItemsPerMenu = 100;
inline constexpr uint16_t kMenuStatementItemsPerMenu = 15;
// The four most recent files, added under File (OpenFile1 to OpenFile4).
inline constexpr uint16_t kFileRecentFirst = 5038;
inline constexpr uint16_t kFileRecentLast = 5041;
// The verbs of the selected object under Edit > Object (ObjectVerb1 to 5).
inline constexpr uint16_t kEditObjectVerbFirst = 5052;
static_assert(kEditObjectVerbFirst == kEditObjectEdit);
inline constexpr uint16_t kEditObjectVerbLast = 5056;
// Auto Update, added under View at start-up.
inline constexpr uint16_t kViewAutoUpdate = 5077;
// The windows listed under Window (Window1 to Window9), then More Windows.
inline constexpr uint16_t kWindowFirstListed = 5144;
inline constexpr uint16_t kWindowLastListed = 5152;
inline constexpr uint16_t kWindowMoreWindows = 5153;
// Icon-bar and key commands.
inline constexpr uint16_t kControlPause = 5164;
inline constexpr uint16_t kControlBreak = 5165;
inline constexpr uint16_t kSelectFirst = 5166;
inline constexpr uint16_t kSelectRewind = 5167;
inline constexpr uint16_t kSelectPrevious = 5168;
inline constexpr uint16_t kSelectCurrent = 5169;
inline constexpr uint16_t kSelectNext = 5170;
inline constexpr uint16_t kSelectFastForward = 5171;
inline constexpr uint16_t kSelectLast = 5172;
inline constexpr uint16_t kSelectKey = 5173;
inline constexpr uint16_t kSelectFilter = 5174;
inline constexpr uint16_t kSelectShow = 5175;
inline constexpr uint16_t kFormNextPage = 5176;
inline constexpr uint16_t kFormPreviousPage = 5177;
// In table layout: a screen of rows back or forward.
inline constexpr uint16_t kSelectPreviousScreen = 5178;
inline constexpr uint16_t kSelectNextScreen = 5179;
inline constexpr uint16_t kCloseWindow = 5180;
inline constexpr uint16_t kNextWindow = 5181;
// The editors' system-menu items.
inline constexpr uint16_t kWindowDefaultSize = 5197;
inline constexpr uint16_t kWindowFullSize = 5198;
// The editors' commands lie from kEditorFirst up to, not including, kEditorEnd.
inline constexpr uint16_t kEditorFirst = 5200;
inline constexpr uint16_t kEditorEnd = 5600;

namespace program {
// The four most recent programs, added under File.
inline constexpr uint16_t kFileRecentFirst = 5213;
inline constexpr uint16_t kFileRecentLast = 5216;
// The open programs, listed at the end of the menu bar.
inline constexpr uint16_t kOpenProgramFirst = 5226;
inline constexpr uint16_t kOpenProgramLast = 5233;
// Key commands: help on the word at the caret, one line back or on.
inline constexpr uint16_t kHelpOnWord = 5300;
inline constexpr uint16_t kStepBack = 5350;
inline constexpr uint16_t kStepOn = 5351;
}  // namespace program

namespace text {
// The four most recent text files, added under File.
inline constexpr uint16_t kFileRecentFirst = 5411;
inline constexpr uint16_t kFileRecentLast = 5414;
}  // namespace text

namespace menued {
// Help mode, by key.
inline constexpr uint16_t kHelpMode = 6034;
// The icon-bar editor takes every id of the menu editor this much higher.
inline constexpr uint16_t kIconBarOffset = 100;
}  // namespace menued
}  // namespace qx::cmd

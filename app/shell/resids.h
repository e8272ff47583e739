// The ids of the built-in menu bars and accelerator tables (resources/menus,
// resources/accelerators) the shell loads.
#pragma once
#include <cstdint>

namespace qx::shell::res {

inline constexpr uint16_t kFullMenuBar = 5000;       // the full edition's menu bar
inline constexpr uint16_t kRuntimeMenuBar = 5190;    // the run-time edition's
inline constexpr uint16_t kProgramEditorMenu = 5200;
inline constexpr uint16_t kTextEditorMenu = 5400;
inline constexpr uint16_t kMdiShortcuts = 5194;      // the frame's keys in MDI mode
inline constexpr uint16_t kFrameShortcuts = 5200;    // and otherwise
inline constexpr uint16_t kProgramEditorShortcuts = 5399;
inline constexpr uint16_t kTextEditorShortcuts = 5599;

}  // namespace qx::shell::res

// The window system: classes, windows, window procedures, the message queue,
// timers, input, focus, hooks, menus, accelerators, MDI, the clipboard and
// the system metrics. Single-threaded: one queue for the process.
#pragma once
#include <cstdint>

#include "qxplat/exec.h"
#include "qxplat/wintypes.h"

namespace qxplat {

// ---- Window messages -------------------------------------------------------
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETREDRAW = 0x000B;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUERYENDSESSION = 0x0011;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_QUERYOPEN = 0x0013;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
inline constexpr UINT WM_ENDSESSION = 0x0016;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_CTLCOLOR = 0x0019;
inline constexpr UINT WM_WININICHANGE = 0x001A;
inline constexpr UINT WM_ACTIVATEAPP = 0x001C;
inline constexpr UINT WM_CANCELMODE = 0x001F;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_MOUSEACTIVATE = 0x0021;
inline constexpr UINT WM_CHILDACTIVATE = 0x0022;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_ICONERASEBKGND = 0x0027;
inline constexpr UINT WM_NEXTDLGCTL = 0x0028;
inline constexpr UINT WM_SPOOLERSTATUS = 0x002A;
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_MEASUREITEM = 0x002C;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_QUERYDRAGICON = 0x0037;
inline constexpr UINT WM_COMMNOTIFY = 0x0044;
inline constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCCALCSIZE = 0x0083;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCPAINT = 0x0085;
inline constexpr UINT WM_NCACTIVATE = 0x0086;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr UINT WM_NCLBUTTONUP = 0x00A2;
inline constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
inline constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr UINT WM_NCRBUTTONUP = 0x00A5;
inline constexpr UINT WM_NCRBUTTONDBLCLK = 0x00A6;
inline constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;
inline constexpr UINT WM_NCMBUTTONUP = 0x00A8;
inline constexpr UINT WM_NCMBUTTONDBLCLK = 0x00A9;
inline constexpr UINT WM_KEYFIRST = 0x0100;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;  // the character in the ANSI set
inline constexpr UINT WM_DEADCHAR = 0x0103;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_SYSDEADCHAR = 0x0107;
inline constexpr UINT WM_KEYLAST = 0x0108;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_INITMENU = 0x0116;
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT WM_MENUSELECT = 0x011F;
inline constexpr UINT WM_MENUCHAR = 0x0120;
inline constexpr UINT WM_ENTERIDLE = 0x0121;
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSELAST = 0x0209;
inline constexpr UINT WM_PARENTNOTIFY = 0x0210;
inline constexpr UINT WM_MDICREATE = 0x0220;
inline constexpr UINT WM_MDIDESTROY = 0x0221;
inline constexpr UINT WM_MDIACTIVATE = 0x0222;
inline constexpr UINT WM_MDIRESTORE = 0x0223;
inline constexpr UINT WM_MDINEXT = 0x0224;
inline constexpr UINT WM_MDIMAXIMIZE = 0x0225;
inline constexpr UINT WM_MDITILE = 0x0226;
inline constexpr UINT WM_MDICASCADE = 0x0227;
inline constexpr UINT WM_MDIICONARRANGE = 0x0228;
inline constexpr UINT WM_MDIGETACTIVE = 0x0229;
inline constexpr UINT WM_MDISETMENU = 0x0230;
inline constexpr UINT WM_MDIREFRESHMENU = 0x0234;
inline constexpr UINT WM_CUT = 0x0300;
inline constexpr UINT WM_COPY = 0x0301;
inline constexpr UINT WM_PASTE = 0x0302;
inline constexpr UINT WM_CLEAR = 0x0303;
inline constexpr UINT WM_UNDO = 0x0304;
inline constexpr UINT WM_RENDERFORMAT = 0x0305;
inline constexpr UINT WM_RENDERALLFORMATS = 0x0306;
inline constexpr UINT WM_DESTROYCLIPBOARD = 0x0307;
inline constexpr UINT WM_DRAWCLIPBOARD = 0x0308;
inline constexpr UINT WM_QUERYNEWPALETTE = 0x030F;
inline constexpr UINT WM_PALETTECHANGED = 0x0311;
inline constexpr UINT WM_DDE_FIRST = 0x03E0;
inline constexpr UINT WM_DDE_INITIATE = 0x03E0;
inline constexpr UINT WM_USER = 0x0400;

// WM_ACTIVATE (low word of wParam; the high word is the minimised flag;
// lParam the other window).
inline constexpr UINT WA_INACTIVE = 0;
inline constexpr UINT WA_ACTIVE = 1;
inline constexpr UINT WA_CLICKACTIVE = 2;
// WM_MOUSEACTIVATE answers.
inline constexpr LRESULT MA_ACTIVATE = 1;
inline constexpr LRESULT MA_ACTIVATEANDEAT = 2;
inline constexpr LRESULT MA_NOACTIVATE = 3;
inline constexpr LRESULT MA_NOACTIVATEANDEAT = 4;
// WM_SIZE kinds.
inline constexpr UINT SIZE_RESTORED = 0;
inline constexpr UINT SIZE_MINIMIZED = 1;
inline constexpr UINT SIZE_MAXIMIZED = 2;
// WM_MENUSELECT: wParam = MAKEWPARAM(item id or popup index, flags), lParam the
// menu; flags 0xFFFF with lParam 0: the menu closed.
// WM_COMMAND: wParam = MAKEWPARAM(id, notify code: 0 menu, 1 accelerator),
// lParam the control or 0.
// WM_MDIGETACTIVE: returns the active child; lParam, when not 0, points to a
// BOOL that receives the maximised flag.
// WM_MDISETMENU: wParam the frame menu (0 keeps it), lParam the window menu (0
// keeps it); returns the previous frame menu.
// WM_MDIACTIVATE to a child: wParam the child losing, lParam the child gaining.

// Mouse key flags (wParam of mouse messages).
inline constexpr UINT MK_LBUTTON = 0x0001;
inline constexpr UINT MK_RBUTTON = 0x0002;
inline constexpr UINT MK_SHIFT = 0x0004;
inline constexpr UINT MK_CONTROL = 0x0008;
inline constexpr UINT MK_MBUTTON = 0x0010;

// ---- Window styles ---------------------------------------------------------
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_ICONIC = WS_MINIMIZE;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;
inline constexpr DWORD WS_CHILDWINDOW = WS_CHILD;
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
inline constexpr DWORD WS_EX_MDICHILD = 0x00000040;
inline constexpr DWORD MDIS_ALLCHILDSTYLES = 0x0001;

// Class styles.
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT CS_OWNDC = 0x0020;
inline constexpr UINT CS_CLASSDC = 0x0040;
inline constexpr UINT CS_PARENTDC = 0x0080;
inline constexpr UINT CS_NOCLOSE = 0x0200;
inline constexpr UINT CS_SAVEBITS = 0x0800;
inline constexpr UINT CS_BYTEALIGNCLIENT = 0x1000;
inline constexpr UINT CS_BYTEALIGNWINDOW = 0x2000;
inline constexpr UINT CS_GLOBALCLASS = 0x4000;

// A place or size left to the system (16-bit 0x8000; the 32-bit form is
// taken too).
inline constexpr int CW_USEDEFAULT = -32768;

// ---- Window words, class words ---------------------------------------------
inline constexpr int GWL_WNDPROC = -4;
inline constexpr int GWL_HINSTANCE = -6;
inline constexpr int GWL_HWNDPARENT = -8;
inline constexpr int GWL_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWL_USERDATA = -21;
inline constexpr int GWW_HINSTANCE = GWL_HINSTANCE;
inline constexpr int GWW_HWNDPARENT = GWL_HWNDPARENT;
inline constexpr int GWW_ID = GWL_ID;
inline constexpr int GCL_MENUNAME = -8;
inline constexpr int GCL_HBRBACKGROUND = -10;
inline constexpr int GCL_HCURSOR = -12;
inline constexpr int GCL_HICON = -14;
inline constexpr int GCL_HMODULE = -16;
inline constexpr int GCL_CBWNDEXTRA = -18;
inline constexpr int GCL_CBCLSEXTRA = -20;
inline constexpr int GCL_WNDPROC = -24;
inline constexpr int GCL_STYLE = -26;

// GetWindow.
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;

// ---- Show and place --------------------------------------------------------
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;

inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = handle_from_id<HWND>(1);
inline const HWND HWND_TOPMOST = handle_from_id<HWND>(uintptr_t(-1));
inline const HWND HWND_NOTOPMOST = handle_from_id<HWND>(uintptr_t(-2));
inline const HWND HWND_BROADCAST = handle_from_id<HWND>(0xFFFF);

inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_DRAWFRAME = SWP_FRAMECHANGED;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOCOPYBITS = 0x0100;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;

// ---- System commands -------------------------------------------------------
inline constexpr UINT SC_SIZE = 0xF000;
inline constexpr UINT SC_MOVE = 0xF010;
inline constexpr UINT SC_MINIMIZE = 0xF020;
inline constexpr UINT SC_MAXIMIZE = 0xF030;
inline constexpr UINT SC_NEXTWINDOW = 0xF040;
inline constexpr UINT SC_PREVWINDOW = 0xF050;
inline constexpr UINT SC_CLOSE = 0xF060;
inline constexpr UINT SC_VSCROLL = 0xF070;
inline constexpr UINT SC_HSCROLL = 0xF080;
inline constexpr UINT SC_MOUSEMENU = 0xF090;
inline constexpr UINT SC_KEYMENU = 0xF100;
inline constexpr UINT SC_ARRANGE = 0xF110;
inline constexpr UINT SC_RESTORE = 0xF120;
inline constexpr UINT SC_TASKLIST = 0xF130;
inline constexpr UINT SC_ICON = SC_MINIMIZE;
inline constexpr UINT SC_ZOOM = SC_MAXIMIZE;

// ---- Hit-test codes --------------------------------------------------------
inline constexpr int HTERROR = -2;
inline constexpr int HTTRANSPARENT = -1;
inline constexpr int HTNOWHERE = 0;
inline constexpr int HTCLIENT = 1;
inline constexpr int HTCAPTION = 2;
inline constexpr int HTSYSMENU = 3;
inline constexpr int HTGROWBOX = 4;
inline constexpr int HTSIZE = HTGROWBOX;
inline constexpr int HTMENU = 5;
inline constexpr int HTHSCROLL = 6;
inline constexpr int HTVSCROLL = 7;
inline constexpr int HTMINBUTTON = 8;
inline constexpr int HTREDUCE = HTMINBUTTON;
inline constexpr int HTMAXBUTTON = 9;
inline constexpr int HTZOOM = HTMAXBUTTON;
inline constexpr int HTLEFT = 10;
inline constexpr int HTRIGHT = 11;
inline constexpr int HTTOP = 12;
inline constexpr int HTTOPLEFT = 13;
inline constexpr int HTTOPRIGHT = 14;
inline constexpr int HTBOTTOM = 15;
inline constexpr int HTBOTTOMLEFT = 16;
inline constexpr int HTBOTTOMRIGHT = 17;
inline constexpr int HTBORDER = 18;

// ---- Scroll bars -------------------------------------------------------------
inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
inline constexpr int SB_CTL = 2;
inline constexpr int SB_BOTH = 3;
inline constexpr UINT SB_LINEUP = 0;
inline constexpr UINT SB_LINELEFT = 0;
inline constexpr UINT SB_LINEDOWN = 1;
inline constexpr UINT SB_LINERIGHT = 1;
inline constexpr UINT SB_PAGEUP = 2;
inline constexpr UINT SB_PAGELEFT = 2;
inline constexpr UINT SB_PAGEDOWN = 3;
inline constexpr UINT SB_PAGERIGHT = 3;
inline constexpr UINT SB_THUMBPOSITION = 4;
inline constexpr UINT SB_THUMBTRACK = 5;
inline constexpr UINT SB_TOP = 6;
inline constexpr UINT SB_BOTTOM = 7;
inline constexpr UINT SB_ENDSCROLL = 8;
// WM_HSCROLL/WM_VSCROLL: wParam = MAKEWPARAM(code, position), lParam the
// scroll-bar control or 0 for a window's own bar.

// ---- Queue -------------------------------------------------------------------
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT PM_NOYIELD = 0x0002;
inline constexpr UINT QS_KEY = 0x0001;
inline constexpr UINT QS_MOUSEMOVE = 0x0002;
inline constexpr UINT QS_MOUSEBUTTON = 0x0004;
inline constexpr UINT QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
inline constexpr UINT QS_POSTMESSAGE = 0x0008;
inline constexpr UINT QS_TIMER = 0x0010;
inline constexpr UINT QS_PAINT = 0x0020;
inline constexpr UINT QS_INPUT = QS_KEY | QS_MOUSE;
inline constexpr UINT QS_ALLINPUT = 0x003F;

// ---- Virtual keys -------------------------------------------------------------
inline constexpr UINT VK_LBUTTON = 0x01;
inline constexpr UINT VK_RBUTTON = 0x02;
inline constexpr UINT VK_CANCEL = 0x03;
inline constexpr UINT VK_MBUTTON = 0x04;
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_CLEAR = 0x0C;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_MENU = 0x12;
inline constexpr UINT VK_PAUSE = 0x13;
inline constexpr UINT VK_CAPITAL = 0x14;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_SELECT = 0x29;
inline constexpr UINT VK_PRINT = 0x2A;
inline constexpr UINT VK_EXECUTE = 0x2B;
inline constexpr UINT VK_SNAPSHOT = 0x2C;
inline constexpr UINT VK_INSERT = 0x2D;
inline constexpr UINT VK_DELETE = 0x2E;
inline constexpr UINT VK_HELP = 0x2F;
// '0'..'9' and 'A'..'Z' are their ASCII codes.
inline constexpr UINT VK_NUMPAD0 = 0x60;
inline constexpr UINT VK_MULTIPLY = 0x6A;
inline constexpr UINT VK_ADD = 0x6B;
inline constexpr UINT VK_SEPARATOR = 0x6C;
inline constexpr UINT VK_SUBTRACT = 0x6D;
inline constexpr UINT VK_DECIMAL = 0x6E;
inline constexpr UINT VK_DIVIDE = 0x6F;
inline constexpr UINT VK_F1 = 0x70;
inline constexpr UINT VK_F2 = 0x71;
inline constexpr UINT VK_F3 = 0x72;
inline constexpr UINT VK_F4 = 0x73;
inline constexpr UINT VK_F5 = 0x74;
inline constexpr UINT VK_F6 = 0x75;
inline constexpr UINT VK_F7 = 0x76;
inline constexpr UINT VK_F8 = 0x77;
inline constexpr UINT VK_F9 = 0x78;
inline constexpr UINT VK_F10 = 0x79;
inline constexpr UINT VK_F11 = 0x7A;
inline constexpr UINT VK_F12 = 0x7B;
inline constexpr UINT VK_NUMLOCK = 0x90;
inline constexpr UINT VK_SCROLL = 0x91;
inline constexpr UINT VK_OEM_1 = 0xBA;       // ;:
inline constexpr UINT VK_OEM_PLUS = 0xBB;    // =+
inline constexpr UINT VK_OEM_COMMA = 0xBC;   // ,<
inline constexpr UINT VK_OEM_MINUS = 0xBD;   // -_
inline constexpr UINT VK_OEM_PERIOD = 0xBE;  // .>
inline constexpr UINT VK_OEM_2 = 0xBF;       // /?
inline constexpr UINT VK_OEM_3 = 0xC0;       // `~
inline constexpr UINT VK_OEM_4 = 0xDB;       // [{
inline constexpr UINT VK_OEM_5 = 0xDC;       // \|
inline constexpr UINT VK_OEM_6 = 0xDD;       // ]}
inline constexpr UINT VK_OEM_7 = 0xDE;       // '"

// ---- Menus -----------------------------------------------------------------
inline constexpr UINT MF_INSERT = 0x0000;
inline constexpr UINT MF_CHANGE = 0x0080;
inline constexpr UINT MF_APPEND = 0x0100;
inline constexpr UINT MF_DELETE = 0x0200;
inline constexpr UINT MF_REMOVE = 0x1000;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_USECHECKBITMAPS = 0x0200;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_BITMAP = 0x0004;
inline constexpr UINT MF_OWNERDRAW = 0x0100;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_MENUBARBREAK = 0x0020;
inline constexpr UINT MF_MENUBREAK = 0x0040;
inline constexpr UINT MF_UNHILITE = 0x0000;
inline constexpr UINT MF_HILITE = 0x0080;
inline constexpr UINT MF_SYSMENU = 0x2000;
inline constexpr UINT MF_HELP = 0x4000;
inline constexpr UINT MF_MOUSESELECT = 0x8000;
inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

// Message-filter codes (WH_MSGFILTER).
inline constexpr int MSGF_DIALOGBOX = 0;
inline constexpr int MSGF_MESSAGEBOX = 1;
inline constexpr int MSGF_MENU = 2;
inline constexpr int MSGF_MOVE = 3;
inline constexpr int MSGF_SIZE = 4;
inline constexpr int MSGF_SCROLLBAR = 5;
inline constexpr int MSGF_NEXTWINDOW = 6;
inline constexpr int MSGF_USER = 4096;

// Accelerator flags.
inline constexpr BYTE FVIRTKEY = 0x01;
inline constexpr BYTE FNOINVERT = 0x02;
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;

// ---- Hooks -----------------------------------------------------------------
inline constexpr int WH_MSGFILTER = -1;
inline constexpr int WH_KEYBOARD = 2;
inline constexpr int WH_GETMESSAGE = 3;
inline constexpr int WH_MOUSE = 7;
inline constexpr int HC_ACTION = 0;
inline constexpr int HC_NOREMOVE = 3;

// ---- Cursors and icons -----------------------------------------------------
// System cursors and icons are named by these numbers in LoadCursor and
// LoadIcon with a null instance.
inline constexpr uintptr_t IDC_ARROW = 32512;
inline constexpr uintptr_t IDC_IBEAM = 32513;
inline constexpr uintptr_t IDC_WAIT = 32514;
inline constexpr uintptr_t IDC_CROSS = 32515;
inline constexpr uintptr_t IDC_UPARROW = 32516;
inline constexpr uintptr_t IDC_SIZE = 32640;
inline constexpr uintptr_t IDC_ICON = 32641;
inline constexpr uintptr_t IDC_SIZENWSE = 32642;
inline constexpr uintptr_t IDC_SIZENESW = 32643;
inline constexpr uintptr_t IDC_SIZEWE = 32644;
inline constexpr uintptr_t IDC_SIZENS = 32645;
inline constexpr uintptr_t IDI_APPLICATION = 32512;
inline constexpr uintptr_t IDI_HAND = 32513;
inline constexpr uintptr_t IDI_QUESTION = 32514;
inline constexpr uintptr_t IDI_EXCLAMATION = 32515;
inline constexpr uintptr_t IDI_ASTERISK = 32516;

// MessageBeep kinds.
inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_ICONHAND = 0x0010;
inline constexpr UINT MB_ICONQUESTION = 0x0020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x0030;
inline constexpr UINT MB_ICONASTERISK = 0x0040;

// ---- Clipboard formats -------------------------------------------------------
inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_BITMAP = 2;
inline constexpr UINT CF_METAFILEPICT = 3;
inline constexpr UINT CF_SYLK = 4;
inline constexpr UINT CF_DIF = 5;
inline constexpr UINT CF_TIFF = 6;
inline constexpr UINT CF_OEMTEXT = 7;
inline constexpr UINT CF_DIB = 8;
inline constexpr UINT CF_PALETTE = 9;
inline constexpr UINT CF_OWNERDISPLAY = 0x0080;
inline constexpr UINT CF_DSPTEXT = 0x0081;
inline constexpr UINT CF_PRIVATEFIRST = 0x0200;
inline constexpr UINT CF_PRIVATELAST = 0x02FF;

// ---- System metrics ----------------------------------------------------------
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CYVTHUMB = 9;
inline constexpr int SM_CXHTHUMB = 10;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXCURSOR = 13;
inline constexpr int SM_CYCURSOR = 14;
inline constexpr int SM_CYMENU = 15;
inline constexpr int SM_CXFULLSCREEN = 16;
inline constexpr int SM_CYFULLSCREEN = 17;
inline constexpr int SM_CYKANJIWINDOW = 18;
inline constexpr int SM_MOUSEPRESENT = 19;
inline constexpr int SM_CYVSCROLL = 20;
inline constexpr int SM_CXHSCROLL = 21;
inline constexpr int SM_DEBUG = 22;
inline constexpr int SM_SWAPBUTTON = 23;
inline constexpr int SM_CXMIN = 28;
inline constexpr int SM_CYMIN = 29;
inline constexpr int SM_CXSIZE = 30;
inline constexpr int SM_CYSIZE = 31;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXMINTRACK = 34;
inline constexpr int SM_CYMINTRACK = 35;
inline constexpr int SM_CXDOUBLECLK = 36;
inline constexpr int SM_CYDOUBLECLK = 37;
inline constexpr int SM_CXICONSPACING = 38;
inline constexpr int SM_CYICONSPACING = 39;
inline constexpr int SM_MENUDROPALIGNMENT = 40;
inline constexpr int SM_PENWINDOWS = 41;
inline constexpr int SM_DBCSENABLED = 42;
inline constexpr int SM_CMOUSEBUTTONS = 43;
inline constexpr int SM_CMETRICS = 44;

// System colours.
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_ACTIVEBORDER = 10;
inline constexpr int COLOR_INACTIVEBORDER = 11;
inline constexpr int COLOR_APPWORKSPACE = 12;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_ENDCOLORS = COLOR_BTNHIGHLIGHT;

// ---- Classes ---------------------------------------------------------------
QXPLAT_API ATOM RegisterClass(const WNDCLASS* wc);
QXPLAT_API BOOL UnregisterClass(const char* name, HINSTANCE inst);
QXPLAT_API BOOL GetClassInfo(HINSTANCE inst, const char* name, WNDCLASS* out);
QXPLAT_API int GetClassName(HWND hwnd, char* buf, int max);
QXPLAT_API WORD GetClassWord(HWND hwnd, int index);
QXPLAT_API WORD SetClassWord(HWND hwnd, int index, WORD value);
QXPLAT_API LONG GetClassLong(HWND hwnd, int index);
QXPLAT_API LONG SetClassLong(HWND hwnd, int index, LONG value);
// Pointer-wide class values (procedure, brush, cursor, icon, module).
QXPLAT_API uintptr_t GetClassLongPtr(HWND hwnd, int index);
QXPLAT_API uintptr_t SetClassLongPtr(HWND hwnd, int index, uintptr_t value);

// ---- Windows -----------------------------------------------------------------
QXPLAT_API HWND CreateWindowEx(DWORD exstyle, const char* cls, const char* title, DWORD style, int x, int y,
                               int cx, int cy, HWND parent, HMENU menu_or_id, HINSTANCE inst, void* param);
QXPLAT_API HWND CreateWindow(const char* cls, const char* title, DWORD style, int x, int y, int cx, int cy,
                             HWND parent, HMENU menu_or_id, HINSTANCE inst, void* param);
QXPLAT_API BOOL DestroyWindow(HWND hwnd);
QXPLAT_API BOOL IsWindow(HWND hwnd);
QXPLAT_API BOOL IsChild(HWND parent, HWND hwnd);
QXPLAT_API BOOL IsWindowVisible(HWND hwnd);
QXPLAT_API BOOL IsWindowEnabled(HWND hwnd);
QXPLAT_API BOOL IsIconic(HWND hwnd);
QXPLAT_API BOOL IsZoomed(HWND hwnd);
QXPLAT_API BOOL EnableWindow(HWND hwnd, BOOL enable);  // returns the previous disabled state
QXPLAT_API BOOL ShowWindow(HWND hwnd, int cmd);        // returns the previous visibility
QXPLAT_API BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags);
QXPLAT_API BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint);
QXPLAT_API BOOL BringWindowToTop(HWND hwnd);
QXPLAT_API BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp);
QXPLAT_API BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp);
QXPLAT_API BOOL GetWindowRect(HWND hwnd, RECT* r);  // screen coordinates
QXPLAT_API BOOL GetClientRect(HWND hwnd, RECT* r);  // 0, 0, width, height
QXPLAT_API BOOL AdjustWindowRect(RECT* r, DWORD style, BOOL menu);
QXPLAT_API BOOL AdjustWindowRectEx(RECT* r, DWORD style, BOOL menu, DWORD exstyle);
QXPLAT_API BOOL ClientToScreen(HWND hwnd, POINT* pt);
QXPLAT_API BOOL ScreenToClient(HWND hwnd, POINT* pt);
QXPLAT_API int MapWindowPoints(HWND from, HWND to, POINT* pts, UINT count);
QXPLAT_API HWND GetParent(HWND hwnd);
QXPLAT_API HWND SetParent(HWND hwnd, HWND parent);
QXPLAT_API HWND GetWindow(HWND hwnd, UINT cmd);
QXPLAT_API HWND GetTopWindow(HWND hwnd);
QXPLAT_API HWND GetNextWindow(HWND hwnd, UINT cmd);
QXPLAT_API HWND GetDesktopWindow();
QXPLAT_API HWND GetLastActivePopup(HWND hwnd);
QXPLAT_API HWND WindowFromPoint(POINT pt);
QXPLAT_API HWND ChildWindowFromPoint(HWND parent, POINT pt);  // client coordinates of parent
QXPLAT_API HWND FindWindow(const char* cls, const char* title);
QXPLAT_API BOOL EnumWindows(WNDENUMPROC proc, LPARAM lp);
QXPLAT_API BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lp);
QXPLAT_API BOOL EnumTaskWindows(HANDLE task, WNDENUMPROC proc, LPARAM lp);
QXPLAT_API HANDLE GetCurrentTask();
QXPLAT_API HANDLE GetWindowTask(HWND hwnd);
QXPLAT_API int GetDlgCtrlID(HWND hwnd);
QXPLAT_API HWND GetDlgItem(HWND parent, int id);

QXPLAT_API BOOL SetWindowText(HWND hwnd, const char* text);
QXPLAT_API int GetWindowText(HWND hwnd, char* buf, int max);
QXPLAT_API int GetWindowTextLength(HWND hwnd);

// Window words and longs: a non-negative index addresses the window's extra
// bytes (little-endian); negative indices are the GWL_ values.
QXPLAT_API WORD GetWindowWord(HWND hwnd, int index);
QXPLAT_API WORD SetWindowWord(HWND hwnd, int index, WORD value);
QXPLAT_API LONG GetWindowLong(HWND hwnd, int index);
QXPLAT_API LONG SetWindowLong(HWND hwnd, int index, LONG value);
QXPLAT_API intptr_t GetWindowLongPtr(HWND hwnd, int index);
QXPLAT_API intptr_t SetWindowLongPtr(HWND hwnd, int index, intptr_t value);

// Properties by name (compared without case).
QXPLAT_API BOOL SetProp(HWND hwnd, const char* name, HANDLE value);
QXPLAT_API HANDLE GetProp(HWND hwnd, const char* name);
QXPLAT_API HANDLE RemoveProp(HWND hwnd, const char* name);
QXPLAT_API int EnumProps(HWND hwnd, PROPENUMPROC proc, LPARAM lp);

// ---- Window procedures ---------------------------------------------------------
QXPLAT_API LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
QXPLAT_API LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// ---- Messages --------------------------------------------------------------
QXPLAT_API LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
QXPLAT_API BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
QXPLAT_API BOOL PostAppMessage(HANDLE task, UINT msg, WPARAM wp, LPARAM lp);
QXPLAT_API void PostQuitMessage(int code);
// Gives the queue room for size posted messages (1 to kMaxQueueSize; the
// messages waiting are lost); PostMessage then fails on a full queue.
inline constexpr int kMaxQueueSize = 120;
QXPLAT_API BOOL SetMessageQueue(int size);
// Returns 1, or 0 for WM_QUIT. When nothing can ever arrive (headless without
// timers or scripted input) it returns 0 with a WM_QUIT of code 0 at once,
// so that no loop waits for ever.
QXPLAT_API BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);
QXPLAT_API BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT flags);
// PeekMessage for the first message of the range that accept approves, past
// the ones it refuses (a loop that leaves some windows' input queued).
QXPLAT_API BOOL PeekMessageIf(MSG* msg, UINT first, UINT last, UINT flags, bool (*accept)(const MSG& msg));
// Waits for a message; FALSE when nothing can ever arrive.
QXPLAT_API BOOL WaitMessage();
// A descriptor whose input wakes a wait of the queue while it is watched
// (the media library's end-of-play notices): ready takes the input and tells
// whether it posted a message. A watched descriptor counts as something that
// can still arrive.
QXPLAT_API void watch_wake_fd(int fd, bool (*ready)(int fd));
QXPLAT_API void unwatch_wake_fd(int fd);
QXPLAT_API BOOL TranslateMessage(const MSG* msg);
QXPLAT_API LRESULT DispatchMessage(const MSG* msg);
QXPLAT_API DWORD GetMessageTime();
QXPLAT_API DWORD GetMessagePos();  // MAKELONG(x, y) of the last message
QXPLAT_API BOOL InSendMessage();
QXPLAT_API DWORD GetQueueStatus(UINT flags);
QXPLAT_API BOOL GetInputState();
QXPLAT_API UINT RegisterWindowMessage(const char* name);
QXPLAT_API BOOL CallMsgFilter(MSG* msg, int code);

// ---- Painting ----------------------------------------------------------------
QXPLAT_API BOOL InvalidateRect(HWND hwnd, const RECT* r, BOOL erase);
QXPLAT_API BOOL ValidateRect(HWND hwnd, const RECT* r);
QXPLAT_API BOOL GetUpdateRect(HWND hwnd, RECT* r, BOOL erase);
QXPLAT_API BOOL UpdateWindow(HWND hwnd);
QXPLAT_API HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
QXPLAT_API BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
QXPLAT_API BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);
QXPLAT_API HDC GetDC(HWND hwnd);
QXPLAT_API HDC GetWindowDC(HWND hwnd);
QXPLAT_API int ReleaseDC(HWND hwnd, HDC dc);
QXPLAT_API HWND WindowFromDC(HDC dc);
// The drawing layer attaches its device contexts here: acquire is called
// with the window, the origin of the area in screen coordinates and its
// clip (screen coordinates, empty right/bottom exclusive); release undoes it.
struct DcProvider {
    HDC (*acquire)(HWND hwnd, POINT origin, RECT clip) = nullptr;
    void (*release)(HDC dc) = nullptr;
};
QXPLAT_API void SetDcProvider(const DcProvider* provider);

// ---- Scroll bars of windows --------------------------------------------------
QXPLAT_API int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
QXPLAT_API int GetScrollPos(HWND hwnd, int bar);
QXPLAT_API BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
QXPLAT_API BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max);
QXPLAT_API BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);

// ---- Timers -------------------------------------------------------------------
// Periods are at most 65535 ms; a longer one is taken as 65535.
QXPLAT_API UINT SetTimer(HWND hwnd, UINT id, UINT ms, TIMERPROC proc);
QXPLAT_API BOOL KillTimer(HWND hwnd, UINT id);

// ---- Keyboard ----------------------------------------------------------------
QXPLAT_API int16_t GetKeyState(int vk);
QXPLAT_API int16_t GetAsyncKeyState(int vk);
QXPLAT_API void GetKeyboardState(BYTE* state256);
QXPLAT_API void SetKeyboardState(const BYTE* state256);
// The key that types an OEM character on the standard layout: the scan code
// in the low word (on this platform a key's scan code is its virtual-key
// number), the shift state in the high word (1 Shift, 2 Ctrl, 4 Alt);
// 0xFFFFFFFF for a character no key types.
QXPLAT_API DWORD OemKeyScan(WORD oem);
// MAPVK_VSC_TO_VK (1): the virtual key of a scan code; MAPVK_VK_TO_VSC (0):
// the scan code of a virtual key. 0 for another type.
QXPLAT_API UINT MapVirtualKey(UINT code, UINT type);
QXPLAT_API HWND SetFocus(HWND hwnd);
QXPLAT_API HWND GetFocus();
QXPLAT_API HWND SetActiveWindow(HWND hwnd);
QXPLAT_API HWND GetActiveWindow();
QXPLAT_API BOOL SetForegroundWindow(HWND hwnd);
QXPLAT_API HWND GetForegroundWindow();

// ---- Mouse and cursor ----------------------------------------------------------
QXPLAT_API HWND SetCapture(HWND hwnd);
QXPLAT_API BOOL ReleaseCapture();
QXPLAT_API HWND GetCapture();
QXPLAT_API BOOL GetCursorPos(POINT* pt);
QXPLAT_API BOOL SetCursorPos(int x, int y);
QXPLAT_API BOOL ClipCursor(const RECT* r);
QXPLAT_API BOOL GetClipCursor(RECT* r);
QXPLAT_API HCURSOR SetCursor(HCURSOR cursor);
QXPLAT_API HCURSOR GetCursor();
QXPLAT_API int ShowCursor(BOOL show);
QXPLAT_API HCURSOR LoadCursor(HINSTANCE inst, uintptr_t name_or_id);
QXPLAT_API HICON LoadIcon(HINSTANCE inst, uintptr_t name_or_id);
// System bitmaps (a null instance): the scroll arrows up and down, pressed
// and inactive, and the combo box's drop-down arrow, each SM_CXVSCROLL x
// SM_CYVSCROLL pixels; a new bitmap the caller deletes. Null for other ids.
inline constexpr uintptr_t OBM_UPARROW = 32753, OBM_UPARROWD = 32743, OBM_UPARROWI = 32737;
inline constexpr uintptr_t OBM_DNARROW = 32752, OBM_DNARROWD = 32742, OBM_DNARROWI = 32736;
inline constexpr uintptr_t OBM_COMBO = 32738;
QXPLAT_API HBITMAP LoadBitmap(HINSTANCE inst, uintptr_t name_or_id);
// A cursor or icon of the system's own resources: made from its number and
// its picture (width x height 32-bit pixels, hot spot), kept for the process.
QXPLAT_API HCURSOR CreateCursorFromPixels(int hot_x, int hot_y, int width, int height, const uint32_t* argb);
// The same, its width x height pixels written by make(data, argb) when it
// is first drawn (a picture that cannot be made then draws nothing).
using CursorPixelsProc = bool (*)(const void* data, uint32_t* argb);
QXPLAT_API HCURSOR CreateCursorOnDemand(int hot_x, int hot_y, int width, int height, CursorPixelsProc make,
                                        const void* data);
QXPLAT_API BOOL DestroyCursor(HCURSOR cursor);
// An icon from a mask (1 bit per pixel, rows padded to 16 bits, top row
// first; a set bit leaves the background) and colour bits of planes x bits
// per pixel: 1 (rows padded to 16 bits; a set bit is white) or 32 (as
// GetBitmapBits gives them: blue, green, red, 0). Null for other depths or
// sizes above 256.
QXPLAT_API HICON CreateIcon(HINSTANCE inst, int width, int height, BYTE planes, BYTE bits_per_pixel,
                            const void* and_bits, const void* xor_bits);
QXPLAT_API BOOL DestroyIcon(HICON icon);
// Draws an icon made from pixels (its opaque pixels) with its top left at x, y.
QXPLAT_API BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
// LoadCursor with an instance asks the loader of the resource library.
using CursorLoader = HCURSOR (*)(HINSTANCE inst, uintptr_t name_or_id);
QXPLAT_API void SetCursorLoader(CursorLoader loader);
QXPLAT_API UINT GetDoubleClickTime();
QXPLAT_API BOOL SetDoubleClickTime(UINT ms);
QXPLAT_API BOOL MessageBeep(UINT kind);

// ---- Carets ----------------------------------------------------------------------
QXPLAT_API BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
QXPLAT_API BOOL DestroyCaret();
QXPLAT_API BOOL ShowCaret(HWND hwnd);
QXPLAT_API BOOL HideCaret(HWND hwnd);
QXPLAT_API BOOL SetCaretPos(int x, int y);
QXPLAT_API BOOL GetCaretPos(POINT* pt);
QXPLAT_API BOOL SetCaretBlinkTime(UINT ms);
QXPLAT_API UINT GetCaretBlinkTime();

// ---- Hooks ---------------------------------------------------------------------
QXPLAT_API HHOOK SetWindowsHookEx(int kind, HOOKPROC proc, HINSTANCE inst, HANDLE task);
QXPLAT_API BOOL UnhookWindowsHookEx(HHOOK hook);
QXPLAT_API LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wp, LPARAM lp);

// ---- Menus -----------------------------------------------------------------------
QXPLAT_API HMENU CreateMenu();
QXPLAT_API HMENU CreatePopupMenu();
QXPLAT_API BOOL DestroyMenu(HMENU menu);
QXPLAT_API BOOL IsMenu(HMENU menu);
// Item: an id, or with MF_POPUP the sub-menu handle (as uintptr_t).
QXPLAT_API BOOL AppendMenu(HMENU menu, UINT flags, uintptr_t item, const char* text);
QXPLAT_API BOOL InsertMenu(HMENU menu, UINT pos, UINT flags, uintptr_t item, const char* text);
QXPLAT_API BOOL ModifyMenu(HMENU menu, UINT pos, UINT flags, uintptr_t item, const char* text);
QXPLAT_API BOOL DeleteMenu(HMENU menu, UINT pos, UINT flags);
QXPLAT_API BOOL RemoveMenu(HMENU menu, UINT pos, UINT flags);
QXPLAT_API UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);  // previous state or -1
QXPLAT_API DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);  // previous state or -1
QXPLAT_API BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT item, UINT flags);
QXPLAT_API int GetMenuItemCount(HMENU menu);
QXPLAT_API UINT GetMenuItemID(HMENU menu, int pos);  // -1 for a sub-menu or none
QXPLAT_API UINT GetMenuState(HMENU menu, UINT item, UINT flags);
QXPLAT_API int GetMenuString(HMENU menu, UINT item, char* buf, int max, UINT flags);
QXPLAT_API HMENU GetSubMenu(HMENU menu, int pos);
QXPLAT_API BOOL SetMenu(HWND hwnd, HMENU menu);
QXPLAT_API HMENU GetMenu(HWND hwnd);
QXPLAT_API BOOL DrawMenuBar(HWND hwnd);
QXPLAT_API HMENU GetSystemMenu(HWND hwnd, BOOL revert);
QXPLAT_API BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                               const RECT* rect);
// The item rectangle of an open menu (screen coordinates); of the menu bar of
// a window when menu is its bar. FALSE when it is not shown.
QXPLAT_API BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT pos, RECT* r);

QXPLAT_API HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
QXPLAT_API BOOL DestroyAcceleratorTable(HACCEL table);
QXPLAT_API int CopyAcceleratorTable(HACCEL table, ACCEL* out, int count);
QXPLAT_API int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg);

// ---- MDI -----------------------------------------------------------------------
// The client window's class is "MDIClient" (names of classes are compared
// without case); its creation parameter is a CLIENTCREATESTRUCT.
inline constexpr UINT MDITILE_VERTICAL = 0x0000;
inline constexpr UINT MDITILE_HORIZONTAL = 0x0001;
inline constexpr UINT MDITILE_SKIPDISABLED = 0x0002;
QXPLAT_API LRESULT DefFrameProc(HWND hwnd, HWND client, UINT msg, WPARAM wp, LPARAM lp);
QXPLAT_API LRESULT DefMDIChildProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
QXPLAT_API BOOL TranslateMDISysAccel(HWND client, MSG* msg);
QXPLAT_API void ArrangeIconicWindows(HWND hwnd);

// ---- Clipboard -------------------------------------------------------------------
// Data handles are global memory blocks (qxplat/globalmem.h), a bitmap for
// CF_BITMAP; the clipboard owns what it is given and frees blocks when it is
// emptied.
QXPLAT_API BOOL OpenClipboard(HWND hwnd);
QXPLAT_API BOOL CloseClipboard();
QXPLAT_API BOOL EmptyClipboard();
QXPLAT_API HANDLE SetClipboardData(UINT format, HANDLE data);
QXPLAT_API HANDLE GetClipboardData(UINT format);
QXPLAT_API BOOL IsClipboardFormatAvailable(UINT format);
QXPLAT_API int CountClipboardFormats();
QXPLAT_API UINT EnumClipboardFormats(UINT format);
QXPLAT_API UINT RegisterClipboardFormat(const char* name);
QXPLAT_API int GetClipboardFormatName(UINT format, char* buf, int max);
QXPLAT_API HWND GetClipboardOwner();
QXPLAT_API HWND GetOpenClipboardWindow();

// ---- Metrics and colours ----------------------------------------------------------
QXPLAT_API int GetSystemMetrics(int index);
QXPLAT_API COLORREF GetSysColor(int index);
QXPLAT_API BOOL SetSysColors(int count, const int* indices, const COLORREF* colours);

// ---- Rectangles ----------------------------------------------------------------------
QXPLAT_API BOOL SetRect(RECT* r, int left, int top, int right, int bottom);
QXPLAT_API BOOL SetRectEmpty(RECT* r);
QXPLAT_API BOOL CopyRect(RECT* dst, const RECT* src);
QXPLAT_API BOOL IsRectEmpty(const RECT* r);
QXPLAT_API BOOL PtInRect(const RECT* r, POINT pt);
QXPLAT_API BOOL OffsetRect(RECT* r, int dx, int dy);
QXPLAT_API BOOL InflateRect(RECT* r, int dx, int dy);
QXPLAT_API BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b);
QXPLAT_API BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b);
QXPLAT_API BOOL SubtractRect(RECT* dst, const RECT* a, const RECT* b);
QXPLAT_API BOOL EqualRect(const RECT* a, const RECT* b);

}  // namespace qxplat

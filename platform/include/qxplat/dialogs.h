// The dialog manager, message boxes and the common file dialogs.
//
// Dialogs come from templates: the in-memory layout of the 16-bit platform
// (parse_dialog_template) or the text source of the resource library
// (parse_dialog_source). Both give a DialogTemplate; the dialog functions
// take the in-memory layout, the *Template functions the parsed form.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qxplat/controls.h"
#include "qxplat/user.h"

namespace qxplat {

using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);

// ---- Dialog styles and messages ------------------------------------------------
inline constexpr DWORD DS_ABSALIGN = 0x01;
inline constexpr DWORD DS_SYSMODAL = 0x02;
inline constexpr DWORD DS_LOCALEDIT = 0x20;
inline constexpr DWORD DS_SETFONT = 0x40;
inline constexpr DWORD DS_MODALFRAME = 0x80;
inline constexpr DWORD DS_NOIDLEMSG = 0x100;

inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
inline constexpr WORD DC_HASDEFID = 0x534B;  // high word of the DM_GETDEFID answer

inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
inline constexpr LRESULT DLGC_HASSETSEL = 0x0008;
inline constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
inline constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
inline constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;
inline constexpr LRESULT DLGC_STATIC = 0x0100;
inline constexpr LRESULT DLGC_BUTTON = 0x2000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Window words of dialog windows.
inline constexpr int DWL_MSGRESULT = 0;
inline constexpr int DWL_DLGPROC = 4;
inline constexpr int DWL_USER = 8;
inline constexpr int DLGWINDOWEXTRA = 30;

// ---- Templates -------------------------------------------------------------------
struct DialogItem {
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    int id = 0;
    DWORD style = 0;
    std::string cls;   // class name (the predefined numbers become their names)
    std::string text;  // text; "#<n>" when the text is a resource number
    std::vector<uint8_t> data;  // creation data
};
struct DialogTemplate {
    DWORD style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string menu, cls, caption;
    int points = 0;  // with DS_SETFONT
    std::string face;
    std::vector<DialogItem> items;
};
// The 16-bit in-memory layout: style (32), item count (8), x, y, cx, cy (16
// each), menu, class and caption (zero-ended; 0xFF and a 16-bit number for
// a menu or a text given by number), with DS_SETFONT the point size (16) and
// the face; then per item x, y, cx, cy, id (16 each), style (32), the class
// (zero-ended, or one byte 0x80..0x85 for BUTTON, EDIT, STATIC, LISTBOX,
// SCROLLBAR, COMBOBOX), the text, and a byte count of creation data followed
// by the data. False for a template that is cut short or malformed.
QXPLAT_API bool parse_dialog_template(const uint8_t* data, size_t len, DialogTemplate* out);
// The resource library's text source (see resources/README). False with a
// message naming the line when it is malformed.
QXPLAT_API bool parse_dialog_source(const std::string& text, DialogTemplate* out, std::string* error);
// The in-memory layout of a parsed template (the inverse of parse_dialog_template).
QXPLAT_API std::vector<uint8_t> build_dialog_template(const DialogTemplate& t);

// ---- Dialogs ------------------------------------------------------------------------
// Template resources by name or number: the resource library attaches its
// loader; it fills the template and answers true when it has it.
using DialogTemplateLoader = bool (*)(HINSTANCE inst, uintptr_t name_or_id, DialogTemplate* out);
QXPLAT_API void SetDialogTemplateLoader(DialogTemplateLoader loader);

QXPLAT_API HWND CreateDialogTemplate(HINSTANCE inst, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM init);
QXPLAT_API int DialogBoxTemplate(HINSTANCE inst, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM init);

QXPLAT_API HWND CreateDialog(HINSTANCE inst, uintptr_t name_or_id, HWND owner, DLGPROC proc);
QXPLAT_API HWND CreateDialogParam(HINSTANCE inst, uintptr_t name_or_id, HWND owner, DLGPROC proc, LPARAM init);
QXPLAT_API HWND CreateDialogIndirect(HINSTANCE inst, const void* tmpl, HWND owner, DLGPROC proc);
QXPLAT_API HWND CreateDialogIndirectParam(HINSTANCE inst, const void* tmpl, HWND owner, DLGPROC proc, LPARAM init);
// The in-memory layout given with its size (the other Indirect forms read at
// most 64 KB).
QXPLAT_API HWND CreateDialogIndirectSized(HINSTANCE inst, const void* tmpl, size_t len, HWND owner, DLGPROC proc,
                                          LPARAM init);
// Modal dialogs answer the EndDialog result, -1 when the dialog cannot be
// made. Headless, a modal loop with no input left to come ends the dialog as
// if Escape had been pressed.
QXPLAT_API int DialogBox(HINSTANCE inst, uintptr_t name_or_id, HWND owner, DLGPROC proc);
QXPLAT_API int DialogBoxParam(HINSTANCE inst, uintptr_t name_or_id, HWND owner, DLGPROC proc, LPARAM init);
QXPLAT_API int DialogBoxIndirect(HINSTANCE inst, const void* tmpl, HWND owner, DLGPROC proc);
QXPLAT_API int DialogBoxIndirectParam(HINSTANCE inst, const void* tmpl, HWND owner, DLGPROC proc, LPARAM init);
QXPLAT_API BOOL EndDialog(HWND dlg, int result);
QXPLAT_API LRESULT DefDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
QXPLAT_API BOOL IsDialogMessage(HWND dlg, MSG* msg);
QXPLAT_API BOOL MapDialogRect(HWND dlg, RECT* r);
QXPLAT_API DWORD GetDialogBaseUnits();  // MAKELONG(x, y) of the system font

QXPLAT_API HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous);
QXPLAT_API HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous);
QXPLAT_API BOOL SetDlgItemText(HWND dlg, int id, const char* text);
QXPLAT_API int GetDlgItemText(HWND dlg, int id, char* buf, int max);
QXPLAT_API BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL is_signed);
QXPLAT_API UINT GetDlgItemInt(HWND dlg, int id, BOOL* ok, BOOL is_signed);
QXPLAT_API BOOL CheckDlgButton(HWND dlg, int id, UINT check);
QXPLAT_API UINT IsDlgButtonChecked(HWND dlg, int id);
QXPLAT_API BOOL CheckRadioButton(HWND dlg, int first, int last, int check);
QXPLAT_API LRESULT SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp);

// ---- Directory lists ------------------------------------------------------------------
inline constexpr UINT DDL_READWRITE = 0x0000;
inline constexpr UINT DDL_READONLY = 0x0001;
inline constexpr UINT DDL_HIDDEN = 0x0002;
inline constexpr UINT DDL_SYSTEM = 0x0004;
inline constexpr UINT DDL_DIRECTORY = 0x0010;
inline constexpr UINT DDL_ARCHIVE = 0x0020;
inline constexpr UINT DDL_POSTMSGS = 0x2000;
inline constexpr UINT DDL_DRIVES = 0x4000;
inline constexpr UINT DDL_EXCLUSIVE = 0x8000;
// Fills a list box with the DOS names matching the pattern in path (which
// may name a drive and directory: the current directory changes to it, and
// path keeps only the pattern). Directories are listed "[NAME]", drives
// "[-c-]". The static control static_id, when not 0, shows the current
// directory in upper case.
QXPLAT_API int DlgDirList(HWND dlg, char* path, int list_id, int static_id, UINT attrs);
QXPLAT_API int DlgDirListComboBox(HWND dlg, char* path, int combo_id, int static_id, UINT attrs);
// The selected entry without its decoration: "NAME.EXT", "NAME\" for a
// directory, "C:" for a drive; TRUE when it is a directory or a drive.
QXPLAT_API BOOL DlgDirSelect(HWND dlg, char* out, int list_id);
QXPLAT_API BOOL DlgDirSelectComboBox(HWND dlg, char* out, int combo_id);

// ---- Message boxes ------------------------------------------------------------------------
inline constexpr UINT MB_OKCANCEL = 0x0001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
inline constexpr UINT MB_YESNOCANCEL = 0x0003;
inline constexpr UINT MB_YESNO = 0x0004;
inline constexpr UINT MB_RETRYCANCEL = 0x0005;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_DEFBUTTON1 = 0x0000;
inline constexpr UINT MB_DEFBUTTON2 = 0x0100;
inline constexpr UINT MB_DEFBUTTON3 = 0x0200;
inline constexpr UINT MB_APPLMODAL = 0x0000;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
inline constexpr UINT MB_TASKMODAL = 0x2000;
inline constexpr UINT MB_NOFOCUS = 0x8000;
inline constexpr UINT MB_TYPEMASK = 0x000F;
inline constexpr UINT MB_ICONMASK = 0x00F0;
inline constexpr UINT MB_DEFMASK = 0x0F00;

// Shows the box and waits for the answer (IDOK ...). Without a display the
// answer comes from the script (message_box_script), the default button
// when the script is empty; the caption and text go to standard error.
QXPLAT_API int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
// The buttons of a style, in order (IDOK, IDCANCEL ...), and its default.
QXPLAT_API std::vector<int> message_box_buttons(UINT type);
QXPLAT_API int message_box_default(UINT type);

namespace headless {
// Answers for the next message boxes, in order. An answer that is not one
// of the box's buttons gives its default button.
QXPLAT_API void message_box_script(const std::vector<int>& answers);
// What the boxes showed since the last call: "caption\ntext" each.
QXPLAT_API std::vector<std::string> message_box_log();
}  // namespace headless

// ---- Common file dialogs --------------------------------------------------------------------
inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_SHOWHELP = 0x00000010;
inline constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
inline constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
inline constexpr DWORD OFN_ENABLETEMPLATEHANDLE = 0x00000080;
inline constexpr DWORD OFN_NOVALIDATE = 0x00000100;
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr DWORD OFN_EXTENSIONDIFFERENT = 0x00000400;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
inline constexpr DWORD OFN_SHAREAWARE = 0x00004000;
inline constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
inline constexpr DWORD OFN_NOTESTFILECREATE = 0x00010000;

using LPOFNHOOKPROC = UINT (*)(HWND, UINT, WPARAM, LPARAM);
struct OPENFILENAME {
    DWORD lStructSize = sizeof(OPENFILENAME);
    HWND hwndOwner = nullptr;
    HINSTANCE hInstance = 0;
    const char* lpstrFilter = nullptr;  // pairs of texts, each zero-ended, two zeros at the end
    char* lpstrCustomFilter = nullptr;
    DWORD nMaxCustFilter = 0;
    DWORD nFilterIndex = 0;  // 1-based
    char* lpstrFile = nullptr;
    DWORD nMaxFile = 0;
    char* lpstrFileTitle = nullptr;
    DWORD nMaxFileTitle = 0;
    const char* lpstrInitialDir = nullptr;
    const char* lpstrTitle = nullptr;
    DWORD Flags = 0;
    WORD nFileOffset = 0;
    WORD nFileExtension = 0;
    const char* lpstrDefExt = nullptr;
    LPARAM lCustData = 0;
    LPOFNHOOKPROC lpfnHook = nullptr;
    const char* lpTemplateName = nullptr;
};
QXPLAT_API BOOL GetOpenFileName(OPENFILENAME* ofn);
QXPLAT_API BOOL GetSaveFileName(OPENFILENAME* ofn);
QXPLAT_API DWORD CommDlgExtendedError();
inline constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
inline constexpr DWORD CDERR_INITIALIZATION = 0x0002;
inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// The filter pairs of an OPENFILENAME: description and pattern(s).
struct FileFilter {
    std::string description;
    std::string patterns;  // "*.DBF;*.TXT"
};
QXPLAT_API std::vector<FileFilter> parse_file_filter(const char* pairs);
// Does a DOS name match one of the ;-separated patterns (case-insensitive,
// '*' and '?' in the 8.3 sense)?
QXPLAT_API bool file_pattern_match(const std::string& patterns, const std::string& name);

// Control ids of the file dialogs (for hooks and custom templates).
inline constexpr int IDC_FILE_NAME_EDIT = 1152;
inline constexpr int IDC_FILE_LIST = 1120;
inline constexpr int IDC_DIR_LIST = 1121;
inline constexpr int IDC_DIR_TEXT = 1088;
inline constexpr int IDC_FILTER_COMBO = 1136;
inline constexpr int IDC_DRIVE_COMBO = 1137;
inline constexpr int IDC_READONLY_CHECK = 1040;
inline constexpr int IDC_HELP_BUTTON = 1038;

// ---- Print dialogs -------------------------------------------------------------------
inline constexpr DWORD PD_ALLPAGES = 0x00000000;
inline constexpr DWORD PD_SELECTION = 0x00000001;
inline constexpr DWORD PD_PAGENUMS = 0x00000002;
inline constexpr DWORD PD_NOSELECTION = 0x00000004;
inline constexpr DWORD PD_NOPAGENUMS = 0x00000008;
inline constexpr DWORD PD_COLLATE = 0x00000010;
inline constexpr DWORD PD_PRINTTOFILE = 0x00000020;
inline constexpr DWORD PD_PRINTSETUP = 0x00000040;
inline constexpr DWORD PD_NOWARNING = 0x00000080;
inline constexpr DWORD PD_RETURNDC = 0x00000100;
inline constexpr DWORD PD_RETURNIC = 0x00000200;
inline constexpr DWORD PD_RETURNDEFAULT = 0x00000400;
inline constexpr DWORD PD_SHOWHELP = 0x00000800;
inline constexpr DWORD PD_ENABLEPRINTHOOK = 0x00001000;
inline constexpr DWORD PD_ENABLESETUPHOOK = 0x00002000;
inline constexpr DWORD PD_ENABLEPRINTTEMPLATE = 0x00004000;
inline constexpr DWORD PD_ENABLESETUPTEMPLATE = 0x00008000;
inline constexpr DWORD PD_USEDEVMODECOPIES = 0x00040000;
inline constexpr DWORD PD_DISABLEPRINTTOFILE = 0x00080000;
inline constexpr DWORD PD_HIDEPRINTTOFILE = 0x00100000;
inline constexpr DWORD PDERR_PRINTERNOTFOUND = 0x100B;
inline constexpr DWORD PDERR_DNDMMISMATCH = 0x1009;

// The printer names block in hDevNames: four 16-bit words (offsets of the
// driver, device and port texts from the block's start, the default flag 1),
// then the three zero-ended texts.
struct PRINTDLG {
    DWORD lStructSize = sizeof(PRINTDLG);
    HWND hwndOwner = nullptr;
    HGLOBAL hDevMode = nullptr;   // a DEVMODE record of the drawing layer
    HGLOBAL hDevNames = nullptr;
    uintptr_t hDC = 0;            // the drawing layer's context (PD_RETURNDC, PD_RETURNIC)
    DWORD Flags = 0;
    WORD nFromPage = 0, nToPage = 0, nMinPage = 0, nMaxPage = 0, nCopies = 1;
    HINSTANCE hInstance = 0;
    LPARAM lCustData = 0;
    LPOFNHOOKPROC lpfnPrintHook = nullptr;
    LPOFNHOOKPROC lpfnSetupHook = nullptr;
    uintptr_t lpPrintTemplateName = 0;  // names or ids for the template loader
    uintptr_t lpSetupTemplateName = 0;
};
QXPLAT_API BOOL PrintDlg(PRINTDLG* pd);

// Control ids of the print dialogs.
inline constexpr int IDC_PRINT_ALL = 1056;
inline constexpr int IDC_PRINT_SELECTION = 1057;
inline constexpr int IDC_PRINT_PAGES = 1058;
inline constexpr int IDC_PRINT_FROM = 1152;
inline constexpr int IDC_PRINT_TO = 1153;
inline constexpr int IDC_PRINT_COPIES = 1154;
inline constexpr int IDC_PRINT_TO_FILE = 1040;
inline constexpr int IDC_PRINT_SETUP = 1024;
inline constexpr int IDC_SETUP_PORTRAIT = 1056;
inline constexpr int IDC_SETUP_LANDSCAPE = 1057;
inline constexpr int IDC_SETUP_PAPER = 1137;
inline constexpr int IDC_PRINTER_NAME = 1088;

}  // namespace qxplat

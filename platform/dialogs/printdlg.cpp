// The print and print set-up dialogs over the printer of the drawing layer.
#include <cstring>
#include <string>

#include "printdev.h"
#include "qxplat/dialogs.h"
#include "qxplat/globalmem.h"

namespace qxplat {

bool dialog_template_from_loader(HINSTANCE inst, uintptr_t name, DialogTemplate* t);  // dialog.cpp
void set_commdlg_error(DWORD e);                                                    // filedlg.cpp

namespace {
// Shared by the print and setup dialogs through a window property. The setup dialog opened from
// the print dialog gets the same state, so its OK changes s for the print dialog too. setup
// records whether PrintDlg opens the setup dialog directly.
struct PrintState {
    PRINTDLG* pd;
    prn::Settings s;
    bool setup;
};

// Every item gets WS_CHILD and WS_VISIBLE added to its style.
DialogItem it(int id, const char* cls, const char* text, DWORD style, int x, int y, int cx, int cy) {
    DialogItem i;
    i.id = id, i.cls = cls, i.text = text, i.style = style | WS_CHILD | WS_VISIBLE;
    i.x = x, i.y = y, i.cx = cx, i.cy = cy;
    return i;
}

DialogTemplate print_template() {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.x = 36, t.y = 24, t.cx = 210, t.cy = 110;
    t.caption = "Print";
    t.points = 8;
    t.face = "MS Sans Serif";
    // The numeric ids (1093, 1072, 1089 to 1091) are labels and a group box that no code reads;
    // the procedures work only through the IDC_ ids, IDOK and IDCANCEL.
    t.items = {it(1093, "STATIC", "Printer:", SS_LEFT, 6, 6, 36, 9),
               it(IDC_PRINTER_NAME, "STATIC", "", SS_LEFT | SS_NOPREFIX, 44, 6, 110, 9),
               it(1072, "BUTTON", "Print Range", BS_GROUPBOX, 6, 20, 148, 60),
               it(IDC_PRINT_ALL, "BUTTON", "&All", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 12, 32, 60, 10),
               it(IDC_PRINT_SELECTION, "BUTTON", "S&election", BS_AUTORADIOBUTTON, 12, 44, 60, 10),
               it(IDC_PRINT_PAGES, "BUTTON", "&Pages", BS_AUTORADIOBUTTON, 12, 56, 40, 10),
               it(1089, "STATIC", "&From:", SS_RIGHT, 50, 67, 24, 9),
               it(IDC_PRINT_FROM, "EDIT", "", WS_BORDER | WS_TABSTOP | WS_GROUP, 76, 65, 24, 12),
               it(1090, "STATIC", "&To:", SS_RIGHT, 100, 67, 16, 9),
               it(IDC_PRINT_TO, "EDIT", "", WS_BORDER | WS_TABSTOP, 118, 65, 24, 12),
               it(1091, "STATIC", "&Copies:", SS_LEFT, 6, 88, 30, 9),
               it(IDC_PRINT_COPIES, "EDIT", "", WS_BORDER | WS_TABSTOP | WS_GROUP, 38, 86, 24, 12),
               it(IDC_PRINT_TO_FILE, "BUTTON", "Print to Fi&le", BS_AUTOCHECKBOX | WS_TABSTOP, 70, 88, 70, 10),
               it(IDOK, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 160, 6, 44, 14),
               it(IDCANCEL, "BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 160, 24, 44, 14),
               it(IDC_PRINT_SETUP, "BUTTON", "&Setup...", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 160, 42, 44, 14),
               it(IDC_HELP_BUTTON, "BUTTON", "&Help", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 160, 60, 44, 14)};
    return t;
}

DialogTemplate setup_template() {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.x = 40, t.y = 30, t.cx = 210, t.cy = 90;
    t.caption = "Print Setup";
    t.points = 8;
    t.face = "MS Sans Serif";
    t.items = {it(1093, "STATIC", "Printer:", SS_LEFT, 6, 6, 36, 9),
               it(IDC_PRINTER_NAME, "STATIC", "", SS_LEFT | SS_NOPREFIX, 44, 6, 110, 9),
               it(1072, "BUTTON", "Orientation", BS_GROUPBOX, 6, 20, 70, 40),
               it(IDC_SETUP_PORTRAIT, "BUTTON", "Po&rtrait", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 12, 32, 60, 10),
               it(IDC_SETUP_LANDSCAPE, "BUTTON", "&Landscape", BS_AUTORADIOBUTTON, 12, 44, 60, 10),
               it(1089, "STATIC", "Si&ze:", SS_LEFT, 82, 22, 40, 9),
               it(IDC_SETUP_PAPER, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 82, 32, 72, 80),
               it(IDOK, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 160, 6, 44, 14),
               it(IDCANCEL, "BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 160, 24, 44, 14),
               it(IDC_HELP_BUTTON, "BUTTON", "&Help", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 160, 42, 44, 14)};
    return t;
}

BOOL setup_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

BOOL common(HWND dlg, PrintState* st, UINT msg, WPARAM wp, LPARAM lp, bool setup) {
    PRINTDLG* pd = st->pd;
    // A hook counts only when its enable flag is set and its pointer is non-null; the setup and
    // print dialogs each use their own pair.
    bool hooked = setup ? (pd->Flags & PD_ENABLESETUPHOOK) && pd->lpfnSetupHook
                        : (pd->Flags & PD_ENABLEPRINTHOOK) && pd->lpfnPrintHook;
    LPOFNHOOKPROC hook = setup ? pd->lpfnSetupHook : pd->lpfnPrintHook;
    if (msg == WM_INITDIALOG) {
        std::string name = prn::device() + " on " + prn::port();
        SetDlgItemText(dlg, IDC_PRINTER_NAME, name.c_str());
        if (!(pd->Flags & PD_SHOWHELP)) ShowWindow(GetDlgItem(dlg, IDC_HELP_BUTTON), SW_HIDE);
        // At init the hook runs after the built-in set-up and receives pd as lParam; its return
        // value decides whether the dialog manager sets the focus.
        if (hooked) return BOOL(hook(dlg, msg, wp, reinterpret_cast<LPARAM>(pd)));
        return TRUE;
    }
    // After init, the hook sees every message before the built-in handling, and a non-zero return
    // stops that handling.
    if (hooked && hook(dlg, msg, wp, lp)) return TRUE;
    if (msg == WM_COMMAND && LOWORD(wp) == IDC_HELP_BUTTON) {
        // Help sends the registered "commdlg_help" message to the owner with the dialog handle,
        // and only when there is an owner.
        if (pd->hwndOwner) SendMessage(pd->hwndOwner, RegisterWindowMessage("commdlg_help"), reinterpret_cast<WPARAM>(dlg), 0);
        return TRUE;
    }
    // Cancel ends the dialog with IDCANCEL; PrintDlg then writes nothing back.
    if (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

// Stores the lParam pointer on WM_INITDIALOG. For messages before that, the property is absent, so
// the result is null and the procedures return FALSE.
PrintState* state_of(HWND dlg, UINT msg, LPARAM lp) {
    if (msg == WM_INITDIALOG) SetProp(dlg, "QxPrintDlg", reinterpret_cast<HANDLE>(lp));
    return reinterpret_cast<PrintState*>(GetProp(dlg, "QxPrintDlg"));
}

BOOL setup_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    PrintState* st = state_of(dlg, msg, lp);
    if (!st) return FALSE;
    if (msg == WM_INITDIALOG) {
        // The paper list selects an entry only when the current paper number is listed. Otherwise
        // nothing is selected, and OK keeps the old paper.
        CheckRadioButton(dlg, IDC_SETUP_PORTRAIT, IDC_SETUP_LANDSCAPE,
                         st->s.orientation == 2 ? IDC_SETUP_LANDSCAPE : IDC_SETUP_PORTRAIT);
        for (int i = 0; i < prn::paper_count(); ++i) {
            SendDlgItemMessage(dlg, IDC_SETUP_PAPER, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(prn::paper_name(i)));
            if (prn::paper_number(i) == st->s.paper) SendDlgItemMessage(dlg, IDC_SETUP_PAPER, CB_SETCURSEL, WPARAM(i), 0);
        }
    }
    // The controls are filled before the shared handling runs, so a hook sees them already set at
    // init.
    if (common(dlg, st, msg, wp, lp, true)) return TRUE;
    if (msg == WM_INITDIALOG) return TRUE;
    // OK copies orientation and paper into st->s; when this dialog is nested in the print dialog,
    // that is the print dialog's state.
    if (msg == WM_COMMAND && LOWORD(wp) == IDOK) {
        st->s.orientation = IsDlgButtonChecked(dlg, IDC_SETUP_LANDSCAPE) ? 2 : 1;
        int i = int(SendDlgItemMessage(dlg, IDC_SETUP_PAPER, CB_GETCURSEL, 0, 0));
        if (i >= 0 && i < prn::paper_count()) st->s.paper = prn::paper_number(i);
        EndDialog(dlg, IDOK);
        return TRUE;
    }
    return FALSE;
}

BOOL print_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    PrintState* st = state_of(dlg, msg, lp);
    if (!st) return FALSE;
    PRINTDLG* pd = st->pd;
    if (msg == WM_INITDIALOG) {
        // Picks the range button with page numbers taking precedence over selection, and selection
        // over all.
        int range = (pd->Flags & PD_PAGENUMS) ? IDC_PRINT_PAGES : (pd->Flags & PD_SELECTION) ? IDC_PRINT_SELECTION : IDC_PRINT_ALL;
        CheckRadioButton(dlg, IDC_PRINT_ALL, IDC_PRINT_PAGES, range);
        if (pd->Flags & PD_NOSELECTION) EnableWindow(GetDlgItem(dlg, IDC_PRINT_SELECTION), FALSE);
        if (pd->Flags & PD_NOPAGENUMS) {
            // With PD_NOPAGENUMS the Pages button and both page fields are disabled and left
            // empty.
            for (int id : {IDC_PRINT_PAGES, IDC_PRINT_FROM, IDC_PRINT_TO}) EnableWindow(GetDlgItem(dlg, id), FALSE);
        } else {
            SetDlgItemInt(dlg, IDC_PRINT_FROM, pd->nFromPage, FALSE);
            SetDlgItemInt(dlg, IDC_PRINT_TO, pd->nToPage, FALSE);
        }
        SetDlgItemInt(dlg, IDC_PRINT_COPIES, st->s.copies, FALSE);
        CheckDlgButton(dlg, IDC_PRINT_TO_FILE, (pd->Flags & PD_PRINTTOFILE) ? 1 : 0);
        if (pd->Flags & PD_DISABLEPRINTTOFILE) EnableWindow(GetDlgItem(dlg, IDC_PRINT_TO_FILE), FALSE);
        if (pd->Flags & PD_HIDEPRINTTOFILE) ShowWindow(GetDlgItem(dlg, IDC_PRINT_TO_FILE), SW_HIDE);
    }
    if (common(dlg, st, msg, wp, lp, false)) return TRUE;
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg != WM_COMMAND) return FALSE;
    // Setup opens the nested setup dialog owned by the print dialog, passing the same state. Its
    // result is not checked: OK has already updated st->s, and Cancel leaves it unchanged.
    if (LOWORD(wp) == IDC_PRINT_SETUP) {
        DialogTemplate t = setup_template();
        // If the custom template cannot be loaded, the built-in setup template is used.
        if (pd->Flags & PD_ENABLESETUPTEMPLATE) dialog_template_from_loader(pd->hInstance, pd->lpSetupTemplateName, &t);
        DialogBoxTemplate(pd->hInstance, t, dlg, setup_proc, reinterpret_cast<LPARAM>(st));
        return TRUE;
    }
    if (LOWORD(wp) != IDOK) return FALSE;
    BOOL ok = FALSE;
    // Copies must parse and lie between 1 and 9999; otherwise a message box appears and the dialog
    // stays open.
    UINT copies = GetDlgItemInt(dlg, IDC_PRINT_COPIES, &ok, FALSE);
    if (!ok || copies < 1 || copies > 9999) {
        MessageBox(dlg, "The number of copies must be between 1 and 9999.", "Print", MB_OK | MB_ICONEXCLAMATION);
        return TRUE;
    }
    // Clears the range and print-to-file bits and then sets them from the controls; all other
    // caller flags are kept.
    DWORD flags = pd->Flags & ~(PD_SELECTION | PD_PAGENUMS | PD_PRINTTOFILE);
    if (IsDlgButtonChecked(dlg, IDC_PRINT_PAGES)) {
        BOOL a = FALSE, b = FALSE;
        UINT from = GetDlgItemInt(dlg, IDC_PRINT_FROM, &a, FALSE), to = GetDlgItemInt(dlg, IDC_PRINT_TO, &b, FALSE);
        // The minimum and maximum pages are checked only when nMaxPage is non-zero. For example,
        // with nMinPage 1 and nMaxPage 10, a range of 3 to 12 is rejected, and 5 to 3 is always
        // rejected.
        if (!a || !b || from > to || (pd->nMaxPage && (from < pd->nMinPage || to > pd->nMaxPage))) {
            MessageBox(dlg, "The page range is not valid.", "Print", MB_OK | MB_ICONEXCLAMATION);
            return TRUE;
        }
        pd->nFromPage = WORD(from);
        pd->nToPage = WORD(to);
        flags |= PD_PAGENUMS;
    } else if (IsDlgButtonChecked(dlg, IDC_PRINT_SELECTION)) {
        flags |= PD_SELECTION;
    }
    if (IsDlgButtonChecked(dlg, IDC_PRINT_TO_FILE)) flags |= PD_PRINTTOFILE;
    pd->Flags = flags;
    st->s.copies = int(copies);
    EndDialog(dlg, IDOK);
    return TRUE;
}

HGLOBAL names_block() {
    std::string drv = prn::driver(), dev = prn::device(), port = prn::port();
    // Layout: four little-endian 16-bit words, then the driver, device and port as NUL-terminated
    // texts. For example, a driver of 3 characters and a device of 4 give offsets 8, 12 and 17;
    // the fourth word is 1.
    size_t n = 8 + drv.size() + 1 + dev.size() + 1 + port.size() + 1;
    HGLOBAL g = GlobalAlloc(0x0002, n);
    if (!g) return nullptr;
    auto* p = static_cast<uint8_t*>(GlobalLock(g));
    uint16_t off[4] = {8, uint16_t(8 + drv.size() + 1), uint16_t(8 + drv.size() + 1 + dev.size() + 1), 1};
    for (int i = 0; i < 4; ++i) p[i * 2] = uint8_t(off[i]), p[i * 2 + 1] = uint8_t(off[i] >> 8);
    std::memcpy(p + off[0], drv.c_str(), drv.size() + 1);
    std::memcpy(p + off[1], dev.c_str(), dev.size() + 1);
    std::memcpy(p + off[2], port.c_str(), port.size() + 1);
    GlobalUnlock(g);
    return g;
}

// The caller's names block must name our printer.
bool names_match(HGLOBAL g) {
    size_t n = GlobalSize(g);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(g));
    bool ok = false;
    if (p && n >= 8) {
        // Only the device offset, the second word, is read; an offset at or past the block size
        // fails the match.
        uint16_t dev = uint16_t(p[2] | (p[3] << 8));
        if (dev < n) {
            // strnlen bounds the name to the end of the block even when its NUL is missing.
            std::string name(reinterpret_cast<const char*>(p + dev), strnlen(reinterpret_cast<const char*>(p + dev), n - dev));
            ok = name == prn::device();
        }
    }
    GlobalUnlock(g);
    return ok;
}

}  // namespace

BOOL PrintDlg(PRINTDLG* pd) {
    // Clears the last error first, so a successful call leaves it at 0.
    set_commdlg_error(0);
    if (!pd || pd->lStructSize != sizeof(PRINTDLG)) {
        set_commdlg_error(CDERR_STRUCTSIZE);
        return FALSE;
    }
    // Steps run in order: size check, names check, settings read, copies override, dialog, then
    // writing back. Every failure before the write-back leaves pd unchanged.
    PrintState st{pd, {}, (pd->Flags & PD_PRINTSETUP) != 0};
    const void* dm_in = nullptr;
    size_t dm_len = 0;
    // A names block that names another device fails before any dialog is shown.
    if (pd->hDevNames && !names_match(pd->hDevNames)) {
        set_commdlg_error(PDERR_PRINTERNOTFOUND);
        return FALSE;
    }
    if (pd->hDevMode) {
        // The caller's record is locked only while it is read and is unlocked right after.
        dm_in = GlobalLock(pd->hDevMode);
        dm_len = GlobalSize(pd->hDevMode);
    }
    bool read_ok = prn::read(dm_in, dm_len, &st.s);
    if (pd->hDevMode) GlobalUnlock(pd->hDevMode);
    if (!read_ok) {
        set_commdlg_error(PDERR_DNDMMISMATCH);
        return FALSE;
    }
    // nCopies from the caller overrides the record's copies unless PD_USEDEVMODECOPIES or
    // PD_RETURNDEFAULT is set.
    if (!(pd->Flags & PD_USEDEVMODECOPIES) && pd->nCopies > 0 && !(pd->Flags & PD_RETURNDEFAULT)) st.s.copies = pd->nCopies;
    // PD_RETURNDEFAULT skips the dialog and returns the printer's settings directly.
    if (!(pd->Flags & PD_RETURNDEFAULT)) {
        DialogTemplate t = st.setup ? setup_template() : print_template();
        DWORD tflag = st.setup ? PD_ENABLESETUPTEMPLATE : PD_ENABLEPRINTTEMPLATE;
        uintptr_t tname = st.setup ? pd->lpSetupTemplateName : pd->lpPrintTemplateName;
        if ((pd->Flags & tflag) && !dialog_template_from_loader(pd->hInstance, tname, &t)) {
            set_commdlg_error(CDERR_INITIALIZATION);
            return FALSE;
        }
        int r = DialogBoxTemplate(pd->hInstance, t, pd->hwndOwner, st.setup ? setup_proc : print_proc,
                                  reinterpret_cast<LPARAM>(&st));
        // Cancel returns FALSE with no error code; only a dialog that could not be created (-1)
        // records CDERR_INITIALIZATION.
        if (r != IDOK) {
            if (r == -1) set_commdlg_error(CDERR_INITIALIZATION);
            return FALSE;
        }
    }
    // The answer: the settings and names blocks, copies, and a context.
    if (!pd->hDevMode) pd->hDevMode = GlobalAlloc(0x0002, prn::devmode_size());
    else if (GlobalSize(pd->hDevMode) < prn::devmode_size()) pd->hDevMode = GlobalReAlloc(pd->hDevMode, prn::devmode_size(), 0x0002);
    // The caller's settings block is replaced by a new allocation, or grown, until it holds a full
    // DEVMODE.
    if (!pd->hDevMode) return FALSE;
    void* dm = GlobalLock(pd->hDevMode);
    prn::write(st.s, dm);
    // The context is created from the record just written, while it is still locked. When both
    // flags are set, PD_RETURNDC wins over PD_RETURNIC.
    if (pd->Flags & (PD_RETURNDC | PD_RETURNIC)) pd->hDC = prn::create_dc(dm, !(pd->Flags & PD_RETURNDC));
    GlobalUnlock(pd->hDevMode);
    // The caller's names block is freed and replaced by a new one on every successful call.
    if (pd->hDevNames) GlobalFree(pd->hDevNames);
    pd->hDevNames = names_block();
    pd->nCopies = WORD(st.s.copies);
    return TRUE;
}

}  // namespace qxplat

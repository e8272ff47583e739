// The channel forms of OPEN and CLOSE (OPEN name [FOR] INPUT, OUTPUT or
// APPEND; OPEN WINDOW; CLOSE OUTPUT, APPEND, INPUT and WINDOW).
#include <string>

#include "interp/channels.h"
#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/services.h"
#include "interp/variables.h"
#include "qx/outwin.h"
#include "qxplat/charset.h"
#include "interp/statements.h"

using namespace qx::interp;

namespace qx::interp {

// OPEN name [FOR] INPUT, OUTPUT or APPEND.
void STMTOPEN() {
    // EVALSTRARG leaves the evaluated text in g_text_buffer and returns its length (here at most
    // 255), so the name is copied out before the keywords that follow are parsed. An empty name is
    // refused before any channel is touched.
    const uint16_t n = EVALSTRARG(255);
    if (n == 0) RAISEERROR(qx::msg::kNoFileNameGiven);
    const std::string name(g_text_buffer, n);
    // FOR is optional, so its result is ignored.
    TESTKEYWORD(TK_FOR);
    Channels& ch = g_channels;
    if (TESTKEYWORD(TK_INPUT)) {
        // The input channel is reset before the new file is opened, and the opened file becomes
        // the default input with its end-of-input flag cleared.
        RESETINPUTCHANNEL();
        OPENINPUTFILE(name.c_str());
        ch.default_in = ch.in;
        ch.input_ended = 0;
        return;
    }
    const bool append = TESTKEYWORD(TK_APPEND);
    // Only APPEND or OUTPUT may follow; APPEND maps to the OOF_APPEND flag, OUTPUT to 0.
    if (!append && !TESTKEYWORD(TK_OUTPUT)) RAISEERROR(qx::msg::kInvalidParameter);
    RESETOUTPUTCHANNEL();
    OPENOUTPUTFILE(name.c_str(), append ? OOF_APPEND : 0);
    // The new file becomes both the default output and the current output kind, so later resets
    // come back to it.
    ch.default_out = ch.out;
    ch.default_kind = OUT_FILE;
    g_output_kind = OUT_FILE;
}

void STMTOPENWINDOW() {
    // NEW must come before the title and asks for a fresh window.
    const bool fresh = TESTKEYWORD(TK_NEW);
    const uint16_t n = EVALSTRARG(80);
    const std::string title(g_text_buffer, n);
    if (uint16_t err = open_output_window(title.c_str(), fresh)) RAISEERROR(err);
}

void STMTCLOSEOUTPUT() { RESETOUTPUTCHANNEL(); }

void STMTCLOSEINPUT() { RESETINPUTCHANNEL(); }

void STMTCLOSEWINDOW() {
    if (TESTKEYWORD(TK_ALL)) {
        // With ALL, each of the two owners is asked to destroy every window, the non-fresh owner
        // first.
        for (bool fresh : {false, true})
            if (const qxplat::HWND owner = output_window_owner(fresh)) DESTROYOUTPUTWINDOW(owner, nullptr);
    } else {
        const uint16_t n = EVALSTRARG(80);
        std::string title(g_text_buffer, n);
        // The title is converted in place from OEM to ANSI before the windows are searched.
        qxplat::OemToAnsi(title.data(), title.data());
        for (bool fresh : {false, true}) {
            const qxplat::HWND owner = output_window_owner(fresh);
            if (qxplat::HWND w = owner ? FINDOUTPUTWINDOW(owner, title.c_str(), nullptr) : nullptr) {
                DESTROYOUTPUTWINDOW(owner, w);
                // Only the first window found with that title is destroyed; the non-fresh owner is
                // searched first.
                break;
            }
        }
    }
    // Runs on both paths, so the output channel goes back to the screen if its window was among
    // those destroyed.
    check_output_window();
}

}  // namespace qx::interp


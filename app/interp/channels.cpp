// The output channel to the screen and the input channel's file.
#include "interp/channels.h"

#include <cstring>
#include <string>

#include "interp/interp.h"
#include "interp/services.h"
#include "qx/util_buffile.h"
#include "qx/util_dos.h"

namespace qx::interp {

uint16_t g_output_kind = OUT_SCREEN;

namespace {

BUFFILE* g_input = nullptr;
SUBHEAP g_channel_heap = 0;

constexpr uint16_t kBufferNotText = 0xFFFE;  // the line reader met a non-text byte
constexpr uint16_t kBufferLineTooLong = 1;

}  // namespace

uint16_t open_error_message(uint16_t dos_error) {
    return (dos_error == 2 || dos_error == 3) ? 15 : 52;
}

}  // namespace qx::interp

using namespace qx::interp;

void OUTPUTCHAR(char c) { screen_put_char(c); }

void OUTPUTCHARS(const char* text, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) OUTPUTCHAR(text[i]);
}

void OUTPUTTEXT(const char* text) { OUTPUTCHARS(text, static_cast<uint16_t>(std::strlen(text))); }

void OUTPUTNEWLINES(uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) {
        OUTPUTCHAR('\r');
        OUTPUTCHAR('\n');
    }
}

void OUTPUTLINE(const char* text) {
    OUTPUTTEXT(text);
    OUTPUTNEWLINES(1);
}

void OUTPUTREPEAT(char c, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) OUTPUTCHAR(c);
}

void OUTPUTSPACES(uint16_t n) { OUTPUTREPEAT(' ', n); }

void OUTPUTJUSTIFIED(const char* text, uint16_t length, uint16_t width, uint16_t mode) {
    if (mode == 0) {
        const uint16_t n = length < width ? length : width;
        OUTPUTCHARS(text, n);
        OUTPUTSPACES(static_cast<uint16_t>(width - n));
        return;
    }
    while (length && *text == ' ') {
        ++text;
        --length;
    }
    while (length && text[length - 1] == ' ') --length;
    if (length > width) length = width;
    const uint16_t padding = static_cast<uint16_t>(width - length);
    const uint16_t before = mode == 2 ? padding / 2 : mode == 3 ? padding : 0;
    OUTPUTSPACES(before);
    OUTPUTCHARS(text, length);
    OUTPUTSPACES(static_cast<uint16_t>(padding - before));
}

void OUTPUTALIGNED(const char* text, uint16_t length, uint16_t width, uint16_t mode) {
    if (width == 0 && mode == 0) OUTPUTCHARS(text, length);
    else OUTPUTJUSTIFIED(text, length, width, mode);
}

void OPENINPUTFILE(const char* name) {
    CLOSEINPUTFILE();
    if (!g_channel_heap && SUBHEAPCREATE(&g_channel_heap, 4096, 0)) RAISEERROR(88);
    char path[qx::dos::kPathMax + 16];
    std::strncpy(path, name, sizeof path - 1);
    path[sizeof path - 1] = 0;
    const uint16_t err = BUFOPEN(path, 0, 0, g_channel_heap, &g_input);
    if (err) {
        g_input = nullptr;
        RAISEERRORTEXT(name, open_error_message(err));
    }
}

void CLOSEINPUTFILE(void) {
    if (!g_input) return;
    BUFFILE* f = g_input;
    g_input = nullptr;
    if (BUFCLOSE(f)) RAISEERROR(64);
}

uint16_t INPUTREADTO(char* buffer, uint16_t maximum) {
    buffer[0] = 0;
    if (!g_input) return 0;
    uint16_t length = 0;
    const uint16_t err = BUFREADLINE(g_input, buffer, maximum, &length);
    if (err == kBufferNotText) RAISEERROR(66);
    if (err == kBufferLineTooLong || err) RAISEERROR(67);
    return length;
}

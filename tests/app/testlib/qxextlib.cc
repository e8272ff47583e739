// A library the REGISTER tests call: typed arguments and results, and an
// ordinal table.
#include <cstring>

#include "qx/export.h"
#include "qx/types.h"
#include "qxplat/user.h"

QX_EXPORT short twice(short x) {
    return short(x * 2);
}
QX_EXPORT unsigned short high_half(unsigned int x) {
    return static_cast<unsigned short>(x >> 16);
}
QX_EXPORT double add_real(double a, short b) {
    return a + b;
}
QX_EXPORT unsigned int big(void) {
    return 4000000000u;
}
// Upper-cases a terminated text in place (F) and answers its length.
QX_EXPORT short shout(char* text) {
    short n = 0;
    for (; text[n]; ++n)
        if (text[n] >= 'a' && text[n] <= 'z') text[n] = char(text[n] - 32);
    return n;
}
// Appends "!" to a counted text in place (G).
QX_EXPORT short exclaim(unsigned char* text) {
    text[1 + text[0]] = '!';
    ++text[0];
    return text[0];
}
// The text of a number (C result) and a null result.
QX_EXPORT const char* greeting(short n) {
    static char text[32];
    std::strcpy(text, n ? "hello" : "");
    return n ? text : nullptr;
}
// Doubles an integer array element in place (L) and a real one (N).
QX_EXPORT short double_element(short* element) {
    *element = short(*element * 2);
    return *element;
}
QX_EXPORT short halve_real(double* element) {
    *element /= 2;
    return 0;
}
QX_EXPORT short five(void) {
    return 5;
}
// Asks the program to quit as no part of it would while a program runs.
QX_EXPORT short post_quit(void) {
    qxplat::PostQuitMessage(0);
    return 0;
}

QX_EXPORT const QXORDINAL QXEXTLIB_ORDINALS[] = {
    {5, reinterpret_cast<void*>(&five)},
    {0, nullptr},
};

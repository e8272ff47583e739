/* An outside program: only the named interface's header, linked against
 * libqxfile30.so. Prints "ok" and exits 0 when every check holds. */
#include <stdio.h>
#include <string.h>

#include "qxfile.h"

static int failures = 0;

static void check(int cond, const char* what) {
    if (!cond) {
        printf("failed: %s\n", what);
        ++failures;
    }
}

int main(void) {
    uintptr_t session = QXFILE_NONE;
    uint16_t r = FILEINIT(0, 0, "OUTSIDE", 0, 16, 8, &session);
    check(r == 0, "FILEINIT");
    check(session != QXFILE_NONE, "session handle");
    if (r) return 1;

    check(FILELOGICCHARS(session, "jnJNjnJNjnJNjnJNjn") == 33, "18 logic characters give 33");
    check(FILELOGICCHARS(session, "jnwfJNWF") == 0, "8 logic characters");

    NUMFORMAT nf;
    memset(&nf, 0, sizeof nf);
    nf.int_digits = 5;
    nf.dec_digits = 2;
    check(FILENFORM(session, &nf) == 0, "FILENFORM");
    NUMSEPS seps = {',', '.', 1, "EUR"};
    check(FILENFORMDATA(session, &seps) == 0, "FILENFORMDATA");
    DATEFORMAT df = {'.', '.', 0x21, 0x43, ':', 0};
    check(FILEDFORM(session, &df) == 0, "FILEDFORM");
    check(sizeof(DATENAMES) == 279 && sizeof(FIELDINFO) == 76, "record sizes");

    check(FILENUMFIELD(QXFILE_NONE, 0, &session) == 41, "no file");
    check(FILETERM(session) == 0, "FILETERM");
    if (failures) return 1;
    printf("ok\n");
    return 0;
}

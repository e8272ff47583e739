/* An outside program: only the named interface's header, linked against
 * libqxfile30.so. Prints "ok" and exits 0 when every check holds.
 *   outside_program [FOLDER [here]]: the records in FOLDER (a host path);
 *   with "here", files named without a folder in the current one. */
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

/* The DOS name of a file in a host folder (drive Z: is the host's root). */
static void dos_name(char* out, size_t size, const char* folder, const char* file) {
    snprintf(out, size, "Z:%s/%s", folder, file);
    for (char* p = out; *p; ++p)
        if (*p == '/') *p = '\\';
}

/* Create, add fields and an index, write, find, read, update, delete. */
static void records(uintptr_t session, const char* folder) {
    char name[512];
    dos_name(name, sizeof name, folder, "STAFF.QXF");
    uintptr_t file = QXFILE_NONE, fname = QXFILE_NONE, fage = QXFILE_NONE, index = QXFILE_NONE;
    uint16_t r = FILECREATEFILE(session, name, 0, "NAME;TXT;20;0;0", NULL, NULL, NULL, NULL, &file);
    check(r == 0, "FILECREATEFILE");
    if (r) return;
    check(FILEADDFIELD(file, "AGE;NMI;999.;1;0", NULL, NULL, NULL, NULL, &fage) == 0, "FILEADDFIELD");
    check(FILENUMFIELD(file, 0, &fname) == 0, "FILENUMFIELD");
    uint32_t count = 0;
    check(FILECOUNTFIELDS(file, &count) == 0 && count == 2, "two fields");
    uintptr_t none = 0;
    check(FILENUMFIELD(file, count, &none) == 16, "field number equal to the count gives 16");
    check(FILEADDINDEX(fname, &index) == 0, "FILEADDINDEX");

    static const char* names[] = {"Miller", "Adams", "Young", "Baker"};
    static const int ages[] = {41, -7, 23, 35};
    for (int i = 0; i < 4; ++i) {
        check(FILENEW(file) == 0, "FILENEW");
        check(FILESTRINGASSIGN(fname, 0, names[i]) == 0, "FILESTRINGASSIGN");
        check(FILEASSIGNEXT(fage, 0, QXFILE_INT16, ages[i], 0, NULL) == 0, "FILEASSIGNEXT");
        check(FILEWRITE(file, 0) == 0, "FILEWRITE");
    }

    /* Storage order through no index. */
    char text[64];
    check(FILEREAD(file, QXFILE_NONE, NULL, 0x01) == 0, "FILEREAD first in storage order");
    check(FILESTRINGVALUE(fname, 0, text, sizeof text) == 0 && strcmp(text, "Miller") == 0, "first stored");

    /* Find by key; a 16-bit value comes back sign-extended. */
    uint8_t key[128];
    uint16_t key_length = 0;
    check(FILEKEYVALUEEXT(index, QXFILE_TEXT, 0, 0, "Adams", &key_length, key, sizeof key) == 0, "key");
    check(FILEREADEXT(file, index, key_length, key, 0) == 0, "FILEREADEXT");
    uint16_t type = 0;
    int32_t age = 0;
    double real = 0;
    check(FILEVALUEEXT(fage, 0, &type, &age, &real, text, sizeof text) == 0 && type == QXFILE_INT16 && age == -7,
          "sign-extended age");

    /* Update, read again through the index. */
    check(FILEASSIGNEXT(fage, 0, QXFILE_INT16, 8, 0, NULL) == 0, "update");
    check(FILEWRITE(file, 0) == 0, "rewrite");
    check(FILEREAD(file, index, NULL, 0x01) == 0, "first by name");
    check(FILEVALUEEXT(fage, 0, &type, &age, &real, text, sizeof text) == 0 && age == 8, "updated age");
    check(FILEREAD(file, index, NULL, 0x04) == 0, "next by name");
    check(FILESTRINGVALUE(fname, 0, text, sizeof text) == 0 && strcmp(text, "Baker") == 0, "Baker second");

    /* Delete Baker: four records become three. */
    check(FILEDELETE(file) == 0, "FILEDELETE");
    int seen = 0;
    for (uint16_t e = FILEREAD(file, QXFILE_NONE, NULL, 0x01); e == 0 && seen < 10;
         e = FILEREAD(file, QXFILE_NONE, NULL, 0x04))
        ++seen;
    check(seen == 3, "three records left");
    uint8_t info[QXFILE_INFO_SIZE];
    check(FILEINFOFILE(file, info) == 0 && info[0] == 3, "record count 3");
    check(FILECLOSEFILE(file) == 0, "FILECLOSEFILE");

    /* Opened again. */
    check(FILEOPENFILE(session, name, QXFILE_SHARE_WRITE, &file) == 0, "FILEOPENFILE");
    check(FILESTRINGVALUE(fname = QXFILE_NONE, 0, text, sizeof text) == 41, "no field");
    check(FILECLOSEFILE(file) == 0, "close again");
}

/* Names without a drive or folder are files of the current folder; a folder
 * relative to it and a drive with its own current folder work too. A name on
 * a drive that does not exist is refused as a directory that cannot be
 * reached, never as a lock failure. */
static void names_here(uintptr_t session) {
    static const char* names[] = {"NEWF", "newg.qxf", "SUB\\NEWH", "D:NEWI"};
    uintptr_t file = QXFILE_NONE, field = QXFILE_NONE;
    char text[32];
    for (int i = 0; i < 4; ++i) {
        uint16_t r = FILECREATEFILE(session, names[i], 0, "NAME;TXT;20;0;0", NULL, NULL, NULL, NULL, &file);
        check(r == 0, names[i]);
        if (r) {
            printf("create %s: %u\n", names[i], (unsigned)r);
            continue;
        }
        check(FILENUMFIELD(file, 0, &field) == 0, "field of a new file");
        check(FILESTRINGASSIGN(field, 0, names[i]) == 0, "value");
        check(FILEWRITE(file, 0) == 0, "write");
        check(FILECLOSEFILE(file) == 0, "close");
        r = FILEOPENFILE(session, names[i], QXFILE_SHARE_WRITE, &file);
        check(r == 0, "opened by the same name");
        if (r) {
            printf("open %s: %u\n", names[i], (unsigned)r);
            continue;
        }
        check(FILENUMFIELD(file, 0, &field) == 0 && FILESTRINGVALUE(field, 0, text, sizeof text) == 0 &&
                  strcmp(text, names[i]) == 0,
              "the record written");
        check(FILECLOSEFILE(file) == 0, "close again");
    }
    check(FILEOPENFILE(session, "Q:NEWF", QXFILE_SHARE_WRITE, &file) == 12, "a drive that does not exist");
    check(FILECREATEFILE(session, "Q:NEWQ", 0, "NAME;TXT;20;0;0", NULL, NULL, NULL, NULL, &file) == 12,
          "no file on a drive that does not exist");
    check(FILEOPENFILE(session, "", QXFILE_SHARE_WRITE, &file) == 40, "no name");
    check(FILEOPENFILE(session, "NOSUCH", QXFILE_SHARE_WRITE, &file) != 174, "a missing file is no lock failure");
}

int main(int argc, char** argv) {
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
    if (argc > 1) records(session, argv[1]);
    if (argc > 2 && strcmp(argv[2], "here") == 0) names_here(session);
    check(FILETERM(session) == 0, "FILETERM");
    if (failures) return 1;
    printf("ok\n");
    return 0;
}

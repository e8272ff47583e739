/* Creates, fills and lists a table on an SQL data source through the file
 * engine and its ODBC link:
 *
 *     sqlexample SOURCE [USER PASSWORD]
 *
 * SOURCE is a data source of odbc.ini (see README.md, "SQL sources"). The
 * program prints the same lines whichever server the source names. */
#include <stdio.h>
#include <string.h>

#include "qx/sqllink.h"
#include "qxfile.h"

/* Function table of the SQL link, filled by FILESQLINFO in main; it must be filled before any call
   to failed, run or work. */
static SQLDRIVERTABLE drv;
static uint16_t conn;

/* Asks the driver for the connection's error text and prints it with the code; returns 1 so
   callers can hand it straight back as work's status. */
static int failed(const char* what, uint16_t code) {
    char text[QXSQL_ERROR_SIZE] = "";
    drv.error(conn, text);
    fprintf(stderr, "%s: %u %s\n", what, (unsigned)code, text);
    return 1;
}

/* Sends and runs one statement; the number of result columns or -1. */
static int run(const char* sql) {
    /* Execute runs only if the send succeeded; execute sets columns only for a statement that
       yields rows. */
    uint16_t columns = 0, r = drv.send(conn, sql, (uint16_t)strlen(sql), QXSQL_SEND_PLAIN);
    if (r == 0) r = drv.execute(conn, &columns);
    /* A statement without a result set gives 0, one with rows gives its column count, and any
       other code is printed and gives -1. */
    if (r == 0) return 0;
    if (r == QXSQL_RESULT) return columns;
    failed(sql, r);
    return -1;
}

static int work(void) {
    static const struct {
        const char* item;
        int32_t qty;
        double price;
    } stock[] = {{"Spanner", 12, 4.5}, {"Bolt M6", 250, 0.12}, {"Hammer", 7, 12.95}};
    SQLCOLUMN col[3];
    char item[21];
    int32_t qty;
    double price;
    size_t i;

    run("DROP TABLE IF EXISTS stock");
    memset(col, 0, sizeof col);
    /* Chains the three columns into a list both ways and sets each indicator to -1. */
    for (i = 0; i < 3; ++i) {
        col[i].next = i < 2 ? &col[i + 1] : NULL;
        col[i].prev = i ? &col[i - 1] : NULL;
        col[i].indicator = -1;
    }
    strcpy(col[0].name, "item");
    col[0].type = QXSQL_TEXT;
    col[0].length = 20;
    /* item holds 21 bytes: the 20 characters of the column and a zero byte. */
    col[0].value.field = item;
    strcpy(col[1].name, "qty");
    col[1].type = QXSQL_LONG;
    col[1].value.field = &qty;
    strcpy(col[2].name, "price");
    col[2].type = QXSQL_NUMBER;
    col[2].int_digits = 6;
    col[2].decimals = 2;
    col[2].value.field = &price;

    /* Every insert reads item, qty and price through the field pointers, so the loop refreshes
       them before each call. */
    uint16_t r = drv.table(conn, "stock", col, QXSQL_CREATE | QXSQL_BEGIN_INSERT);
    if (r) return failed("create", r);
    for (i = 0; i < sizeof stock / sizeof stock[0]; ++i) {
        strcpy(item, stock[i].item);
        qty = stock[i].qty;
        price = stock[i].price;
        if ((r = drv.table(conn, "stock", col, QXSQL_INSERT)) != 0) return failed("insert", r);
    }
    if ((r = drv.table(conn, "stock", col, QXSQL_END_INSERT)) != 0) return failed("commit", r);

    /* Exactly three columns are expected; -1 was already reported, and any other count fails
       silently. */
    if (run("SELECT item, qty, price FROM stock ORDER BY item") != 3) return 1;
    /* Describe replaces the column names that the heading prints. */
    if ((r = drv.describe(conn, col, 3)) != 0) return failed("describe", r);
    printf("%-20s %6s %9s\n", col[0].name, col[1].name, col[2].name);
    while ((r = drv.fetch(conn, 1, 0)) == QXSQL_ROW) {
        /* Columns are numbered from 1; getdata fills the value union, so str, i32 and real are
           read after it. */
        for (i = 0; i < 3; ++i) drv.getdata(conn, (uint16_t)(i + 1), &col[i]);
        printf("%-20.*s %6ld %9.2f\n", (int)col[0].value.str.len, col[0].value.str.text,
               (long)col[1].value.i32, col[2].value.real);
    }
    /* Only QXSQL_NO_MORE ends the rows normally. */
    if (r != QXSQL_NO_MORE) return failed("fetch", r);
    return 0;
}

int main(int argc, char** argv) {
    uintptr_t session = QXFILE_NONE;
    char completed[QXSQL_COMPLETED_SIZE];
    int status;
    uint16_t r;

    if (argc != 2 && argc != 4) {
        fprintf(stderr, "usage: %s SOURCE [USER PASSWORD]\n", argv[0]);
        return 2;
    }
    if ((r = FILEINIT(0, 0, "SQLEXAMPLE", 0, 16, 16, &session)) != 0) {
        fprintf(stderr, "FILEINIT: %u\n", (unsigned)r);
        return 1;
    }
    FILESESSION* s = QXFILE_SESSION(session);
    /* Without USER and PASSWORD, empty strings are passed. */
    r = FILESQLCONNECT(0, s, (uintptr_t)argv[1], QXSQL_OEM, (uintptr_t)(argc == 4 ? argv[2] : ""),
                       (uintptr_t)(argc == 4 ? argv[3] : ""), 0, 0, (uintptr_t)completed, (uintptr_t)&conn);
    if (r) {
        fprintf(stderr, "connect %s: %u\n", argv[1], (unsigned)r);
        FILETERM(session);
        return 1;
    }
    /* Asks for 12 entries of the table. */
    FILESQLINFO((void (**)(void)) & drv, 12);
    status = work();
    FILESQLDISCONNECT(s, argv[1]);
    FILETERM(session);
    return status;
}

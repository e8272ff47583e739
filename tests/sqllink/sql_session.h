// A driver session as the main program drives it: statements sent, executed,
// described and fetched through the twelve entries.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qx/sqllink.h"

namespace sqltest {

// Column records chained as the main program chains them.
struct Columns {
    std::vector<SQLCOLUMN> c;
    explicit Columns(size_t n = 0) { resize(n); }
    void resize(size_t n) {
        c.assign(n, SQLCOLUMN{});
        for (size_t i = 0; i < n; ++i) {
            c[i].next = i + 1 < n ? &c[i + 1] : nullptr;
            c[i].prev = i ? &c[i - 1] : nullptr;
        }
    }
    SQLCOLUMN* first() { return c.empty() ? nullptr : c.data(); }
    size_t size() const { return c.size(); }
    SQLCOLUMN& operator[](size_t i) { return c[i]; }
};

inline std::string text_of(const SQLCOLUMN& col) {
    return col.value.str.text ? std::string(col.value.str.text, col.value.str.len) : std::string();
}

struct Session {
    explicit Session(const SQLDRIVERTABLE* table = nullptr, uint16_t handle = 0) : t(table), h(handle) {}
    const SQLDRIVERTABLE* t;
    uint16_t h;
    Columns cols;

    std::string error() const {
        char buf[QXSQL_ERROR_SIZE] = {};
        t->error(h, buf);
        return buf;
    }
    // Sends and runs a statement; the EXECUTE answer (0, QXSQL_RESULT or an
    // error). A result is described into cols.
    uint16_t run(const std::string& sql, uint16_t kind = 0) {
        if (uint16_t e = t->send(h, sql.data(), uint16_t(sql.size()), kind)) return e;
        uint16_t n = 0;
        uint16_t r = t->execute(h, &n);
        if (r == QXSQL_RESULT) {
            cols.resize(n);
            if (uint16_t e = t->describe(h, cols.first(), n)) return e;
        }
        return r;
    }
    // Fetches one row and reads every column.
    uint16_t fetch(int16_t direction = 1, int32_t start = 0) {
        uint16_t r = t->fetch(h, direction, start);
        if (r != QXSQL_ROW) return r;
        for (size_t i = 0; i < cols.size(); ++i) t->getdata(h, uint16_t(i + 1), &cols[i]);
        return r;
    }
    // Every remaining row of a text column.
    std::vector<std::string> texts(size_t column) {
        std::vector<std::string> out;
        while (fetch() == QXSQL_ROW) out.push_back(cols[column].indicator ? text_of(cols[column]) : "<null>");
        return out;
    }
    // The first column of the first row of a query, as a long.
    int32_t scalar(const std::string& sql) {
        EXPECT_EQ(run(sql), QXSQL_RESULT) << error();
        if (cols.size() == 0) return -1;
        EXPECT_EQ(fetch(), QXSQL_ROW) << error();
        const SQLCOLUMN& c = cols[0];
        int32_t v = c.type == QXSQL_NUMBER    ? int32_t(c.value.real)
                    : c.type == QXSQL_INTEGER ? c.value.i16
                                              : c.value.i32;
        t->end(h, QXSQL_CANCEL);
        return v;
    }
    uint16_t exec(const std::string& sql) { return run(sql); }
};

}  // namespace sqltest

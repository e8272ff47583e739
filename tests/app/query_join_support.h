// Helpers of the planner's and evaluator's tests: indexed files made from
// rows, conditions prepared over a chosen list of files, the combinations a
// prepared query delivers, and record reads counted through the file layer.
#pragma once
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "interp/services.h"
#include "qx/cruncher.h"
#include "qx/exprcrunch.h"
#include "query_support.h"

namespace qopttest {

class JoinTest : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        reads().clear();
        qx::records::set_read_hook([](FILEOBJECT* f) { ++reads()[f]; });
    }
    void TearDown() override {
        qx::records::set_read_hook(nullptr);
        for (QOPTAREA* a : mine_) QOPTFREE(a);
        mine_.clear();
        if (sort_heap_) SUBHEAPDESTROY(sort_heap_);
        QueryTest::TearDown();
    }

    static std::map<FILEOBJECT*, int>& reads() {
        static std::map<FILEOBJECT*, int> counts;
        return counts;
    }

    // Makes and opens a file; each row gives field values as texts.
    FILEOBJECT* file(const std::string& name, const std::string& definition,
                     const std::vector<std::vector<std::pair<const char*, std::string>>>& rows) {
        make(name, definition);
        EXPECT_EQ(open(name).code, 0) << name;
        FILEOBJECT* f = current();
        for (const auto& row : rows) add(f, row);
        return f;
    }

    // Prepares a condition over files in that order (folded): the area or
    // null with the error in *error.
    QOPTAREA* prepare_on(std::vector<FILEOBJECT*> files, const std::string& source, uint16_t* error = nullptr,
                         LISTHEAD* sort = nullptr) {
        files.push_back(nullptr);
        const std::string bound = source.empty() ? std::string() : crunch_all(source);
        QOPTAREA* area = nullptr;
        uint16_t e = 0;
        delivered = 0;
        fvtest::Caught c = fvtest::caught(
            [&] { QOPTPREPARE(bound.c_str(), sort, files.data(), 1, &area, &delivered, &e); });
        if (c.code) e = c.code;
        if (error) *error = e;
        else EXPECT_EQ(e, 0) << source;
        if (area) mine_.push_back(area);
        return area;
    }

    // A line crunched as the run loop crunches it: a plain name is looked for
    // in every open file.
    static std::string crunch_all(const std::string& source) {
        std::vector<char> line(source.size() * 2 + 2);
        CBCRUNCH(source.c_str(), line.data(), 0);
        char bound[1024];
        uint16_t length = 0;
        EXPECT_EQ(qx::interp::bind_line(line.data(), bound, sizeof bound, EXV_ALL_FILES, &length), 0) << source;
        return std::string(bound, length);
    }

    // The record file of an area.
    static QOPTFILE* qfile(QOPTAREA* a, FILEOBJECT* f) {
        for (uint16_t i = 0; i < a->file_count; ++i)
            if (a->files[i].file == f) return &a->files[i];
        return nullptr;
    }

    // Every combination of a prepared query: the listed fields' values
    // joined by ',', a file showing its null row as '-'; the last result of
    // QOPTNEXT and its error in last / last_error.
    std::vector<std::string> rows(QOPTAREA* a, const std::vector<std::pair<FILEOBJECT*, const char*>>& fields) {
        std::vector<std::string> out;
        last = 0;
        last_error = 0;
        fvtest::Caught c = fvtest::caught([&] {
            while ((last = QOPTNEXT(a, &last_error, nullptr)) == 2) {
                std::string row;
                for (const auto& [f, name] : fields) {
                    if (!row.empty()) row += ',';
                    QOPTFILE* q = qfile(a, f);
                    row += (q->join & QJ_NULL_ROW) ? "-" : value(f, name);
                }
                out.push_back(row);
            }
        });
        EXPECT_EQ(c.code, 0) << c.text;
        return out;
    }

    // A sort list whose first entry is a field.
    LISTHEAD* sort_by(FIELDREC* f, bool descending) {
        if (!sort_heap_) EXPECT_EQ(SUBHEAPCREATE(&sort_heap_, 4096, SUBHEAP_ZEROFILL), 0);
        sort_list_ = LISTHEAD{};
        EXPECT_EQ(LISTINIT(&sort_list_, sizeof(REPENTRY), LIST_ZEROFILL, sort_heap_), 0);
        LISTNODE* node = nullptr;
        EXPECT_EQ(LISTADDNODE(&sort_list_, nullptr, nullptr, &node), 0);
        auto* entry = reinterpret_cast<REPENTRY*>(node);
        entry->field = f;
        entry->flags = descending ? RE_DESCENDING : 0;
        return &sort_list_;
    }

    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    uint16_t delivered = 0;
    uint16_t last = 0;
    uint16_t last_error = 0;

private:
    std::vector<QOPTAREA*> mine_;
    SUBHEAP sort_heap_ = 0;
    LISTHEAD sort_list_{};
};

}  // namespace qopttest

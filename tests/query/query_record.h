// Query records over the test host: typed texts bound into a record, and the
// record's lists written out as text for comparison.
#pragma once
#include <sstream>

#include "query_host.h"
#include "qx/query.h"

namespace qtest {

// Adds a list of query records made over the test host. Each record is unlocked and freed before
// the host tears down.
class QueryRecordTest : public QueryHost {
protected:
    void TearDown() override {
        while (queries.first) {
            auto* q = reinterpret_cast<QUERYRECORD*>(queries.first);
            // The record's named file is unlocked before the record is freed. The loop ends only
            // because QRYFREEQUERY takes the record off the list.
            UNLOCKNAMEDFILE(&q->file);
            QRYFREEQUERY(&queries, q);
        }
        QueryHost::TearDown();
    }

    QUERYRECORD* make_query(uint16_t kind = QK_QUERY) {
        QUERYRECORD* q = nullptr;
        // Creates a record of the given kind in queries, then gives it its buffers; the test
        // expects 0 from both.
        EXPECT_EQ(QRYNEWQUERY(&queries, kind, &q, &host), 0);
        EXPECT_EQ(QRYSETBUFFERS(q), 0);
        return q;
    }

    // Puts typed texts into a record and binds them (QRYCHKEVAL).
    uint16_t set_texts(QUERYRECORD* q, const std::string& columns, const std::string& report = "",
                       const std::string& order = "", const std::string& condition = "",
                       uint16_t* which = nullptr) {
        const std::pair<uint16_t, const std::string*> texts[] = {
            {QT_COLUMNS, &columns}, {QT_REPORT, &report}, {QT_ORDER, &order}, {QT_CONDITION, &condition}};
        // Texts whose buffer is missing are skipped. snprintf gets capacity + 1 so at most
        // capacity characters are written plus the terminator, and longer text is cut.
        for (const auto& [k, t] : texts)
            if (q->text[k]) std::snprintf(q->text[k], q->capacity[k] + 1u, "%s", t->c_str());
        // QO_LISTS is cleared before QRYCHKEVAL so the record's options do not keep that bit from
        // an earlier bind; which is passed through.
        q->options &= static_cast<uint16_t>(~QO_LISTS);
        return QRYCHKEVAL(q, which);
    }

    // Source text of a record's text.
    static std::string source(const QUERYRECORD* q, uint16_t which) {
        // Takes the bound bytes up to VCRSTRLEN and turns them back into source text; a missing
        // buffer gives "".
        return q->text[which] ? uncrunch(std::string(q->text[which], VCRSTRLEN(q->text[which]))) : "";
    }
    // Bytes of a record's bound text.
    static std::string bound_text(const QUERYRECORD* q, uint16_t which) {
        return q->text[which] ? std::string(q->text[which], VCRSTRLEN(q->text[which])) : "";
    }

    static std::string entry(const REPENTRY* e) {
        std::ostringstream o;
        // A name whose first byte is 0xFF is bound text and is shown as its source; other names
        // are printed as they are.
        const bool token_name = static_cast<uint8_t>(e->name[0]) == 0xFF;
        o << "[" << (token_name ? uncrunch(e->name) : std::string(e->name)) << "]";
        if (e->field) o << " field=" << e->field->name;
        // Passes calc_length minus one bytes of the calculation to uncrunch.
        if (e->calc) o << " calc={" << uncrunch(std::string(e->calc, e->calc_length - 1u)) << "}";
        o << std::hex << " kind=" << e->kind << " flags=" << e->flags << " sum=" << e->summary
          << " all=" << e->all;
        return o.str();
    }
    static std::string columns(const QUERYRECORD* q) {
        std::ostringstream o;
        // Only the DISTINCT and CROSSTAB option bits are shown, in hex.
        o << std::hex << "options=" << (q->options & (QO_DISTINCT | QO_CROSSTAB))
          << " xt=" << q->crosstab_summary;
        for (const LISTNODE* n = q->columns.first; n; n = n->next) {
            const auto* c = reinterpret_cast<const REPCOLUMN*>(n);
            // entry formats with its own stream, so std::dec here switches this stream back to
            // decimal for the layout fields after it.
            o << "\n"
              << entry(c) << std::dec << " suffix=" << c->suffix << " head=" << c->heading
              << " w=" << c->width << " d=" << c->decimals << " fg=" << c->fg << " bg=" << c->bg
              << " at=" << c->at_column << "," << c->at_row << " align=" << c->align << " style=" << c->style
              << " seps=" << c->separators;
        }
        return o.str();
    }
    static std::string report(const QUERYRECORD* q) {
        std::ostringstream o;
        for (const LISTNODE* n = q->report.first; n; n = n->next) {
            const auto* g = reinterpret_cast<const REPGROUP*>(n);
            // Each group's totals follow it, indented by two spaces.
            o << entry(g) << std::hex << " bits=" << g->group_bits << " union=" << g->summary_union << "\n";
            for (const LISTNODE* t = g->totals.first; t; t = t->next)
                o << "  " << entry(reinterpret_cast<const REPENTRY*>(t)) << "\n";
        }
        return o.str();
    }
    static std::string order(const QUERYRECORD* q) {
        std::ostringstream o;
        o << std::hex << "by-report=" << (q->options & QO_ORDER_REPORT);
        for (const LISTNODE* n = q->order.first; n; n = n->next)
            o << "\n" << entry(reinterpret_cast<const REPENTRY*>(n));
        return o.str();
    }
    static std::string lists(const QUERYRECORD* q) {
        // Joins columns, report groups and order with "--" lines, giving one string a test can
        // compare whole.
        return columns(q) + "\n--\n" + report(q) + "--\n" + order(q);
    }

public:
    LISTHEAD queries{};
};

}  // namespace qtest

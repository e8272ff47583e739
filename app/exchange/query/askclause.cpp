// The ASK forms of a query SELECT: the condition through the formula
// builder, the order through the order definition, the destination through
// the Report Destination dialog of the query library.
#include <cstring>
#include <string>

#include "exchange/exchange.h"
#include "exchange/queryhost/buffers.h"
#include "records/records.h"
#include "ports/evaluation.h"
#include "ports/output.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "qx/querydlg.h"
#include "qx/tokens.h"
#include "qx/dlgctl.h"
#include "qxplat/user.h"

using namespace qx::host;

namespace qx::exchange {
namespace {

constexpr uint16_t kFilterTitle = 20551;  // "Report Filter"
constexpr uint16_t kOrderTitle = 20549;   // "Report Order"
constexpr uint16_t kFilterHelp = 148;
constexpr uint16_t kOrderHelp = 206;
constexpr uint16_t kBuilderRoom = 1026;

// The active window when it belongs to the frame, else the frame.
qxplat::HWND owner() {
    qxplat::HWND active = qxplat::GetActiveWindow();
    return active && HWNDFRAME && QXGETMAINWIN(active) == HWNDFRAME ? active : HWNDFRAME;
}

void set_text(QUERYRECORD* query, uint16_t which, const std::string& text) {
    if (!query->text[which] || text.size() > query->capacity[which]) raise_error(qx::msg::kInsufficientMemory);
    std::memcpy(query->text[which], text.c_str(), text.size() + 1);
}

std::string text_of(const QUERYRECORD* query, uint16_t which) {
    return query->text[which] ? std::string(query->text[which]) : std::string();
}

FILEOBJECT* current_file() { return CURWINDOW ? CURWINDOW->current_file : nullptr; }

}  // namespace

void ask_query_condition(QUERYRECORD* query, bool add) {
    const std::string old = text_of(query, QT_CONDITION);
    std::string buffer(kBuilderRoom, '\0');
    if (!add) std::strncpy(buffer.data(), old.c_str(), kBuilderRoom - 1);
    uint16_t length = kBuilderRoom;
    HELPCONTEXT = kFilterHelp;
    const int16_t ok = XMWHERE(owner(), current_file(), buffer.data(), QXTEXT(kFilterTitle), FB_CONDITION, &length,
                               query->host);
    HELPCONTEXT = 0;
    if (ok != 1) raise_error(qx::msg::kBreak);
    std::string answer(buffer.c_str());
    // Both parts in brackets, so that an OR of either stays inside it.
    if (add && !old.empty() && !answer.empty()) {
        const char conjunction[] = {'\xFF', char(TK_AND), 0};
        answer = "(" + old + ")" + conjunction + "(" + answer + ")";
    } else if (add && answer.empty()) {
        answer = old;
    }
    set_text(query, QT_CONDITION, answer);
}

void ask_query_order(QUERYRECORD* query, bool add) {
    const std::string old = text_of(query, QT_ORDER);
    // The run builds its lists from the texts again.
    if (query->options & QO_LISTS) QRYCLRLISTS(query);
    CLRREPLIST(&query->order);
    const uint16_t options = query->options;
    if (!add) {
        if (uint16_t e = SETORDER(old.c_str(), &query->order, &query->options, query->host->heap)) raise_error(e);
    }
    HELPCONTEXT = kOrderHelp;
    const int16_t ok = XMQUERY(owner(), nullptr, query, current_file(), QXTEXT(kOrderTitle), nullptr, XQ_ORDER);
    HELPCONTEXT = 0;
    std::string text(query->capacity[QT_ORDER] + 1u, '\0');
    uint16_t e = 0;
    if (ok == 1) {
        const uint16_t written = add ? uint16_t(query->options & ~QO_ORDER_REPORT) : query->options;
        e = BLDORDDML(&query->order, text.data(), uint16_t(text.size()), written);
    }
    CLRREPLIST(&query->order);
    if (add) query->options = uint16_t((query->options & ~QO_ORDER_REPORT) | (options & QO_ORDER_REPORT));
    if (e) raise_error(e);
    if (ok != 1) return;
    std::string answer(text.c_str());
    if (add && !old.empty()) answer = answer.empty() ? old : old + "," + answer;
    set_text(query, QT_ORDER, answer);
}

uint16_t ask_query_destination(QUERYRECORD* query, uint16_t kind) {
    query->report_options = uint16_t(kind & ~OUT_APPEND);
    if (QRYDESTDLG(owner(), query) != 1) raise_error(qx::msg::kBreak);
    return query->report_options;
}

// EDIT QUERY [, v]: the query definition of the program's query buffer;
// with a variable, the destination chosen as a number.
void edit_query() {
    if (!current_file()) raise_error(qx::msg::kNoFileSelected);
    VARRECORD* variable = nullptr;
    FIELDREC* field = nullptr;
    uint32_t element = 0;
    if (take_comma()) read_field_or_variable(&field, &variable, &element);
    if (!no_more_clauses()) raise_error(qx::msg::kInvalidStatementEnding);
    MAKEQUERYBUFFER();
    uint16_t count = 0;
    FREEFILEHANDLES(&count);
    QUERYRECORD* query = g_buffers.query_buffer;
    const uint16_t flags = uint16_t(QRQ_STATEMENT | ((variable || field) ? QRQ_DESTINATION : 0));
    if (QUERYREQ(owner(), &g_buffers.queries, query, current_file(), nullptr, flags) != 1)
        raise_error(qx::msg::kBreak);
    if (!variable && !field) return;
    static const struct {
        uint16_t kind;
        int16_t number;
    } kNumbers[] = {{QD_SCREEN, 0},   {QD_PRINTER, 1},   {1, 2},           {QD_DISK_FILE, 2},
                    {QD_DATABASE_FILE, 3}, {QD_CLIPBOARD, 4}, {QD_WINDOW, 5}, {QD_ANSWER, 6}};
    DMLVALUE v{};
    v.type = DML_INTEGER;
    for (const auto& n : kNumbers)
        if (n.kind == query->report_options) v.v.i16 = n.number;
    if (!field) assign_variable(variable, &v, element);
    else if (uint16_t e = SETFIELDVALUE(field, &v)) raise_error(e);
}

// EDIT UPDATE: the update definition of the program's update buffer.
void edit_update() {
    if (!current_file()) raise_error(qx::msg::kNoFileSelected);
    MAKEUPDATEBUFFER();
    if (UPDATEREQ(owner(), g_buffers.update_buffer, current_file(), QRQ_STATEMENT) != 1) raise_error(qx::msg::kBreak);
}

}  // namespace qx::exchange

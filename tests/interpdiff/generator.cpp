// The program generator of the differential check.
//
// A program: the handler's state and the globals set, the arrays dimensioned,
// a main body of random statements, the final listing of every global
// (MEMORY GLOBAL), the tail, then the GOSUB subroutines, the error handler,
// DATA lines and the SUB and FUNCTION procedures.
//
// It ends: FOR loops count between small bounds and their counters are
// written by nothing else, WHILE loops count a variable of their own,
// GOTO jumps forward within its block, subroutines call only later ones,
// procedures call others only while their depth parameter is above 0 and
// pass it less one (less two from inside a loop, and never from inside two:
// the calls of a loop multiply), and the handler gives up (GOTO fin) after
// 20 errors.
// A retried statement (RESUME) fails only while fx% is 1, and the handler
// sets fx% to 0 before it retries.
#include "generator.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace qxdiff {

namespace {

class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }
    int range(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T>
    const T& pick(const std::vector<T>& v) {
        return v[static_cast<size_t>(below(static_cast<int>(v.size())))];
    }

private:
    uint64_t state_;
};

std::string num(long n) { return std::to_string(n); }

// An array of the program: its name without "()", its kind and sizes.
struct Array {
    std::string name;
    bool text;
    int dims;  // 1 or 2
    int size1, size2;  // highest subscripts
};

// A procedure: FUNCTION (with a result kind) or SUB; its first parameter
// is the depth d%.
struct Procedure {
    std::string name;  // with its type character for a FUNCTION
    bool function;
    bool text_result;
    std::vector<std::string> params;  // after d%, each with its suffix
    bool array_param;                 // the last parameter is "x%()"
};

// What the statements of a block may use.
struct Scope {
    bool in_procedure = false;
    const Procedure* procedure = nullptr;
    std::vector<std::string> counters;  // FOR counters of the enclosing loops (read only)
    int loop_depth = 0;
    int while_depth = 0;
    int nesting = 0;  // blocks around the statement
};

class Generator {
public:
    explicit Generator(uint64_t seed) : rng_(seed), seed_(seed) {}

    std::string program(const std::string& tail);

private:
    Rng rng_;
    uint64_t seed_;
    std::vector<std::string> lines_;
    std::vector<std::string> nums_ = {"n1%", "n2%", "n3%", "t1%%", "t2%%", "g1&%", "g2&%", "f1!%", "f2#%"};
    std::vector<std::string> texts_ = {"s1$", "s2$", "s3$"};
    std::vector<std::string> readonly_;  // read, never written: a procedure's depth
    std::vector<Array> arrays_;
    std::vector<Procedure> procedures_;
    int subroutines_ = 0;
    int labels_ = 0;
    std::vector<int> resume_labels_;
    int data_items_ = 0;
    bool has_handler_ = true;
    bool data_strings_ = false;
    int statements_ = 0;  // statements generated so far (the budget)
    int budget_ = 0;

    void line(const std::string& text) { lines_.push_back(text); }
    std::string indent(const Scope& s) const { return std::string(static_cast<size_t>(std::min(s.nesting, 4)) * 2, ' '); }

    // --- expressions --------------------------------------------------
    std::string literal_number();
    std::string literal_text();
    std::string number_operand(const Scope& s, int depth);
    std::string number(const Scope& s, int depth);
    std::string text(const Scope& s, int depth);
    std::string condition(const Scope& s, int depth);
    std::string small_count(const Scope& s);
    std::string subscript(const Scope& s, int size, bool may_fail);
    std::string element(const Scope& s, const Array& a, bool may_fail);
    std::string call_expression(const Scope& s, const Procedure& p, int depth);
    std::string call_depth(const Scope& s);
    std::string arguments(const Scope& s, const Procedure& p, bool statement);

    // --- statements ---------------------------------------------------
    std::string simple(const Scope& s);
    std::string assignment(const Scope& s);
    std::string print(const Scope& s);
    void block(const Scope& s, int count);
    void statement(const Scope& s);
    void if_block(const Scope& s);
    void for_loop(const Scope& s, const std::string& lead = "");
    void while_loop(const Scope& s, const std::string& lead = "");
    void closing(const std::string& head, const Scope& s);
    void select_case(const Scope& s);
    void goto_forward(const Scope& s);
    void error_site(const Scope& s);
    void remark();
    std::string failing(const Scope& s);
    std::string erase(const Scope& s, int first_gosub);
    std::string retried(const Scope& s);

    void procedure(const Procedure& p);
    void subroutine(int n);
    void handler();
};

// --- expressions ----------------------------------------------------------

std::string Generator::literal_number() {
    switch (rng_.below(8)) {
    case 0: return num(rng_.range(0, 9));
    case 1: return num(rng_.range(10, 999));
    case 2: return num(rng_.range(30000, 99999));  // a long
    case 3: return num(rng_.range(0, 40)) + "." + num(rng_.range(0, 99));
    case 4: return "." + num(rng_.range(1, 9));
    case 5: return num(rng_.range(1, 32767));
    case 6: return num(rng_.range(100000, 2147483));
    default: return num(rng_.range(0, 5));
    }
}

std::string Generator::literal_text() {
    static const std::vector<std::string> words = {"",    "a",      "ab",   "abc",  "Hello", "x y",
                                                   "  pad ", "ZZ", "mixed Case", "1234", "q", "end."};
    std::string w = rng_.pick(words);
    if (rng_.chance(10)) w = std::string(static_cast<size_t>(rng_.range(10, 60)), static_cast<char>('a' + rng_.below(26)));
    return "\"" + w + "\"";
}

// A subscript of an array whose highest one is size: a literal, a loop
// counter (they stay within 0 to 6), a MOD of a variable, or one out of
// the bounds when the statement may fail.
std::string Generator::subscript(const Scope& s, int size, bool may_fail) {
    if (may_fail && rng_.chance(25)) return rng_.chance(50) ? num(size + rng_.range(1, 50)) : "-1";
    const int way = rng_.below(4);
    if (way == 0 && !s.counters.empty() && size >= 6) return rng_.pick(s.counters);
    if (way == 1) return "ABS(n1%) MOD " + num(size + 1);
    if (way == 2) return "(" + num(rng_.range(0, size)) + ")";
    return num(rng_.range(0, size));
}

std::string Generator::element(const Scope& s, const Array& a, bool may_fail) {
    std::string e = a.name + "(" + subscript(s, a.size1, may_fail);
    if (a.dims == 2) e += ", " + subscript(s, a.size2, may_fail);
    return e + ")";
}

std::string Generator::small_count(const Scope& s) {
    if (rng_.chance(70)) return num(rng_.range(0, 8));
    return "ABS(" + number(s, 1) + ") MOD 9";
}

// The depth a call passes: a small literal in the main part, the
// procedure's own depth less one inside one, less two inside a loop there
// (the caller makes sure it stays at 0 or more).
std::string Generator::call_depth(const Scope& s) {
    if (s.in_procedure) return s.loop_depth + s.while_depth > 0 ? "d% - 2" : "d% - 1";
    return num(rng_.range(0, 3));
}

std::string Generator::arguments(const Scope& s, const Procedure& p, bool statement) {
    std::string a = call_depth(s);
    for (size_t i = 0; i < p.params.size(); ++i) {
        const std::string& param = p.params[i];
        const bool last = i + 1 == p.params.size();
        a += ", ";
        if (last && p.array_param) {
            a += rng_.chance(90) ? "ia%()" : "n1%";  // n1%: 20, not an array
            continue;
        }
        const bool text_param = param.back() == '$';
        // Now and then a kind the parameter refuses (20).
        const bool wrong = rng_.chance(3);
        if (text_param != wrong) {
            // A variable is passed by reference, anything else by value.
            if (rng_.chance(statement ? 40 : 20)) a += rng_.pick(texts_);
            else a += text(s, 1);
        } else if (rng_.chance(statement ? 40 : 20)) {
            a += rng_.pick(nums_);
        } else {
            // A loop's counter or the depth alone goes by value: the call
            // may write its parameter or CLEAR it.
            const std::string n = number(s, 1);
            const bool guarded = std::find(s.counters.begin(), s.counters.end(), n) != s.counters.end() ||
                                 std::find(readonly_.begin(), readonly_.end(), n) != readonly_.end();
            a += guarded ? "(" + n + ")" : n;
        }
    }
    if (rng_.chance(2)) a += ", 1";  // one too many (200)
    return a;
}

std::string Generator::call_expression(const Scope& s, const Procedure& p, int) {
    return p.name + "(" + arguments(s, p, false) + ")";
}

std::string Generator::number_operand(const Scope& s, int depth) {
    std::vector<Procedure*> functions;
    for (Procedure& p : procedures_)
        if (p.function && !p.text_result) functions.push_back(&p);
    switch (rng_.below(depth >= 3 ? 7 : 14)) {
    case 0:
    case 1: return literal_number();
    case 2:
    case 3:
    case 4: return rng_.pick(nums_);
    case 5:
        if (!s.counters.empty()) return rng_.pick(s.counters);
        if (!readonly_.empty()) return rng_.pick(readonly_);
        return rng_.pick(nums_);
    case 6: {
        std::vector<const Array*> numeric;
        for (const Array& a : arrays_)
            if (!a.text) numeric.push_back(&a);
        return element(s, *numeric[static_cast<size_t>(rng_.below(static_cast<int>(numeric.size())))], rng_.chance(5));
    }
    case 7: return "LEN(" + text(s, depth + 1) + ")";
    case 8: return "ASC(" + text(s, depth + 1) + ")";
    case 9: return "INSTR(" + text(s, depth + 1) + ", " + text(s, depth + 1) + ")";
    case 10: {
        static const std::vector<std::string> fns = {"ABS", "INT", "SGN", "SQR", "VAL"};
        const std::string f = rng_.pick(fns);
        if (f == "VAL") return "VAL(" + text(s, depth + 1) + ")";
        if (f == "SQR") return "SQR(ABS(" + number(s, depth + 1) + "))";
        return f + "(" + number(s, depth + 1) + ")";
    }
    case 11:
        // A user function, only where the depth passed stays at 0 or more.
        if (!functions.empty() && !s.in_procedure && depth < 3)
            return call_expression(s, *functions[static_cast<size_t>(rng_.below(static_cast<int>(functions.size())))], depth);
        return "FIX(" + number(s, depth + 1) + ", " + num(rng_.range(0, 3)) + ")";
    case 12:
        if (depth <= 1)
            return "IF(" + condition(s, depth + 2) + ", " + number(s, depth + 2) + ", " + number(s, depth + 2) + ")";
        return literal_number();
    default: return "(" + number(s, depth + 1) + ")";
    }
}

std::string Generator::number(const Scope& s, int depth) {
    if (depth >= 2 || rng_.chance(depth == 0 ? 40 : 65)) {
        std::string o = number_operand(s, depth + 1);
        if (rng_.chance(8)) o = "-" + o;
        if (rng_.chance(3)) o = "NOT " + o;
        return o;
    }
    static const std::vector<std::string> ops = {"+", "-", "*", "/", "MOD", "+", "-", "*", "AND", "OR", "^"};
    std::string op = rng_.pick(ops);
    std::string left = number(s, depth + 1), right = number(s, depth + 1);
    if (op == "^") right = num(rng_.range(0, 4));  // small powers mostly
    if (rng_.chance(15)) return left + " " + rng_.pick(std::vector<std::string>{"=", "<>", "<", ">", "<=", ">="}) + " " + right;
    return left + " " + op + " " + right;
}

std::string Generator::text(const Scope& s, int depth) {
    std::vector<Procedure*> functions;
    for (Procedure& p : procedures_)
        if (p.function && p.text_result) functions.push_back(&p);
    if (depth >= 2) return rng_.chance(50) ? literal_text() : rng_.pick(texts_);
    switch (rng_.below(16)) {
    case 0:
    case 1: return literal_text();
    case 2:
    case 3:
    case 4: return rng_.pick(texts_);
    case 5: return text(s, depth + 1) + " + " + text(s, depth + 1);
    case 6: return "MID$(" + text(s, depth + 1) + ", " + num(rng_.range(0, 6)) + (rng_.chance(50) ? ", " + small_count(s) : "") + ")";
    case 7: return std::string(rng_.chance(50) ? "LEFT$(" : "RIGHT$(") + text(s, depth + 1) + ", " + small_count(s) + ")";
    case 8:
        return rng_.pick(std::vector<std::string>{"UCASE$(", "LCASE$(", "TRIM$(", "LTRIM$(", "FCASE$(", "LEFT$(",
                                                  "RIGHT$(", "PAD$("}) +
               text(s, depth + 1) + (rng_.chance(20) ? ", " + num(rng_.range(0, 9)) : "") + ")";
    case 9: return "STR$(" + number(s, depth + 1) + ")";
    case 10: return "CHR$(" + num(rng_.range(48, 122)) + ")";
    case 11: return "SPACE$(" + small_count(s) + ")";
    case 12: return "REPLICATE(" + text(s, depth + 1) + ", " + num(rng_.range(0, 3)) + ")";
    case 13: {
        for (const Array& a : arrays_)
            if (a.text) return element(s, a, rng_.chance(5));
        return literal_text();
    }
    case 14:
        if (!functions.empty() && !s.in_procedure && depth < 2)
            return call_expression(s, *functions[static_cast<size_t>(rng_.below(static_cast<int>(functions.size())))], depth);
        return "IF(" + condition(s, depth + 2) + ", " + text(s, depth + 2) + ", " + text(s, depth + 2) + ")";
    default: return "MID$(" + text(s, depth + 1) + ")";
    }
}

std::string Generator::condition(const Scope& s, int depth) {
    static const std::vector<std::string> cmps = {"=", "<>", "<", ">", "<=", ">="};
    switch (rng_.below(depth >= 2 ? 4 : 7)) {
    case 0: return text(s, depth + 1) + " " + rng_.pick(cmps) + " " + text(s, depth + 1);
    case 4: return condition(s, depth + 2) + rng_.pick(std::vector<std::string>{" AND ", " OR "}) + condition(s, depth + 2);
    case 2: return rng_.pick(nums_) + " " + rng_.pick(cmps) + " " + num(rng_.range(0, 40));
    case 3:
        if (!s.counters.empty()) return rng_.pick(s.counters) + " " + rng_.pick(cmps) + " " + num(rng_.range(0, 6));
        return rng_.pick(nums_) + " " + rng_.pick(cmps) + " " + rng_.pick(nums_);
    case 5: return text(s, depth + 1) + " LIKE \"" + rng_.pick(std::vector<std::string>{"a*", "*c", "H*", "*", "?"}) + "\"";
    default: return number(s, depth + 1) + " " + rng_.pick(cmps) + " " + number(s, depth + 1);
    }
}

// --- statements ------------------------------------------------------------

std::string Generator::assignment(const Scope& s) {
    const int way = rng_.below(10);
    if (way < 4) return rng_.pick(nums_) + " = " + number(s, 0);
    if (way < 6) return rng_.pick(texts_) + " = " + text(s, 0);
    if (way < 8) {
        const Array& a = arrays_[static_cast<size_t>(rng_.below(static_cast<int>(arrays_.size())))];
        return element(s, a, rng_.chance(4)) + " = " + (a.text ? text(s, 0) : number(s, 0));
    }
    if (way == 8) {
        // A condition chain: the value of the first true condition.
        return rng_.pick(nums_) + " = " + condition(s, 1) + " ? " + number(s, 1) + " : " + number(s, 1);
    }
    return "LET " + rng_.pick(nums_) + " = " + number(s, 0);
}

std::string Generator::print(const Scope& s) {
    std::string p = "? ";
    const int n = rng_.range(1, 3);
    for (int i = 0; i < n; ++i) {
        if (i) p += rng_.chance(70) ? "; \" \"; " : ", ";
        p += rng_.chance(50) ? number(s, 1) : text(s, 1);
    }
    // Now and then the line stays open for the next print.
    if (rng_.chance(8)) p += rng_.chance(50) ? ";" : ",";
    return p;
}

std::string Generator::simple(const Scope& s) {
    ++statements_;
    const int way = rng_.below(20);
    if (way < 9) return assignment(s);
    if (way < 13) return print(s);
    if (way == 13 && data_items_ > 0) {
        // READ: DATA holds numbers and texts in turn; past the end, 18.
        return rng_.chance(20) ? "RESTORE" : rng_.chance(50) ? "READ n3%, s3$" : "READ n3%";
    }
    if (way == 14 && subroutines_ > 0) return "GOSUB gs" + num(rng_.range(1, subroutines_));
    if (way == 15) {
        std::vector<const Procedure*> subs;
        for (const Procedure& p : procedures_)
            if (!p.function) subs.push_back(&p);
        if (!subs.empty() && !s.in_procedure) {
            const Procedure& p = *subs[static_cast<size_t>(rng_.below(static_cast<int>(subs.size())))];
            return "CALL " + p.name + "(" + arguments(s, p, true) + ")";
        }
    }
    if (way == 16) return "EXECUTE \"" + rng_.pick(nums_) + " = " + num(rng_.range(0, 99)) + "\"";
    if (way == 18 && s.in_procedure) {
        // A local of the name of a global, from here on in the call.
        return "DIM " + rng_.pick(std::vector<std::string>{"n2%", "s2$", "t2%%"});
    }
    return print(s);
}

// Removing a global, which the lines that name it bind again: anywhere on
// its line, now and then with a GOSUB behind it (of a subroutine from
// first_gosub on), whose return after a subroutine that freed or made a
// global binds the whole stored line again.
std::string Generator::erase(const Scope& s, int first_gosub) {
    std::string t;
    for (int i = rng_.range(0, 2); i > 0; --i) t += simple(s) + " : ";
    t += "ERASE " + rng_.pick(std::vector<std::string>{"n2%", "s2$", "g2&%", "f2#%"});
    if (first_gosub <= subroutines_ && rng_.chance(40)) t += " : GOSUB gs" + num(rng_.range(first_gosub, subroutines_));
    for (int i = rng_.range(0, 2); i > 0; --i) t += " : " + simple(s);
    return t;
}

std::string Generator::failing(const Scope& s) {
    switch (rng_.below(9)) {
    case 0: return "ia%(" + num(rng_.range(11, 40)) + ") = 1";
    case 1: return "t1%% = 30000 + " + num(rng_.range(2768, 9000));
    case 2: return "n1% = " + text(s, 2);  // 20
    case 3: return "s1$ = MID$(s1$, " + num(rng_.range(4001, 9000)) + ")";
    case 4: return "n1% = LOG(0)";
    case 5: return "RETURN";
    case 6: return "NEXT";
    case 7: return "n1% = 99999999999 AND 1";
    default: return "g1&% = 2147483647 * 3 + fa!%(9, 9)";
    }
}

// A statement that fails while fx% is 1 and not once the handler made it 0.
std::string Generator::retried(const Scope& s) {
    switch (rng_.below(4)) {
    case 0: return "ia%(fx% * 50) = " + number(s, 1);
    case 1: return "t2%% = 32000 + fx% * 5000";
    case 2: return "s2$ = MID$(" + text(s, 2) + ", 1 + fx% * 5000)";
    default: return "s2$ = sa$(fx% * 7 + 1) + \"x\"";
    }
}

// An error with its way back: the handler goes on with the next line, or
// retries the line after it fixed fx%, or resumes at a label further on.
void Generator::error_site(const Scope& s) {
    ++statements_;
    const std::string in = indent(s);
    const int way = rng_.below(s.in_procedure || !has_handler_ ? 2 : 3);
    if (way == 0) {
        line(in + "rm% = 0 : " + failing(s) + " : ? \"not here\"");
        line(in + "? \"next line\"");
    } else if (way == 1) {
        line(in + "fx% = 1 : rm% = 1");
        line(in + retried(s) + " : ? \"retried\"; fx%");
        line(in + "rm% = 0");
    } else {
        const int label = ++labels_;
        resume_labels_.push_back(label);
        line(in + "rm% = 2 : rl% = " + num(label) + " : " + failing(s));
        line(in + "? \"skipped\"");
        if (rng_.chance(50)) line(in + simple(s));
        line("L" + num(label) + ": rm% = 0 : rl% = 0 : ? \"resumed " + num(label) + "\"");
    }
}

void Generator::remark() {
    switch (rng_.below(4)) {
    case 0: line("REM " + std::string(static_cast<size_t>(rng_.range(0, 70)), 'x')); break;
    case 1: line("' " + std::string(static_cast<size_t>(rng_.range(0, 40)), '-')); break;
    case 2: line(""); break;
    default: line("REM"); break;
    }
}

void Generator::if_block(const Scope& s) {
    Scope inner = s;
    ++inner.nesting;
    const std::string in = indent(s);
    line(in + "IF " + condition(s, 0) + " THEN");
    block(inner, rng_.range(1, 3));
    const int elses = rng_.below(3);
    for (int i = 0; i < elses; ++i) {
        if (i + 1 < elses || rng_.chance(50)) line(in + "ELSE IF " + condition(s, 0) + " THEN");
        else line(in + "ELSE");
        block(inner, rng_.range(1, 3));
    }
    closing(in + "END IF", s);
}

// lead: what its first line begins with (indented by the scope when empty).
void Generator::for_loop(const Scope& s, const std::string& lead) {
    const std::string first = lead.empty() ? indent(s) : lead;
    if (s.loop_depth >= 3) return line(first + simple(s));
    // A procedure counts in locals of its own, never in the main part's
    // counters (a call inside a loop would move them).
    static const char* kinds[] = {"%", "%", "&%", "%%"};
    const std::string counter = (s.in_procedure ? "k" : "i") + num(s.loop_depth + 1) + kinds[(seed_ + static_cast<uint64_t>(s.loop_depth)) % 4];
    int from = rng_.range(0, 6), to = rng_.range(0, 6);
    std::string step;
    if (rng_.chance(30)) {
        const int k = rng_.range(1, 2);
        step = " STEP " + std::string(to < from ? "-" : "") + num(k);
    } else if (to < from) {
        std::swap(from, to);
    }
    // Half steps only for an untyped counter: a typed one takes the step's
    // whole part, 0, and would never end.
    if (rng_.chance(10) && counter.back() == '%' && counter[counter.size() - 2] != '%' &&
        counter[counter.size() - 2] != '&')
        step = " STEP 0.5";
    Scope inner = s;
    ++inner.loop_depth;
    ++inner.nesting;
    if (step != " STEP 0.5") inner.counters.push_back(counter);
    const std::string head = "FOR " + counter + " = " + num(from) + " TO " + num(to) + step;
    if (rng_.chance(30)) {
        // On one line.
        ++statements_;
        line(first + head + " : " + simple(inner) + " : " + simple(inner) + " : NEXT " +
             (rng_.chance(50) ? counter : ""));
        return;
    }
    line(first + head);
    block(inner, rng_.range(1, 4));
    line(indent(s) + "NEXT" + (rng_.chance(70) ? " " + counter : ""));
}

// lead: what its first line begins with, its count and WHILE then on one line.
void Generator::while_loop(const Scope& s, const std::string& lead) {
    if (s.while_depth >= 2) return line((lead.empty() ? indent(s) : lead) + simple(s));
    const std::string w = (s.in_procedure ? "v" : "w") + num(s.while_depth + 1) + "%";
    Scope inner = s;
    ++inner.while_depth;
    ++inner.nesting;
    const std::string head = "WHILE " + w + " < " + num(rng_.range(0, 4));
    if (lead.empty()) {
        line(indent(s) + w + " = 0");
        line(indent(s) + head);
    } else {
        line(lead + w + " = 0 : " + head);
    }
    line(indent(inner) + w + " = " + w + " + 1");
    block(inner, rng_.range(1, 3));
    if (rng_.chance(15)) line(indent(inner) + "IF " + w + " = 2 THEN END WHILE");
    closing(indent(s) + "WEND", s);
}

// The line of a block's closing word (END IF, WEND, END SELECT) or of a
// CASE (head, indented), now and then with statements of s behind it on
// the line: simple ones, an ERASE, a GOSUB, or a loop whose NEXT or WEND
// comes on later lines. A forward scan that stops there (a block skipped,
// a CASE that matches, END WHILE) binds the rest of the line alone, and the
// loop, the GOSUB's return and the ERASE keep places in that binding.
void Generator::closing(const std::string& head, const Scope& s) {
    if (!rng_.chance(25)) return line(head);
    const std::string lead = head + " : ";
    switch (rng_.below(6)) {
    case 0:
        if (s.loop_depth < 3) return for_loop(s, lead);
        break;
    case 1:
        if (s.while_depth < 2) return while_loop(s, lead);
        break;
    case 2:
        if (subroutines_ > 0) {
            ++statements_;
            return line(lead + "GOSUB gs" + num(rng_.range(1, subroutines_)) +
                        (rng_.chance(50) ? " : " + simple(s) : ""));
        }
        break;
    case 3:
        ++statements_;
        return line(lead + erase(s, s.in_procedure ? subroutines_ + 1 : 1));
    default: break;
    }
    std::string t = lead + simple(s);
    if (rng_.chance(40)) t += " : " + simple(s);
    line(t);
}

void Generator::select_case(const Scope& s) {
    Scope inner = s;
    ++inner.nesting;
    const bool textual = rng_.chance(30);
    line(indent(s) + "SELECT CASE " + (textual ? text(s, 1) : number(s, 1)));
    const int cases = rng_.range(1, 3);
    for (int i = 0; i < cases; ++i) {
        std::string items;
        if (textual) {
            items = literal_text();
            if (rng_.chance(30)) items += " TO " + literal_text();
            else if (rng_.chance(20)) items = "LIKE \"" + rng_.pick(std::vector<std::string>{"a*", "*c", "H*", "*"}) + "\"";
        } else {
            const int kind = rng_.below(4);
            if (kind == 0) items = num(rng_.range(-2, 9)) + ", " + num(rng_.range(-2, 9));
            else if (kind == 1) items = num(rng_.range(-5, 3)) + " TO " + num(rng_.range(3, 50));
            else if (kind == 2) items = "IS " + rng_.pick(std::vector<std::string>{">", "<", ">=", "<=", "<>"}) + " " + num(rng_.range(0, 9));
            else items = number(s, 2);
            if (rng_.chance(10)) items = "IS " + rng_.pick(std::vector<std::string>{"=", "<>", ">="}) + " " + items;
        }
        closing(indent(s) + "CASE " + items, inner);
        block(inner, rng_.range(0, 2));
    }
    if (rng_.chance(50)) {
        closing(indent(s) + "CASE ELSE", inner);
        block(inner, rng_.range(0, 2));
    }
    closing(indent(s) + (rng_.chance(80) ? "END SELECT" : "END CASE"), s);
}

// A jump forward within the block: the statements between are skipped.
void Generator::goto_forward(const Scope& s) {
    const int label = ++labels_;
    const std::string in = indent(s);
    const int way = rng_.below(10);
    if (way < 6) {
        line(in + "IF " + condition(s, 1) + " THEN GOTO G" + num(label));
    } else if (way < 8) {
        line(in + "GOTO G" + num(label));
    } else {
        // ON n GOTO: both labels lie ahead; 0 or 3 goes on with the next statement.
        const int other = ++labels_;
        line(in + "ON " + num(rng_.range(0, 3)) + " GOTO G" + num(label) + ", G" + num(other));
        block(s, rng_.range(0, 1));
        line("G" + num(other) + ":");
    }
    block(s, rng_.range(0, 2));
    line("G" + num(label) + ":");
}

void Generator::statement(const Scope& s) {
    const std::string in = indent(s);
    const int way = rng_.below(100);
    if (way < 35) {
        // One to four statements on a line, now and then with a remark behind.
        std::string text = simple(s);
        const int more = rng_.below(4);
        for (int i = 0; i < more && text.size() < 120; ++i) text += " : " + simple(s);
        if (rng_.chance(10)) text += " ' note";
        return line(in + text);
    }
    if (way < 45) {
        ++statements_;
        std::string t = "IF " + condition(s, 0) + " THEN " + simple(s);
        if (rng_.chance(40)) t += " : " + simple(s);
        if (rng_.chance(50)) t += " ELSE " + simple(s);
        return line(in + t);
    }
    if (way < 53) return if_block(s);
    if (way < 61) return for_loop(s);
    if (way < 66) return while_loop(s);
    if (way < 70) return select_case(s);
    if (way < 74) return goto_forward(s);
    if (way < 80 && (has_handler_ || rng_.chance(10))) return error_site(s);
    if (way < 86) return remark();
    if (way < 89 && !s.in_procedure && subroutines_ >= 2) {
        ++statements_;
        return line(in + "ON " + num(rng_.range(0, 3)) + " GOSUB gs1, gs2");
    }
    if (way == 95) {
        ++statements_;
        return line(in + erase(s, s.in_procedure ? subroutines_ + 1 : 1));
    }
    if (way == 92 && s.loop_depth == 0 && s.while_depth == 0 && rng_.chance(s.in_procedure ? 30 : 8)) {
        // CLEAR empties the running call's list (parameters and result
        // included) or, in the main part, the globals; it ends its line.
        // Never inside a loop: it would reset a WHILE's count. In the main
        // part the handler's count is made again as a global at once: made
        // by the handler inside a call it would be that call's local, and
        // an error repeated in calls (a subroutine's CALL of a procedure
        // that GOSUBs it) would never reach the count that gives up.
        ++statements_;
        line(in + "CLEAR");
        if (!s.in_procedure) line(in + "ec% = 0");
        return;
    }
    if (way == 93 && s.in_procedure) {
        // A global made by a procedure.
        ++statements_;
        return line(in + "GLOBAL gp" + num(rng_.range(1, 3)) + "% : gp1% = " + number(s, 1));
    }
    if (way == 94 && !s.in_procedure) {
        // A text run by EXECUTE, its quotes written as tildes.
        ++statements_;
        return line(in + "EXECUTE \"s3$ = ~" + std::string(1, static_cast<char>('a' + rng_.below(26))) + "~ + " +
                    rng_.pick(texts_) + "\"");
    }
    if (way < 92 && s.in_procedure && s.loop_depth + s.while_depth < 2) {
        // A call of any procedure, while the depth it passes stays at 0 or
        // more. Never inside two loops: their counts multiply at each level
        // of the recursion.
        const bool looped = s.loop_depth + s.while_depth > 0;
        const Procedure& p = procedures_[static_cast<size_t>(rng_.below(static_cast<int>(procedures_.size())))];
        ++statements_;
        std::string call = p.function ? (p.text_result ? "s3$ = " : "n3% = ") + p.name + "(" + arguments(s, p, false) + ")"
                                      : "CALL " + p.name + "(" + arguments(s, p, true) + ")";
        return line(in + (looped ? "IF d% > 1 THEN " : "IF d% > 0 THEN ") + call);
    }
    line(in + simple(s));
}

void Generator::block(const Scope& s, int count) {
    for (int i = 0; i < count; ++i) {
        if (statements_ >= budget_ && i > 0) return;
        statement(s);
    }
}

void Generator::subroutine(int n) {
    Scope s;
    s.nesting = 1;
    line("gs" + num(n) + ":");
    const int count = rng_.range(1, 3);
    for (int i = 0; i < count; ++i) line("  " + (rng_.chance(15) ? erase(s, n + 1) : simple(s)));
    if (n < subroutines_ && rng_.chance(40)) line("  GOSUB gs" + num(rng_.range(n + 1, subroutines_)));
    line("RETURN");
}

void Generator::handler() {
    line("eh: ec% = ec% + 1 : ? \"!E\"; ERRNO; \" \"; ec%");
    line("IF ec% > 20 THEN GOTO fin");
    line("IF rm% = 1 THEN fx% = 0 : RESUME");
    for (int label : resume_labels_) line("IF rl% = " + num(label) + " THEN RESUME L" + num(label));
    line("RESUME NEXT");
}

void Generator::procedure(const Procedure& p) {
    std::string head = std::string(p.function ? "FUNCTION " : "SUB ") + p.name + "(d%";
    for (size_t i = 0; i < p.params.size(); ++i) {
        head += ", " + p.params[i];
        if (i + 1 == p.params.size() && p.array_param) head += "()";
    }
    line(head + ")");
    Scope s;
    s.in_procedure = true;
    s.procedure = &p;
    s.nesting = 1;
    // Its parameters are read and written like the globals inside it.
    const std::vector<std::string> nums = nums_, texts = texts_;
    for (size_t i = 0; i < p.params.size(); ++i) {
        if (i + 1 == p.params.size() && p.array_param) continue;
        if (p.params[i].back() == '$') texts_.push_back(p.params[i]);
        else nums_.push_back(p.params[i]);
    }
    readonly_ = {"d%"};
    nums_.push_back("lc%");
    texts_.push_back("lt$");
    line("  lc% = d% * 2 : lt$ = \"" + p.name + "\"");
    const int before = budget_;
    budget_ = statements_ + rng_.range(2, 8);
    block(s, rng_.range(1, 5));
    budget_ = before;
    if (p.array_param) line("  x%(d% MOD 3) = x%(d% MOD 3) + 1");
    if (p.function) line("  " + p.name + " = " + (p.text_result ? text(s, 1) : number(s, 1)));
    nums_ = nums;
    texts_ = texts;
    readonly_.clear();
    line(p.function ? "END FUNCTION" : "END SUB");
}

std::string Generator::program(const std::string& tail) {
    has_handler_ = rng_.chance(85);
    arrays_ = {{"ia%", false, 1, 10, 0},
               {"la&%", false, 1, rng_.range(3, 8), 0},
               {"fa!%", false, 2, 4, 3},
               {"sa$", true, 1, 6, 0}};
    subroutines_ = rng_.range(0, 3);
    const int procedures = rng_.range(0, 4);
    static const char* kinds[] = {"%", "&%", "!%", "$"};
    for (int i = 0; i < procedures; ++i) {
        Procedure p;
        p.function = rng_.chance(60);
        const std::string kind = kinds[rng_.below(4)];
        p.text_result = p.function && kind == "$";
        p.name = std::string(p.function ? "pf" : "ps") + num(i + 1) + (p.function ? kind : "");
        const int params = rng_.range(0, 3);
        for (int k = 0; k < params; ++k) p.params.push_back(std::string("p") + static_cast<char>('a' + k) + kinds[rng_.below(4)]);
        p.array_param = !p.function && rng_.chance(30);
        if (p.array_param) p.params.push_back("x%");
        procedures_.push_back(p);
    }

    line("' seed " + num(static_cast<long>(seed_ & 0x7FFFFFFF)));
    if (has_handler_) line("ON ERROR GOTO eh");
    line("ec% = 0 : rm% = 0 : fx% = 0 : rl% = 0");
    line("n1% = " + literal_number() + " : n2% = " + literal_number() + " : n3% = 0");
    line("t1%% = " + num(rng_.range(-300, 300)) + " : t2%% = 7 : g1&% = " + num(rng_.range(0, 100000)) + " : g2&% = 3");
    line("f1!% = " + literal_number() + " : f2#% = 0.5");
    line("s1$ = " + literal_text() + " : s2$ = " + literal_text() + " : s3$ = \"\"");
    for (const Array& a : arrays_)
        line("DIM " + a.name + "(" + num(a.size1) + (a.dims == 2 ? ", " + num(a.size2) : "") + ")");
    data_items_ = rng_.chance(50) ? rng_.range(1, 6) : 0;

    Scope main;
    budget_ = rng_.range(8, 45);
    while (statements_ < budget_) statement(main);
    if (rng_.chance(5)) line("REDIM ia%(12) : ia%(12) = 5");
    line("fin: MEMORY GLOBAL");
    line(tail);
    line("END");
    for (int n = 1; n <= subroutines_; ++n) subroutine(n);
    if (has_handler_) handler();
    if (data_items_) {
        std::string d = "DATA ";
        for (int i = 0; i < data_items_; ++i) {
            if (i) d += ", ";
            d += i % 2 ? literal_text() : num(rng_.range(0, 500));
        }
        line(d);
    }
    for (const Procedure& p : procedures_) procedure(p);

    std::string out;
    for (const std::string& l : lines_) out += l + "\n";
    return out;
}

}  // namespace

std::string generate_program(uint64_t seed, const std::string& tail) { return Generator(seed).program(tail); }

}  // namespace qxdiff

// Helpers of the interpreter's tests: crunching source text, evaluating
// expressions and running small programs.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/evaluator.h"
#include "interp/interp.h"
#include "qx/errortext.h"

namespace interptest {

// Sets up the evaluator and the open programs once.
void set_up();

// A source line crunched and bound as the run loop does it.
std::string crunch(const std::string& source);

// Evaluates an expression: its error (0 on success) and its value.
struct Evaluated {
    uint16_t error = 0;
    DMLVALUE value{};
    std::string text() const { return std::string(value.v.str.text, value.v.str.len); }
};
Evaluated evaluate(const std::string& expression);

// Runs a program of source lines under a trap like the main loop's: the code
// the run ended with (0x4000 for a normal end) and what it wrote to the screen.
struct Ran {
    uint16_t code = 0;
    std::string output;
    std::string text;  // the error's insert text
};
Ran run_program(const std::vector<std::string>& lines);

// Runs one command line (no program running): the caught code and the output.
Ran run_command(const std::string& line);

// An error caught under a trap: its number and insert text.
struct Caught {
    uint16_t code = 0;
    std::string text;
};

// Runs body under a trap like the main loop's and reports the error it raised.
template <typename F>
Caught caught(F&& body) {
    Caught c;
    c.code = qx::interp::catch_errors(TRAP_CALLBACK, body);
    if (c.code) {
        if (const char* t = QXGETERRORTEXT()) c.text = t;
        REPORTERROR(0, c.code);
    }
    return c;
}

}  // namespace interptest

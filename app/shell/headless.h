// Running without a display: scripted answers to boxes, typed lines from
// standard input for key waits, and the exit status.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace qx::shell {

// The answers a QX_ANSWERS text names (button names separated by commas or
// blanks: ok, cancel, yes, no, retry, ignore, abort), in order; a name that
// is none of them is 0 and takes the box's default.
std::vector<int> parse_box_answers(const std::string& text);

// Sets up a headless run: box answers from QX_ANSWERS, the text-area mirror
// to standard output and key waits fed from in. Nothing when a desktop
// window is shown.
void start_headless_run(std::FILE* in);
// True when key waits read lines from standard input.
bool headless_input();
// Types the next line of the input as keys (Return at its end); false at
// the end of the input.
bool type_next_input_line();

// The exit status of a run: 2 start-up failed, 1 an error reached the top
// level or nothing could run, else 0.
int exit_status();

}  // namespace qx::shell

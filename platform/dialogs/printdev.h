// The printer side of the print dialogs, kept apart from the window-system
// headers (only printdev.cpp includes the drawing layer).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qxplat::prn {

struct Settings {
    int orientation = 1;  // 1 portrait, 2 landscape
    int paper = 9;        // a paper number of the driver
    int copies = 1;
};
std::size_t devmode_size();
// The printer's settings, with those of a DEVMODE record given by the caller
// (null: the printer's own); false when the record is not the printer's.
bool read(const void* devmode, std::size_t len, Settings* out);
// A complete DEVMODE record of the settings into out (devmode_size bytes).
void write(const Settings& s, void* out);
// A printer context (or an information context) with a DEVMODE record.
uintptr_t create_dc(const void* devmode, bool info);
std::string device();
std::string driver();
std::string port();
// Paper numbers and names the printer offers.
int paper_count();
int paper_number(int i);
const char* paper_name(int i);

}  // namespace qxplat::prn

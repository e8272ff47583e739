// The country settings that shape the national tables (not exported).
#pragma once
#include <cstdint>

namespace qxutil {

struct CountrySettings {
    char country[4] = {};        // "iCountry" of WIN.INI [intl], at most 3 characters
    uint8_t oem_9b_in_ansi = 0;  // the OEM character 0x9B in ANSI: 0xF8 in the Nordic code page
    int32_t group2 = 1;          // "Group2" of [Quaxel] in QX30.INI: 0 ignores the code page
};

// Reads the settings from the profiles and the character set of the platform.
CountrySettings read_country_settings();

// Resets the four tables and adjusts them for the settings; returns 1.
int setup_national_tables();

}  // namespace qxutil

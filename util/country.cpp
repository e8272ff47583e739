// The country settings behind the national tables: WIN.INI [intl] "iCountry",
// the OEM code page, and "Group2" of [Quaxel] in QX30.INI.
#include "nattables.h"
#include "qxplat/charset.h"
#include "qxplat/profile.h"

namespace qxutil {

CountrySettings read_country_settings() {
    CountrySettings s;
    qxplat::GetProfileString("intl", "iCountry", "", s.country, sizeof s.country);
    s.oem_9b_in_ansi = qxplat::oem_to_ansi(0x9B);
    s.group2 = qxplat::GetPrivateProfileInt("Quaxel", "Group2", 1, "QX30.INI");
    return s;
}

}  // namespace qxutil

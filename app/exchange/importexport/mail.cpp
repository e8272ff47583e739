// The mail library binding: QXMAIL30 loaded once at start-up from the
// program's own folder, its entries taken by ordinal, and initialised. The
// mail objects reach the library only through this table, and only while
// mail is available.
#include <cstring>
#include <new>
#include <string>

#include "exchange/exchange.h"
#include "exchange/importexport/importexport.h"
#include "qx/msgnum.h"
#include "qxplat/module.h"
#include "qxplat/version.h"

namespace {

constexpr uint16_t kOrdinals[kMailEntries] = {2, 3, 4, 5, 6, 7, 8, 9, 11};

}  // namespace

extern "C" {

MAILBINDING* MAILLIBRARY = nullptr;
uint16_t MAILINITRESULT = 0;
uint16_t MAILAVAILABLE = 0;

uint16_t LOADMAILLIBRARY(void) {
    if (MAILLIBRARY) return 0;
    char path[260] = {};
    if (!qxplat::GetModuleFileName(0, path, sizeof path)) return 0;
    std::string file = path;
    const size_t cut = file.find_last_of("\\:");
    file = (cut == std::string::npos ? std::string() : file.substr(0, cut + 1)) + "QXMAIL30.DLL";
    if (!qxplat::module_file_exists(file.c_str())) return 0;
    const qxplat::HINSTANCE module = qxplat::LoadLibrary(file.c_str());
    if (module < 32) return qx::msg::kCantOpenLibrary;
    auto* binding = new (std::nothrow) MAILBINDING{};
    if (!binding) {
        qxplat::FreeLibrary(module);
        return qx::msg::kInsufficientMemory;
    }
    for (int i = 0; i < kMailEntries; ++i) binding->entries[i] = qxplat::GetProcOrdinal(module, kOrdinals[i]);
    MAILINITRESULT = 0;
    if (binding->entries[0]) MAILINITRESULT = reinterpret_cast<uint16_t (*)(uint16_t)>(binding->entries[0])(0);
    if (MAILINITRESULT) {
        binding->module = module;
        MAILLIBRARY = binding;
        MAILAVAILABLE = 1;
        return 0;
    }
    qxplat::FreeLibrary(module);
    delete binding;
    MAILLIBRARY = nullptr;
    MAILAVAILABLE = 0;
    return 0;
}

void UNLOADMAILLIBRARY(void) {
    if (!MAILLIBRARY) return;
    qxplat::FreeLibrary(MAILLIBRARY->module);
    delete MAILLIBRARY;
    MAILLIBRARY = nullptr;
    MAILAVAILABLE = 0;
}

}  // extern "C"

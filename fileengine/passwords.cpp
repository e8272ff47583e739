// The password fields of the data file's header. A field never holds a
// password: it holds a marker, a salt and a truncated slow hash, so the area
// can be checked against a password but no password can be read back.
#include <cstring>

#include "qxplat/sodiumapi.h"
#include "storage_internal.h"

namespace qx::fe {

// The hash library, bound on first use.
namespace sodium {
QX_HOSTLIB_POINTERS(QX_SODIUM_FUNCTIONS)
bool bind() { return QX_SODIUM_BIND(); }
}  // namespace sodium

namespace {

constexpr uint8_t kMarker = 0x01;
constexpr size_t kSalt = 3;
constexpr size_t kHash = 6;
constexpr size_t kField = 11;

unsigned long long g_ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
size_t g_mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// The library is bound and started once; a missing one fails as a failed
// start does.
bool ready() {
    static const bool ok = sodium::bind() && sodium::sodium_init() >= 0;
    return ok;
}

// Argon2id of the password with the field's salt widened to the library's
// salt size.
bool field_hash(const uint8_t* salt, uint16_t field, const char* password, uint8_t* out) {
    uint8_t ctx[16] = {'Q', 'X', 'P', 'A', 'S', 'S', uint8_t('0' + field)};
    std::memcpy(ctx + 8, salt, kSalt);
    uint8_t wide[crypto_pwhash_SALTBYTES];
    sodium::crypto_generichash(wide, sizeof wide, ctx, sizeof ctx, nullptr, 0);
    uint8_t full[crypto_pwhash_BYTES_MIN < 16 ? 16 : crypto_pwhash_BYTES_MIN];
    if (sodium::crypto_pwhash(full, sizeof full, password, std::strlen(password), wide, g_ops, g_mem,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        return false;
    std::memcpy(out, full, kHash);
    sodium::sodium_memzero(full, sizeof full);
    return true;
}

}  // namespace

void set_password_hash_limits(unsigned long long ops, size_t mem) {
    g_ops = ops < crypto_pwhash_OPSLIMIT_MIN ? crypto_pwhash_OPSLIMIT_MIN : ops;
    g_mem = mem < crypto_pwhash_MEMLIMIT_MIN ? crypto_pwhash_MEMLIMIT_MIN : mem;
}

}  // namespace qx::fe

using namespace qx::fe;

QX_EXPORT uint16_t FILEPASSISSET(const uint8_t* area, uint16_t field) {
    if (!area || field > 2) return 0;
    return area[field * kField] == kMarker ? 1 : 0;
}

QX_EXPORT uint16_t FILEPASSSET(uint8_t* area, uint16_t field, const char* password) {
    if (!area || field > 2) return 41;
    uint8_t* p = area + field * kField;
    if (!password || !*password) {
        std::memset(p, 0, kField);
        return 0;
    }
    if (!ready()) return 88;
    uint8_t salt[kSalt];
    sodium::randombytes_buf(salt, kSalt);
    uint8_t hash[kHash];
    if (!field_hash(salt, field, password, hash)) return 88;
    p[0] = kMarker;
    std::memcpy(p + 1, salt, kSalt);
    std::memcpy(p + 1 + kSalt, hash, kHash);
    p[kField - 1] = 0;
    return 0;
}

QX_EXPORT uint16_t FILEPASSMATCH(const uint8_t* area, uint16_t field, const char* password) {
    if (!area || field > 2) return 41;
    const uint8_t* p = area + field * kField;
    if (p[0] != kMarker) return 0;  // no password asked
    if (!password) password = "";
    if (!ready()) return 88;
    uint8_t hash[kHash];
    if (!field_hash(p + 1, field, password, hash)) return 88;
    return sodium::sodium_memcmp(hash, p + 1 + kSalt, kHash) == 0 ? 0 : 6;
}

// National character tables (code page 437 defaults).
#include "natchar.h"

#include <array>

namespace qx::uwin {
namespace {

struct Tables {
    std::array<uint8_t, 256> cls{};
    std::array<uint8_t, 256> swap{};
    std::array<uint8_t, 256> cap{};
};

Tables make_tables() {
    Tables t;
    for (int c = 0; c < 256; ++c) {
        uint8_t k;
        if (c < 0x09 || (c >= 0x0E && c <= 0x1F) || c == 0x7F) k = 0x20;
        else if (c <= 0x0D) k = 0x28;
        else if (c == 0x20) k = 0x08;
        else if (c == 0x2E) k = 0x50;
        else if (c >= '0' && c <= '9') k = 0xC4;
        else if (c >= 'A' && c <= 'F') k = 0x81;
        else if (c >= 'G' && c <= 'Z') k = 0x01;
        else if (c >= 'a' && c <= 'f') k = 0x82;
        else if (c >= 'g' && c <= 'z') k = 0x02;
        else if (c < 0x80) k = 0x10;
        else k = 0x10;
        t.cls[c] = k;
        t.swap[c] = static_cast<uint8_t>(c);
    }
    for (int c : {0x80, 0x8E, 0x8F, 0x90, 0x92, 0x99, 0x9A, 0xA5}) t.cls[c] = 0x01;
    for (int c = 0x81; c <= 0x8D; ++c) t.cls[c] = 0x02;
    for (int c : {0x91, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xE1}) t.cls[c] = 0x02;
    t.cls[0xFF] = 0x20;
    for (int c = 'A'; c <= 'Z'; ++c) {
        t.swap[c] = static_cast<uint8_t>(c + 32);
        t.swap[c + 32] = static_cast<uint8_t>(c);
    }
    const uint8_t pairs[][2] = {{0x80, 0x87}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
                                {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};
    for (auto& p : pairs) {
        t.swap[p[0]] = p[1];
        t.swap[p[1]] = p[0];
    }
    t.cap = t.swap;
    const uint8_t caps[][2] = {{0x83, 0x41}, {0x85, 0x41}, {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45},
                               {0x8B, 0x49}, {0x8C, 0x49}, {0x8D, 0x49}, {0x93, 0x4F}, {0x95, 0x4F},
                               {0x96, 0x55}, {0x97, 0x55}, {0x98, 0x59}, {0xA0, 0x41}, {0xA1, 0x49},
                               {0xA2, 0x4F}, {0xA3, 0x55}};
    for (auto& p : caps) t.cap[p[0]] = p[1];
    return t;
}

const Tables& tables() {
    static const Tables t = make_tables();
    return t;
}

}  // namespace

uint8_t nat_class(uint8_t c) { return tables().cls[c]; }
uint8_t nat_swap(uint8_t c) { return tables().swap[c]; }
uint8_t nat_capital(uint8_t c) { return tables().cap[c]; }

int nat_compare_i(const char* a, const char* b) {
    const auto* pa = reinterpret_cast<const uint8_t*>(a);
    const auto* pb = reinterpret_cast<const uint8_t*>(b);
    for (;; ++pa, ++pb) {
        uint8_t ca = *pa, cb = *pb;
        if (ca == 0 || (ca != cb && nat_swap(ca) != cb)) {
            if (nat_class(ca) & kClassUpper) ca = nat_swap(ca);
            if (nat_class(cb) & kClassUpper) cb = nat_swap(cb);
            return static_cast<int>(ca) - static_cast<int>(cb);
        }
    }
}

void nat_upper(char* s) {
    for (auto* p = reinterpret_cast<uint8_t*>(s); *p; ++p)
        if (nat_class(*p) & kClassLower) *p = nat_capital(*p);
}

}  // namespace qx::uwin

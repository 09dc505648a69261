/*
 * Parses 32-bit signed integers the way strtol does, and formats doubles with two decimals using
 * exact integer arithmetic on their binary value. Neither function depends on the width of long.
 */
#include "support/number_text.h"

#include <cmath>
#include <cstdio>

namespace {

// The same set as isspace in the C locale: tab, newline, vertical tab, form feed, carriage return
// and space.
bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Any byte that is not a letter or digit gives 99, so it fails d >= base for every base up to 36
// and ends the digits.
int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

} // namespace

bool parseLong32(const char* p, const char* end, int base, int32_t& value) {
    while (p < end && isCSpace(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // "0x" counts as a prefix only when a hex digit follows; otherwise the
    // "0" alone is the number.
    const bool hexPrefix = end - p >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digitValue(p[2]) < 16;
    if (base == 0) {
        if (hexPrefix) {
            base = 16;
            p += 2;
        } else if (p < end && *p == '0') {
            base = 8;
        } else {
            base = 10;
        }
    } else if (base == 16 && hexPrefix) {
        p += 2;
    }
    // A negative number may reach 2^31, because -2147483648 fits int32_t while +2147483648 does
    // not.
    const uint64_t limit = negative ? 2147483648ull : 2147483647ull;
    uint64_t magnitude = 0;
    bool any = false;
    bool overflow = false;
    for (; p < end; ++p) {
        const int d = digitValue(*p);
        if (d >= base) break;
        any = true;
        // After an overflow the loop still consumes digits but stops accumulating, so magnitude
        // never exceeds limit * base + d.
        if (!overflow) {
            magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
            if (magnitude > limit) overflow = true;
        }
    }
    if (!any || overflow) return false;
    // Negating through int64_t keeps 2147483648 representable until it is narrowed to the int32_t
    // minimum.
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
    return true;
}

bool parseLong32(const std::string& text, int base, int32_t& value) {
    return parseLong32(text.data(), text.data() + text.size(), base, value);
}

std::string formatFixed2(double value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return std::signbit(value) ? "-inf" : "inf";
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    if (magnitude >= 9.0e16) {
        // Far beyond any score; hundredths no longer fit 64 bits.
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.2f", value);
        return buf;
    }
    // magnitude = mantissa * 2^exponent exactly, mantissa below 2^53.
    int e = 0;
    const double fraction = std::frexp(magnitude, &e);
    // frexp gives a fraction in [0.5, 1), so scaling it by 2^53 yields an exact integer; for
    // example, 0.5 gives mantissa 2^52 and exponent -53. Zero gives mantissa 0, and so "0.00" or
    // "-0.00".
    const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    const int exponent = e - 53;
    const uint64_t scaled = mantissa * 100;  // below 2^60
    uint64_t hundredths = 0;
    if (exponent >= 0) {
        // This branch is taken only from 2^53 upward; below 9e16 the shift is at most 4, so
        // hundredths stays under 2^64.
        hundredths = scaled << exponent;
    } else if (-exponent < 64) {
        const int shift = -exponent;
        hundredths = scaled >> shift;
        const uint64_t rest = scaled & ((uint64_t(1) << shift) - 1);
        const uint64_t half = uint64_t(1) << (shift - 1);
        // Rounds half to even on the discarded bits. For example, 0.125 gives 12 with rest equal
        // to half; 12 is even, so the result stays "0.12".
        if (rest > half || (rest == half && (hundredths & 1) != 0)) ++hundredths;
    }
    std::string out = negative ? "-" : "";
    out += std::to_string(hundredths / 100);
    out += '.';
    out += static_cast<char>('0' + hundredths / 10 % 10);
    out += static_cast<char>('0' + hundredths % 10);
    return out;
}

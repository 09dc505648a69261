#pragma once
// Number conversions that give the same result on every platform the engine
// is built for, where the C library's own would depend on the width of long.
#include <cstddef>
#include <cstdint>
#include <string>

// Reads a signed number as strtol does with a 32-bit long: blank space
// (bytes 9 to 13 and 32) skipped, an optional sign, then digits of the base;
// base 0 lets the prefix decide (0x or 0X hexadecimal, a leading 0 octal,
// else decimal) and base 16 accepts a 0x prefix. Bytes after the digits are
// ignored. False when no digit can be read or the value does not fit.
bool parseLong32(const char* begin, const char* end, int base, int32_t& value);
bool parseLong32(const std::string& text, int base, int32_t& value);

// The value in fixed notation with exactly two decimals, rounded from its
// exact binary value to nearest with ties to even (printf's "%.2f").
std::string formatFixed2(double value);

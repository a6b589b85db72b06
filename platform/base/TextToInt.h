#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// Reads a signed 32-bit whole number: leading spaces (code 32 only), an optional sign, then
// decimal digits or a hexadecimal prefix ("$", "x", "X", "0x", "0X") and hexadecimal digits
// that run to the end. Decimal must fit in 32 bits signed; hexadecimal may use all 32 bits as
// a two's-complement pattern, which a "-" then negates. Anything else has no value.
std::optional<std::int32_t> TryTextToInt(const QString& text);

// As TryTextToInt, raising Exception "'text' is not a valid integer value" when malformed.
std::int32_t TextToInt(const QString& text);

// Four-character codes as text: "Rds " for 0x52647320.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The code's four characters when all are printable ASCII.
std::optional<std::string> FourCharCodeToText(uint32_t code);
// The code of exactly four printable ASCII characters.
std::optional<uint32_t> FourCharCodeFromText(std::string_view text);
// Text for messages: the characters in quotes, or hexadecimal when they are not printable.
std::string DescribeFourCharCode(uint32_t code);

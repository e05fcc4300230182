// Hexadecimal text and random keys: see pc_hex.h.
#include "pc/pc_hex.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <unistd.h>

namespace hex {

namespace {

constexpr char kDigits[] = "0123456789abcdef";

int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

std::string Encode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

bool Decode(std::string_view text, std::string& bytes) {
    if (text.size() % 2 != 0 || !IsLowerHex(text)) return false;
    bytes.clear();
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2)
        bytes += static_cast<char>(Digit(text[i]) * 16 + Digit(text[i + 1]));
    return true;
}

bool IsLowerHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return Digit(c) >= 0; });
}

std::string RandomKey(std::size_t count) {
    std::array<unsigned char, 256> buf{};
    count = std::min(count, buf.size());
    // getentropy reads the kernel's random source and does not fail for 256 bytes or fewer once
    // the source is ready; should it still fail, std::random_device reads the same source.
    if (::getentropy(buf.data(), count) != 0) {
        std::random_device device;
        for (std::size_t i = 0; i < count; ++i)
            buf[i] = static_cast<unsigned char>(device() & 0xFF);
    }
    return Encode(std::string_view(reinterpret_cast<const char*>(buf.data()), count));
}

} // namespace hex

// Bytes as hexadecimal text and back, and fresh random keys. The recordings, the hall's server
// (its store, verifier and leases) and the window's hall client all write bytes this one way:
// two lower-case digits a byte, the high one first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hex {

std::string Encode(std::string_view bytes);
// The bytes an even number of lower-case digits stand for; false (bytes unchanged) for any other
// text.
bool Decode(std::string_view text, std::string& bytes);
// Lower-case hexadecimal digits only (the empty text too).
bool IsLowerHex(std::string_view text);
// count bytes from the operating system's random source, encoded (2 * count digits): the
// install's key, the server's leases. At most 256 bytes.
std::string RandomKey(std::size_t count);

} // namespace hex

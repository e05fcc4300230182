// A strict reader of one JSON object's fields, for the few small documents the port reads from
// outside (a hall's challenge) in every front-end, the browser's included.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace port {

struct JsonField {
    enum Kind { String, Number, Other } kind = Other; // Other: true, false, null, object, array
    std::string text; // a string's characters (UTF-8), a number as written; empty for Other
};

// Nested objects and arrays deeper than this are refused.
constexpr int kMaxJsonDepth = 32;

// Reads text as one JSON object (RFC 8259, nothing after it but blanks) into its top-level
// fields by name. False with a one-line error on malformed JSON or a field given twice.
bool ReadJsonObject(std::string_view text, std::map<std::string, JsonField>& fields,
                    std::string& error);

} // namespace port

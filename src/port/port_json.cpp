// JSON as RFC 8259 writes it, read strictly: what does not parse is refused, never guessed at.
#include "port/port_json.h"

#include <cstdint>

namespace port {

namespace {

// Checks JSON by recursive descent over one text, with a single cursor that the methods move
// forward and never rewind. ReadJsonObject walks the outer object itself and calls Value for a
// field's value; Value hands strings and numbers to their own readers and calls itself for what
// lies inside arrays and objects, which is checked and then dropped. A failure returns false up
// through the callers and leaves the cursor where it stood, so a Reader is not used again after
// one.
struct Reader {
    std::string_view s;
    std::size_t i = 0;
    std::string error;

    // The first message is kept, since it was recorded closest to the trouble. The result is false
    // in either case, which lets callers return it directly or put it at the end of a condition.
    // For {"a" 1} the missing colon is reported at byte 5, the blank already skipped.
    bool Fail(const std::string& what) {
        if (error.empty()) error = what + " at byte " + std::to_string(i);
        return false;
    }
    void Blanks() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    }
    // Blanks are skipped even when the character is not found. Number, Digits and Hex4 do not go
    // through here, as a blank inside a token must end or break it.
    bool Eat(char c) {
        Blanks();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    bool Hex4(std::uint32_t& v) {
        // The cursor never passes the end of the text, so this unsigned subtraction cannot wrap.
        if (s.size() - i < 4) return Fail("a short \\u escape");
        v = 0;
        for (int n = 0; n < 4; ++n) {
            const int d = HexDigit(s[i++]);
            if (d < 0) return Fail("a bad \\u escape");
            v = v << 4 | static_cast<std::uint32_t>(d);
        }
        return true;
    }
    // Splits the code point into groups of six bits behind a lead byte that tells the length:
    // 0x20AC becomes E2 82 AC. String has already refused or joined surrogates, so none arrive
    // here.
    static void Utf8(std::uint32_t cp, std::string& out) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    bool String(std::string& out) {
        Blanks();
        if (i >= s.size() || s[i] != '"') return Fail("a string expected");
        ++i;
        for (;;) {
            if (i >= s.size()) return Fail("an unended string");
            const char c = s[i++];
            if (c == '"') return true;
            // Without the cast, bytes of 0x80 and up would be negative where char is signed, and
            // UTF-8 text would be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                return Fail("a control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i >= s.size()) return Fail("an unended string");
            const char e = s[i++];
            switch (e) {
            case '"':
            case '\\':
            case '/': out += e; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t cp = 0;
                if (!Hex4(cp)) return false;
                // A low half may come only after a high one, where the branch below consumes it.
                if (cp >= 0xDC00 && cp <= 0xDFFF) return Fail("a lone surrogate");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (s.substr(i, 2) != "\\u") return Fail("a lone surrogate");
                    i += 2;
                    if (!Hex4(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF) return Fail("a lone surrogate");
                    // Each half carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                    // 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                Utf8(cp, out);
                break;
            }
            default: return Fail("a bad escape");
            }
        }
    }
    // False when there is not one digit, which is how "-", "1." and "1e" get refused.
    bool Digits() {
        const std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > from;
    }
    bool Number(std::string& out) {
        const std::size_t from = i;
        if (i < s.size() && s[i] == '-') ++i;
        // A leading zero stands alone. For 01 the number ends after the 0, and the caller then
        // fails on the 1, which is neither a comma nor a closing bracket.
        if (i < s.size() && s[i] == '0')
            ++i;
        else if (!Digits())
            return Fail("a bad number");
        // The comma operator steps over the point before digits are demanded.
        if (i < s.size() && s[i] == '.' && (++i, !Digits())) return Fail("a bad number");
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
            if (!Digits()) return Fail("a bad number");
        }
        // The number stays text, so no range or precision is lost here; converting it is left to
        // the caller.
        out = std::string(s.substr(from, i - from));
        return true;
    }
    // A field of the outer object is read at depth 1, and each enclosing array or object adds one.
    // The limit bounds the recursion, and so the stack that nested input can use.
    bool Value(JsonField& field, int depth) {
        if (depth > kMaxJsonDepth) return Fail("nesting too deep");
        Blanks();
        if (i >= s.size()) return Fail("a value expected");
        const char c = s[i];
        // Starts from kind Other with empty text, which is what the literals, arrays and objects
        // below leave in place.
        field = JsonField{};
        if (c == '"') {
            field.kind = JsonField::String;
            return String(field.text);
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            field.kind = JsonField::Number;
            return Number(field.text);
        }
        // Only the beginning is compared. In truex the x is left over, and the caller refuses it
        // when it looks for a comma or a closing bracket.
        for (std::string_view word : {"true", "false", "null"})
            if (s.substr(i, word.size()) == word) {
                i += word.size();
                return true;
            }
        if (c == '[') {
            ++i;
            // The empty array is settled before the loop, because the loop demands a value after
            // the bracket and after each comma. That is also why [1,] is refused.
            if (Eat(']')) return true;
            do {
                JsonField inner;
                if (!Value(inner, depth + 1)) return false;
            } while (Eat(','));
            return Eat(']') || Fail("an unended array");
        }
        if (c == '{') {
            ++i;
            if (Eat('}')) return true;
            do {
                std::string name;
                JsonField inner;
                // Fail returns false, so its negation is true: the clause records the message and
                // makes the whole condition hold.
                if (!String(name) || (!Eat(':') && !Fail("':' expected")) ||
                    !Value(inner, depth + 1))
                    return false;
            } while (Eat(','));
            return Eat('}') || Fail("an unended object");
        }
        return Fail("a value expected");
    }
};

} // namespace

// The fields are stored as they are read, so after a failure the map may hold those that came
// before it; use it only when the result is true. The error is left untouched on success.
bool ReadJsonObject(std::string_view text, std::map<std::string, JsonField>& fields,
                    std::string& error) {
    Reader r;
    r.s = text;
    fields.clear();
    if (!r.Eat('{')) {
        error = "not a JSON object";
        return false;
    }
    if (!r.Eat('}')) {
        do {
            std::string name;
            JsonField field;
            if (!r.String(name) || (!r.Eat(':') && !r.Fail("':' expected")) || !r.Value(field, 1)) {
                error = "bad JSON: " + r.error;
                return false;
            }
            // emplace does not replace an existing entry, and its second result tells that the
            // name was already there.
            if (!fields.emplace(name, std::move(field)).second) {
                error = "bad JSON: a field is given twice";
                return false;
            }
        } while (r.Eat(','));
        if (!r.Eat('}')) {
            r.Fail("an unended object");
            error = "bad JSON: " + r.error;
            return false;
        }
    }
    // Blanks may follow the closing brace; anything else, a second object included, is an error.
    r.Blanks();
    if (r.i != text.size()) {
        error = "bad JSON: more after the object at byte " + std::to_string(r.i);
        return false;
    }
    return true;
}

} // namespace port

// The hall's challenge, read defensively, and the challenge session made from it.
#include "port/port_challenge.h"

#include "pc/pc.h"
#include "port/port_json.h"
#include "port/port_sha256.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace port {

namespace {

// As the game's zone table holds them: 100 zones at most, 10 rows of 15 16-bit cells each.
constexpr std::size_t kMaxZones = 100;
constexpr std::size_t kZoneBytes = 300;
// The FIRST ZONE field takes 1 to 10.
constexpr int kMaxFirstZone = 10;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Takes decimal digits alone, so "-1", "1.5" and "1e3" fail at their first other character. The
// limit is checked after each digit: with the limits used here, at most 0xFFFFFFFF, the next
// multiplication by ten cannot overflow 64 bits. A leading zero is refused unless the text is just
// "0". On failure value may hold a partial result.
bool WholeNumber(const std::string& text, std::uint64_t limit, std::uint64_t& value) {
    if (text.empty() || text.size() > 20) return false;
    value = 0;
    for (char c : text) {
        if (!IsDigit(c)) return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > limit) return false;
    }
    return text.size() == 1 || text[0] != '0';
}

// Checks the shape and the ranges only, not the length of the month: "2024-02-31" passes. The
// length test comes first because the fixed indexes below rely on it.
bool PlausibleDate(const std::string& d) {
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (!IsDigit(d[i])) return false;
    const int month = (d[5] - '0') * 10 + (d[6] - '0');
    const int day = (d[8] - '0') * 10 + (d[9] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Capitals are refused because PrepareChallenge compares the hash as text, where "AB" and "ab"
// would differ.
bool LowerHex64(const std::string& h) {
    if (h.size() != 64) return false;
    for (char c : h)
        if (!IsDigit(c) && !(c >= 'a' && c <= 'f')) return false;
    return true;
}

// A field's string, or false with the error naming it.
bool StringField(const std::map<std::string, JsonField>& fields, const char* name, bool required,
                 std::string& out, std::string& error) {
    const auto it = fields.find(name);
    if (it == fields.end()) {
        // A missing optional field counts as success and leaves out and error as they were, so
        // closes stays empty when the hall gives none.
        if (required) error = std::string("the challenge has no ") + name;
        return !required;
    }
    if (it->second.kind != JsonField::String) {
        error = std::string("the challenge's ") + name + " is not a string";
        return false;
    }
    out = it->second.text;
    return true;
}

bool NumberField(const std::map<std::string, JsonField>& fields, const char* name,
                 std::uint64_t limit, std::uint64_t& out, std::string& error) {
    const auto it = fields.find(name);
    if (it == fields.end()) {
        error = std::string("the challenge has no ") + name;
        return false;
    }
    // The field's number is still text here, so WholeNumber judges its exact spelling and no
    // digits are lost through a floating-point value.
    if (it->second.kind != JsonField::Number || !WholeNumber(it->second.text, limit, out)) {
        error = std::string("the challenge's ") + name + " is not a whole number from 0 to " +
                std::to_string(limit);
        return false;
    }
    return true;
}

} // namespace

// Everything is read into a local Challenge and moved to the caller's only after the last check,
// so a failure leaves the caller's challenge as it was.
bool ParseChallenge(std::string_view json, Challenge& challenge, std::string& error) {
    if (json.size() > kMaxChallengeBytes) {
        error = "the challenge is too large (" + std::to_string(json.size()) + " bytes)";
        return false;
    }
    std::map<std::string, JsonField> fields;
    if (!ReadJsonObject(json, fields, error)) {
        // error already holds the JSON reader's own message, which is kept as the tail of this
        // one.
        error = "the challenge is not readable: " + error;
        return false;
    }
    Challenge c;
    std::string set;
    std::uint64_t zone = 0, seed = 0;
    // The chain stops at the first field that fails, so error names that field and no later one
    // overwrites it.
    if (!StringField(fields, "date", true, c.date, error) ||
        !StringField(fields, "piece_set", true, set, error) ||
        !NumberField(fields, "start_zone", 0xFFFF, zone, error) ||
        !StringField(fields, "zone_set", true, c.zoneSetHash, error) ||
        !NumberField(fields, "seed", 0xFFFFFFFFu, seed, error) ||
        !StringField(fields, "closes", false, c.closes, error))
        return false;
    if (!PlausibleDate(c.date)) {
        error = "the challenge's date is not YYYY-MM-DD";
        return false;
    }
    static constexpr std::array<const char*, 3> kSets{"standard", "extended", "professional"};
    // 0 stands for no match until the loop finds the name; its index plus one is the menu number,
    // so "extended" at index 1 gives 2.
    c.pieceSet = 0;
    for (std::size_t i = 0; i < kSets.size(); ++i)
        if (set == kSets[i]) c.pieceSet = static_cast<int>(i) + 1;
    if (c.pieceSet == 0) {
        error = "the challenge's piece_set is not standard, extended or professional";
        return false;
    }
    // NumberField let through 0 to 65535; this narrows it to what the FIRST ZONE field takes, so 0
    // and 11 are both refused.
    if (zone < 1 || zone > kMaxFirstZone) {
        error = "the challenge's start_zone is not from 1 to " + std::to_string(kMaxFirstZone);
        return false;
    }
    if (!LowerHex64(c.zoneSetHash)) {
        error = "the challenge's zone_set is not 64 lower-case hex digits";
        return false;
    }
    if (c.closes.size() > 64) {
        error = "the challenge's closes is too long";
        return false;
    }
    c.startZone = static_cast<int>(zone);
    c.seed = static_cast<std::uint32_t>(seed);
    challenge = std::move(c);
    return true;
}

bool ReadChallengeFile(const std::string& path, Challenge& challenge, std::string& error) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    // One byte more than the limit, so that a file that is too long fills the buffer and
    // ParseChallenge refuses it for its size, rather than parsing a cut-off text.
    std::string bytes(kMaxChallengeBytes + 1, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    // A short read may be the file's end or a failure; only ferror tells them apart.
    if (std::ferror(file.get()) != 0) {
        error = "cannot read " + path;
        return false;
    }
    return ParseChallenge(bytes, challenge, error);
}

std::string ZoneSetHash(std::string_view cells) {
    const std::size_t count = cells.size() / kZoneBytes;
    // The count is worked out from the cells, low byte first: 600 bytes are 2 zones, giving the
    // bytes 02 00 ahead of the cells.
    std::string bytes{static_cast<char>(count & 0xFF), static_cast<char>(count >> 8 & 0xFF)};
    bytes += cells;
    return Sha256Hex(bytes);
}

bool PrepareChallenge(const Challenge& challenge, machine::ChallengeSetup& setup,
                      std::string& error) {
    // The zone table as the game loads it (zone_table.cpp): the count clamped to the table, then
    // each cell a little-endian word, -1 past the file's end.
    const std::unique_ptr<std::FILE, DosFileCloser> file(DosOpen("BOARDS.DAT", "rb"));
    if (!file) {
        error = "cannot read the zone set BOARDS.DAT";
        return false;
    }
    // Room for the count word and 100 full zones, 30002 bytes; whatever the file holds beyond that
    // is not read.
    std::string bytes(2 + kMaxZones * kZoneBytes, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    int count = 0;
    if (bytes.size() >= 2)
        count = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[0]) |
                                          static_cast<std::uint8_t>(bytes[1]) << 8);
    // The count word is signed, so FF FF reads as -1 and becomes 0, while 200 becomes 100. A file
    // shorter than two bytes also counts as 0.
    count = std::clamp(count, 0, static_cast<int>(kMaxZones));
    // Filling with FF bytes makes each cell -1 beforehand, and the loop replaces only cells whose
    // two bytes are both in the file. With 5 bytes after the count, two cells are read and the
    // third stays -1.
    std::string cells(static_cast<std::size_t>(count) * kZoneBytes, '\xFF');
    for (std::size_t i = 0; i + 1 < cells.size(); i += 2)
        if (2 + i + 1 < bytes.size()) {
            cells[i] = bytes[2 + i];
            cells[i + 1] = bytes[2 + i + 1];
        }
    // The hash covers the count as well as the cells, so a match also settles how many zones the
    // challenge's set has, which the next check relies on.
    if (ZoneSetHash(cells) != challenge.zoneSetHash) {
        error = "this challenge is played on a zone set this copy of the game does not have";
        return false;
    }
    if (challenge.startZone > count) {
        error = "the challenge's start_zone " + std::to_string(challenge.startZone) +
                " is past its zone set's " + std::to_string(count) + " zones";
        return false;
    }
    // setup is first touched here, after the last check that can fail, and starts from defaults so
    // nothing of an earlier session remains.
    setup = machine::ChallengeSetup{};
    setup.pieceSet = static_cast<std::int16_t>(challenge.pieceSet);
    setup.firstZone = static_cast<std::int16_t>(challenge.startZone);
    setup.seed = challenge.seed;
    setup.zones.resize(cells.size());
    std::memcpy(setup.zones.data(), cells.data(), cells.size());
    return true;
}

} // namespace port

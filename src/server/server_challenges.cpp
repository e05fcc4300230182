// Making the daily challenges: days as dates, the HMAC that turns the hall's secret and a date
// into a challenge, and the secret itself, made once from the system's randomness.
#include "server/server_challenges.h"
#include "server/server_sha256.h"
#include "server/server_verify.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace server {
namespace {

// SHA-256 works on blocks of 64 bytes, and HMAC brings its key to exactly that length before
// mixing it in.
constexpr std::size_t kHmacBlock = 64;
constexpr std::size_t kSecretBytes = 32;
constexpr const char* kSecretName = "challenge";

// Takes pairs of lower-case hex digits, as Hex() writes them, and checks none of them; an odd last
// digit is dropped. "4f" gives 4 * 16 + 15 = 79, one byte.
std::string Unhex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
        out += static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1]));
    }
    return out;
}

std::string Hex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char ch : bytes) {
        // Through unsigned char first: where char is signed, a byte of 0x80 or more would shift to
        // a negative index into kHex.
        const auto c = static_cast<unsigned char>(ch);
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

// A fresh secret from the system's randomness, as hex.
std::string FreshSecret() {
    std::array<char, kSecretBytes> bytes{};
    std::size_t have = 0;
    // getrandom may give fewer bytes than asked or be interrupted by a signal, so it is asked
    // again for the rest. On any other failure this throws, since going on would leave the
    // remaining bytes of the secret zero.
    while (have < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + have, bytes.size() - have, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("no randomness from the system for the secret");
        have += static_cast<std::size_t>(n);
    }
    return Hex(std::string_view(bytes.data(), bytes.size()));
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // The year is counted from March, so that the leap day comes last and shifts no month after
    // it; January and February belong to the year before.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so a negative year is moved down first to round toward the
    // earlier era: January of year 0 has y = -1 here, and (-1 - 399) / 400 = -1.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Days since 1 March. (153 * n + 2) / 5 gives the days before the n-th month from March: 0 for
    // March, 31 for April, 275 for December.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 2026-12-01: era 5, yoe 26, doy 275, doe 9771, so 730485 + 9771 - 719468 = 20788.
    return era * 146097 + doe - 719468;
}

} // namespace

std::string DayText(std::int64_t day) {
    // The inverse of DaysFromCivil, with the same year from March; ParseDay relies on the two
    // agreeing. Day 20788 gives z = 740256, era 5 and doe 9771.
    const std::int64_t z = day + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // The leap days are taken out before dividing by 365, or the last days of a long era would
    // fall into the next year. For doe 9771: (9771 - 6) / 365 = 26.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%04lld-%02lld-%02lld", static_cast<long long>(y),
                  static_cast<long long>(m), static_cast<long long>(d));
    return text.data();
}

bool ParseDay(const std::string& text, std::int64_t& day) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    std::array<std::int64_t, 3> parts{};
    // Where each number starts and how many digits it has: year, month, day.
    const std::array<std::pair<std::size_t, std::size_t>, 3> at{{{0, 4}, {5, 2}, {8, 2}}};
    for (std::size_t p = 0; p < at.size(); ++p)
        for (std::size_t i = at[p].first; i < at[p].first + at[p].second; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            parts[p] = parts[p] * 10 + (text[i] - '0');
        }
    if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31) return false;
    // The day is written before the last check, so a caller must not use it when the answer is
    // false.
    day = DaysFromCivil(parts[0], parts[1], parts[2]);
    // 2026-02-30 comes back as another date: no such day.
    return DayText(day) == text;
}

std::int64_t DayOf(std::int64_t time) {
    // Rounds down for times before 1970 too: -1 gives (-1 - 86399) / 86400 = -1, the day before,
    // where plain division would give 0.
    return (time >= 0 ? time : time - (kSecondsPerDay - 1)) / kSecondsPerDay;
}

std::string HmacSha256Hex(std::string_view key, std::string_view message) {
    std::string k(key);
    // A key longer than the block is replaced by its 32-byte digest, a shorter one filled up with
    // zero bytes. The digest must be raw bytes, not its hex text, or the result would not be HMAC.
    if (k.size() > kHmacBlock) k = Unhex(Sha256Hex(k));
    k.resize(kHmacBlock, '\0');
    std::string inner = k, outer = k;
    for (char& c : inner) c = static_cast<char>(c ^ 0x36);
    for (char& c : outer) c = static_cast<char>(c ^ 0x5c);
    inner.append(message);
    // The inner digest is turned back into bytes for the same reason before the outer hash runs
    // over it.
    return Sha256Hex(outer + Unhex(Sha256Hex(inner)));
}

ChallengeZones ShippedChallengeZones(const std::string& dataDir) {
    std::error_code ec;
    // A folder that cannot be opened sets ec and gives no entries, so the result is empty rather
    // than an exception.
    for (const auto& entry : std::filesystem::directory_iterator(dataDir, ec)) {
        std::string name = entry.path().filename().string();
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The name matches in any letter case. The first match decides: if ZoneFileSet refuses it,
        // the result is empty and no other entry is tried.
        if (name != "BOARDS.DAT") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        ChallengeZones out;
        if (!ZoneFileSet(bytes, out.hash, out.zones)) return {};
        return out;
    }
    return {};
}

Challenge MakeChallenge(const std::string& secret, std::int64_t day, const ChallengeZones& zones) {
    const std::string mac =
        Unhex(HmacSha256Hex(Unhex(secret), "brikfall-challenge " + DayText(day)));
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(mac[i]); };
    Challenge c;
    c.day = DayText(day);
    // Put together by shifts, highest byte first, so the seed does not depend on the machine's
    // byte order.
    c.seed = static_cast<std::uint32_t>(byte(0)) << 24 | static_cast<std::uint32_t>(byte(1)) << 16 |
             static_cast<std::uint32_t>(byte(2)) << 8 | static_cast<std::uint32_t>(byte(3));
    c.pieceSet = 1 + byte(4) % 3;
    // Most days start low, where a game lasts long enough to tell players apart.
    const int offered = std::clamp(zones.zones, 1, kMenuZones);
    // 192 of a byte's 256 values are three in four. With offered = 10, byte(5) = 100 gives range
    // 5, and byte(6) = 13 then gives zone 1 + 13 % 5 = 4.
    const int range = byte(5) < 192 ? std::min(offered, 5) : offered;
    c.startZone = 1 + byte(6) % range;
    c.zoneSet = zones.hash;
    // The closing second is the next day's opening one, so the two days meet without a gap.
    c.opens = day * kSecondsPerDay;
    c.closes = c.opens + kSecondsPerDay;
    return c;
}

std::optional<Challenge> Challenges::ForDay(std::int64_t day, std::int64_t now) {
    if (day < kFirstChallengeDay || day > DayOf(now)) return std::nullopt;
    const std::string text = DayText(day);
    if (auto stored = store_.FindChallenge(text)) return stored;
    // The fresh secret is an argument, so random bytes are drawn for each day not yet stored,
    // before the store is asked.
    const std::string secret = store_.Secret(kSecretName, FreshSecret());
    // What the store returns is passed on, not the challenge just made, so that processes making
    // the same day at once can give one answer.
    return store_.KeepChallenge(MakeChallenge(secret, day, zones_));
}

} // namespace server

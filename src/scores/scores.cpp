// The ten best scores: the table and the score file.
#include "scores/scores.h"
#include "scores/score_table.h"

#include "gfx/fatal.h"
#include "pc/pc.h"

#include <cstdio>
#include <memory>
#include <span>
#include <vector>

std::array<HighScore, 10> HighScoreTable{};

namespace {

constexpr const char* kScoreFile = "BRIKFALL.SCO";

// Reads a 16-bit little-endian word; false at the end of the file.
bool ReadWord(std::FILE* file, std::uint16_t& value) {
    std::uint8_t bytes[2] = {};
    if (std::fread(bytes, 1, 2, file) != 2) return false;
    value = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    return true;
}

// Reads a text of length bytes into slot: what fits is kept (NUL-terminated), the rest is
// skipped so that the next field is read from its place. False at the end of the file.
bool ReadText(std::FILE* file, std::uint16_t length, std::span<char> slot) {
    std::fill(slot.begin(), slot.end(), '\0');
    const std::size_t keep = std::min<std::size_t>(length, slot.size() - 1);
    const std::size_t got = std::fread(slot.data(), 1, keep, file);
    if (got != keep) {
        slot[got] = '\0';
        return false;
    }
    for (std::size_t skip = length - keep; skip > 0; --skip)
        if (std::fgetc(file) == EOF) return false;
    return true;
}

bool ReadEntry(std::FILE* file, HighScore& entry) {
    std::uint16_t length = 0, zone = 0, set = 0;
    if (!ReadWord(file, length) || !ReadText(file, length, entry.score)) return false;
    if (!ReadWord(file, length) || !ReadText(file, length, entry.name)) return false;
    if (!ReadWord(file, zone)) return false;
    entry.zone = static_cast<std::int16_t>(zone);
    if (!ReadWord(file, set)) return false;
    entry.set = static_cast<std::int16_t>(set);
    return true;
}

void PutWord(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutText(std::vector<std::uint8_t>& out, std::span<const char> slot) {
    std::size_t length = 0;
    while (length < slot.size() && slot[length] != '\0') ++length;
    PutWord(out, static_cast<std::uint16_t>(length));
    out.insert(out.end(), slot.begin(), slot.begin() + static_cast<std::ptrdiff_t>(length));
}

} // namespace

namespace {

// The table as the file holds it now; false, the table untouched, when there is no file.
bool ReadScoreFile() {
    std::unique_ptr<std::FILE, DosFileCloser> file(DosOpen(kScoreFile, "rb"));
    if (!file) return false;
    // A file that ends early leaves the entries it does not reach empty.
    HighScoreTable.fill(HighScore{});
    for (auto& entry : HighScoreTable)
        if (!ReadEntry(file.get(), entry)) break;
    return true;
}

} // namespace

void ReadScores() {
    if (!ReadScoreFile()) FileError(kScoreFile, "Reading");
}

void SaveRecord(std::uint32_t score, const char* name, std::int16_t zone, std::int16_t set) {
    // Another copy of the game may have saved a record since this one read the table: under the
    // lock, the new entry goes into the table as the file holds it now, so neither is lost.
    DosFileLock lock(kScoreFile);
    ReadScoreFile();
    const int place = RecordPlace(score);
    if (place < 0) return;
    InsertRecord(place, score, name, zone, set);
    WriteScores();
}

void WriteScores() {
    std::vector<std::uint8_t> bytes;
    for (const auto& entry : HighScoreTable) {
        PutText(bytes, entry.score);
        PutText(bytes, entry.name);
        PutWord(bytes, static_cast<std::uint16_t>(entry.zone));
        PutWord(bytes, static_cast<std::uint16_t>(entry.set));
    }
    // Replaced as a whole, so that a failed write leaves the old table intact.
    // "Writting" is the game's own spelling here (the key file's report says "Writing"): intended.
    if (!DosReplaceFile(kScoreFile, bytes)) FileError(kScoreFile, "Writting");
}

std::uint32_t ScoreValue(const HighScore& entry) {
    std::uint64_t value = 0;
    for (char c : entry.score) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
    }
    return static_cast<std::uint32_t>(value);
}

int RecordPlace(std::uint32_t score) {
    for (std::size_t n = 0; n < HighScoreTable.size(); ++n)
        if (ScoreValue(HighScoreTable[n]) < score) return static_cast<int>(n);
    return -1;
}

void InsertRecord(int place, std::uint32_t score, const char* name, std::int16_t zone,
                  std::int16_t set) {
    if (place < 0 || place >= static_cast<int>(HighScoreTable.size())) return;
    for (int i = static_cast<int>(HighScoreTable.size()) - 1; i > place; --i)
        HighScoreTable[static_cast<std::size_t>(i)] =
            HighScoreTable[static_cast<std::size_t>(i - 1)];
    HighScore entry;
    std::snprintf(entry.score.data(), entry.score.size(), "%lu", static_cast<unsigned long>(score));
    std::snprintf(entry.name.data(), entry.name.size(), "%s", name);
    entry.zone = zone;
    entry.set = set;
    HighScoreTable[static_cast<std::size_t>(place)] = entry;
}

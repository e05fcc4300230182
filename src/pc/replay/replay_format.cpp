// The recording's checksums, the names and texts its lines share, and the check that a session's
// data files are those it was recorded with. Reading a recording back is replay_reader.cpp.
#include "pc/replay/replay_format.h"
#include "pc/pc.h"
#include "pc/pc_file_replace.h"
#include "pc/pc_folders.h"
#include "pc/replay/replay.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

namespace replay {

namespace format {

namespace {

// Turns screens, files and directory listings into 64-bit checksums and prints them as hex text,
// so that recording and playback can compare states without storing them. Small data goes bytewise
// through Fnv, while the screen's large blocks go through BlockHash, which hands its last few
// bytes to Fnv. The results depend on the order of the bytes fed in, and existing recordings hold
// them, so a change to the mixing makes those recordings fail to match. CheckData uses the same
// functions to compare the current game directory with a session's data records.
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;

// A fast hash of a large block: eight bytes at a time.
std::uint64_t BlockHash(std::uint64_t h, const std::uint8_t* p, std::size_t n) {
    // A block of 20 bytes is mixed as two words, and the last 4 bytes go through Fnv.
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x9E3779B97F4A7C15ULL;
        // Multiplication carries a change only towards higher bits. This shift brings high bits
        // back down, so that a change in a word's upper bytes can reach the low half that Hash8
        // keeps.
        h ^= h >> 29;
    }
    return Fnv(h, p + i, n - i);
}

} // namespace

std::uint64_t Fnv(std::uint64_t h, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kFnvPrime;
    return h;
}

std::uint64_t BytesHash(const std::string& bytes) {
    return Fnv(kFnvBasis, bytes.data(), bytes.size());
}

std::uint64_t ScreenHash() {
    const machine::State& s = machine::M();
    std::uint64_t h = kFnvBasis;
    const std::uint8_t mode = s.graphics ? 1 : 0;
    // The mode goes in first, so a text page and a graphics screen start from different values.
    h = Fnv(h, &mode, 1);
    if (s.graphics) {
        h = BlockHash(h, s.vga.data(), s.vga.size());
        h = BlockHash(h, s.dac.data(), s.dac.size());
    } else {
        h = BlockHash(h, reinterpret_cast<const std::uint8_t*>(s.text.data()),
                      s.text.size() * sizeof(s.text[0]));
    }
    return h;
}

std::uint64_t ListHash(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::uint64_t h = kFnvBasis;
    // The extra byte is the terminating zero, which separates the names: without it {"AB", "C"}
    // and {"A", "BC"} would give the same checksum.
    for (const std::string& n : names) h = Fnv(h, n.c_str(), n.size() + 1);
    return h;
}

std::string Hash16(std::uint64_t h) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

std::string Hash8(std::uint64_t h) {
    // Hash16 pads to sixteen digits, so this is exactly the low 32 bits, the half PlayStepEnd
    // masks out for its comparison.
    return Hash16(h).substr(8);
}

std::optional<std::string> ReadGameFile(const std::string& name, std::size_t limit) {
    std::unique_ptr<std::FILE, DosFileCloser> f(DosOpen(name.c_str(), "rb"));
    if (!f) return std::nullopt;
    std::string bytes;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f.get())) > 0;) {
        bytes.append(buf, n);
        // A file of exactly limit bytes is still accepted. An empty file gives an empty string,
        // which callers must keep apart from none.
        if (bytes.size() > limit) return std::nullopt;
    }
    return bytes;
}

std::string FileHash(const std::string& name) {
    const std::optional<std::string> bytes = ReadGameFile(name, kMaxGameFile);
    return bytes ? Hash16(BytesHash(*bytes)) : "-";
}

std::string Upper(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::string Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // The backslash is escaped too, so a literal "\x0a" in the text cannot be mistaken for an
        // escaped newline.
        if (c < 0x20 || c >= 0x7F || c == '\\') {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out;
}

std::string Echo(std::string_view text) {
    // The cut comes before the escaping, so no \xNN is split; 40 unprintable bytes still show as
    // 160 characters and the dots.
    if (text.size() <= kMaxEcho) return Escaped(text);
    return Escaped(text.substr(0, kMaxEcho)) + "...";
}

bool GameFileName(const std::string& name) {
    return pcfile::Valid83Name(name);
}

bool IsPlayerFile(const std::string& upperName) {
    // The comparison is exact, so a lower-case name is not recognised: callers pass it through
    // Upper first.
    return std::any_of(std::begin(kPlayerFiles), std::end(kPlayerFiles),
                       [&](const char* p) { return upperName == p; });
}

const char* MouseName(machine::MouseSetup m) {
    switch (m) {
    case machine::MouseSetup::Present: return "present";
    case machine::MouseSetup::NullVector: return "null";
    case machine::MouseSetup::IretVector: return "iret";
    case machine::MouseSetup::ResetFails: return "reset-fails";
    }
    return "present";
}

} // namespace format

using namespace format;

bool CheckData(const Session& session, std::string& error) {
    // Without the data every file would differ: say what is really wrong.
    if (pcfile::DataMissing()) {
        error = "the game's data files were not found";
        return false;
    }
    for (const DataRecord& d : session.data) {
        // A file missing both then and now matches, as FileHash gives "-" each time.
        const std::string here =
            d.listing ? Hash16(ListHash(DosFindFiles(d.name.c_str()))) : FileHash(d.name);
        if (here != d.hash) {
            error = "line " + std::to_string(d.line) + ": recorded with other game data (" +
                    (d.listing ? "the files matching " + Echo(d.name) + " differ)"
                               : d.name + " differs)");
            return false;
        }
    }
    return true;
}

} // namespace replay

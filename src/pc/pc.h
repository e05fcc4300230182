// The PC services the game uses: VGA video and DAC, the 80 x 25 text screen, the BIOS keyboard,
// the PC speaker, the clocks and DOS files. Everything the game knows of the machine goes
// through here (and mouse.h); a port replaces what stands behind these functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pcfile {
class FileLock;
}

// ---- Video -----------------------------------------------------------------------------------

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kScreenBytes = kScreenWidth * kScreenHeight;

// Mode 13h: 320 x 200 x 256. The first set clears video memory; keepMemory (mode 93h) keeps it.
void VideoSetGraphicsMode(bool keepMemory);
// Video BIOS grey-scale summing (on at power-up; the game turns it off).
void VideoSetGreySumming(bool on);
// Mode 3: the 80 x 25 colour text screen, cleared, cursor at the top-left.
void VideoSetTextMode();
// The 64,000 bytes of VGA memory, pixel (x, y) at y * 320 + x. Always valid.
std::span<std::uint8_t, kScreenBytes> VgaMemory();
// DAC registers first..first+count-1 from count triples of red, green, blue (low 6 bits count).
void DacSetBlock(int first, int count, std::span<const std::uint8_t> rgb);

// ---- Text screen (80 x 25) --------------------------------------------------------------------

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;

void TextSetCursor(int row, int column); // from 0; ignored when off the screen
void TextGetCursor(int& row, int& column);
// One cell at the cursor with its attribute; the cursor does not move.
void TextWriteCell(std::uint8_t character, std::uint8_t attribute);
// The console writer for control characters 7 (bell), 8, 10 (scrolls on the last row) and 13.
void TextConsoleControl(std::uint8_t character);
// A cell of the text screen: character in the low byte, attribute in the high byte.
std::uint16_t TextCell(int row, int column);

// ---- Keyboard (BIOS) --------------------------------------------------------------------------

// Key word waiting in the BIOS buffer (scan code high, character low), or 0 when none; the key
// stays in the buffer. One call is one pass of the game's polling loops and is paced.
std::uint16_t KbdPeek();
// Waits for a key and removes it from the buffer.
std::uint16_t KbdRead();
// Typematic rate: delay code 0..3 (250..1000 ms), rate code 0..31 (30..2 characters a second).
void KbdSetTypematic(int delayCode, int rateCode);

// ---- Hints to the port -----------------------------------------------------------------------

// The key table's value for an action that keeps its built-in keys rather than one defined key.
constexpr std::uint16_t kBuiltInKeys = 9999;

// What the game tells the machine about itself, for the devices that stand in for the keyboard
// (gamepads): the six playing keys as the key table holds them (kBuiltInKeys for an action's
// built-in keys), after they are loaded or redefined; and whether a game is running, at its start
// (after the menu) and its end (before the game-over picture).
void HintPlayingKeys(std::span<const std::uint16_t, 6> keys);
void HintInGame(bool playing);
// Whether the game waits where Esc keeps the player's work and then saves it (the name of a new
// record): on before the field, off once the save is done. Meanwhile a request to end the program
// from outside (the window closed, a signal) reaches the game as Enter, so the field ends as the
// player would end it (Esc would keep the field's trailing blanks), and the program ends when the
// hint goes off.
void HintEscSaves(bool on);
// Whether the game waits for typed text in a field (a name, a number), for the devices without
// keys (a touch screen opens its own keyboard).
enum class TextEntry { None, Text, Digits };
void HintTextEntry(TextEntry kind);
// The zone file's layout, which the game loads and saves and the hall's verifier reads back: a
// 16-bit count (low byte first), clamped to the zone table's slots when loaded, then each zone's
// rows of cells, a 16-bit word a cell. The zone set a game hints is the same cells.
constexpr int kMaxZones = 100;
constexpr int kZoneRows = 10;
constexpr int kZoneColumns = 15;
constexpr std::size_t kZoneFileCountBytes = 2;
constexpr std::size_t kZoneBytes = std::size_t{kZoneRows} * kZoneColumns * 2;

// A game's figures, for whoever reads a session back (a replay's verifier): at its start the
// piece set (1..3), the first zone (0-based) and the zone set in play as the machine holds it; at
// its end the score, rows, level and zone reached (from 1); the name entered for a record.
void HintGameStarted(std::int16_t pieceSet, std::int16_t firstZone,
                     std::span<const std::byte> zones);
void HintGameEnded(std::uint32_t score, std::uint16_t rows, std::int16_t level,
                   std::int16_t zoneReached);
void HintRecordName(const char* name);
// What a game itself saw and did, for a replay's verifier to know the game again however its
// recording was written: the number its pieces are drawn from, once drawn; each piece as it comes
// to rest (its type, the well column and row of its box, and the box's cells: bit column * 4 +
// row).
void HintPiecesSeeded(std::uint32_t seed);
void HintPieceLanded(std::int16_t piece, std::int16_t column, std::int16_t row,
                     std::uint16_t cells);

// ---- Speaker ----------------------------------------------------------------------------------

void SpeakerOn(std::uint16_t hertz); // 18 or less changes nothing
void SpeakerOff();

// ---- Clocks -----------------------------------------------------------------------------------

std::uint32_t ClockSeconds(); // calendar time in whole seconds
void ClockTime(std::uint32_t& seconds, std::uint16_t& milliseconds);
void ClockDelay(std::uint32_t milliseconds); // keeps the screen and the input alive meanwhile

// ---- DOS --------------------------------------------------------------------------------------

void DosSetBreakCheck(bool on);
// Opens a file of the game's directory; the name is matched without regard to case (the exact
// name first). Reading takes the player's copy, else the shipped one; writing opens the player's
// copy. Names with a path separator are refused. Returns null when it cannot be opened.
std::FILE* DosOpen(const char* name, const char* mode);
// Closes a file opened by DosOpen on scope exit.
struct DosFileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
// Regular files of the game's directory matching pattern (* and ? wildcards, no regard to
// case) whose names are valid 8.3 names, upper-cased, in directory order: the player's files,
// then the shipped ones the player has no copy of.
std::vector<std::string> DosFindFiles(const char* pattern);
// True for a name DOS takes for a file: up to eight characters, optionally a dot and up to
// three, each a letter, a digit or one of the marks DOS allows.
bool DosValidName(const char* name);
// Replaces the player's copy of a file with bytes, atomically: the old contents survive any
// failure, a crash or a power cut; a shipped file is never written. The file keeps its
// permission bits, and a symbolic link its target. Returns false when the new contents could not
// be written.
bool DosReplaceFile(const char* name, std::span<const std::uint8_t> bytes);
// While it lives, no other copy of the game holds the lock on the named file of the current
// directory: a copy asking for it meanwhile waits. Held around reading, changing and replacing a
// file that two copies of the game may rewrite at the same moment.
class DosFileLock {
  public:
    explicit DosFileLock(const char* name);
    ~DosFileLock();
    DosFileLock(const DosFileLock&) = delete;
    DosFileLock& operator=(const DosFileLock&) = delete;

  private:
    std::unique_ptr<pcfile::FileLock> lock_;
};
// Writes to standard output as a DOS program's console does: onto the text screen at the cursor
// in light grey, a line feed as carriage return and line feed, wrapping and scrolling.
void DosWriteStdout(std::string_view text);
// Bytes of memory still available, capped to 32 bits.
std::uint32_t DosFreeMemory();
// Ends the program: closes the window and the sound, prints the text screen when text mode was
// entered, and leaves with the status.
[[noreturn]] void DosExit(int status);

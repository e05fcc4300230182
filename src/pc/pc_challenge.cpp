// The challenge session: the menu choices typed for the player, the player's input held back
// until the game is under way, the seed as the calendar's seconds, and the end after the game.
#include "pc/pc_challenge.h"

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/pc_hints.h"
#include "pc/pc_keys.h"

#include <algorithm>

namespace machine {

namespace {

enum class Phase {
    Off,
    Menus,    // typing the choices
    Starting, // all typed: the game is to start
    Seeding,  // started as published: its pieces are to be seeded
    Playing,  // under way: the player's input reaches the game
    Ended,    // the game is over: its picture and record are the player's
    Faded,    // a new screen faded in: the session ends at the next wait for input
};

struct Challenge {
    Phase phase = Phase::Off;
    ChallengeSetup setup;
    std::vector<std::uint16_t> keys; // the menu choices, as key words
    std::size_t next = 0;
    std::uint64_t seededUs = 0; // the host calendar when the pieces were seeded
    std::string fault;
};

Challenge gChallenge;

// What a player types from the title screen: PLAY, the piece set, then the FIRST ZONE field
// emptied (it holds "1" at first; Del works in insert and overwrite mode alike), the zone and
// Enter.
std::vector<std::uint16_t> MenuKeys(const ChallengeSetup& s) {
    std::vector<std::uint16_t> keys{pckeys::KeyWordForChar('1'),
                                    pckeys::KeyWordForChar(static_cast<char>('0' + s.pieceSet)),
                                    pckeys::KeyWordForName("Del"), pckeys::KeyWordForName("Del")};
    for (char c : std::to_string(s.firstZone)) keys.push_back(pckeys::KeyWordForChar(c));
    keys.push_back(pckeys::KeyWordForName("Enter"));
    return keys;
}

[[noreturn]] void Refuse(const std::string& why) {
    gChallenge.fault = why;
    gChallenge.phase = Phase::Off;
    throw ProgramExit{kChallengeFaultStatus};
}

} // namespace

void StartChallengeSession(ChallengeSetup setup) {
    gChallenge = Challenge{};
    gChallenge.keys = MenuKeys(setup);
    gChallenge.setup = std::move(setup);
    gChallenge.phase = Phase::Menus;
}

bool ChallengeSession() {
    return gChallenge.phase != Phase::Off;
}

bool ChallengeHoldsInput() {
    const Phase p = gChallenge.phase;
    return p == Phase::Menus || p == Phase::Starting || p == Phase::Seeding;
}

void ServeChallenge(WaitKind kind) {
    Challenge& c = gChallenge;
    if (kind != WaitKind::Input) return;
    const Keyboard& k = M().keyboard;
    // One choice at a time, when the game waits for it, as a player would type it.
    if (c.phase == Phase::Menus && k.head == k.tail) {
        KeyStore(c.keys[c.next++]);
        if (c.next == c.keys.size()) c.phase = Phase::Starting;
    } else if (c.phase == Phase::Faded && !Hints().escSaves) {
        c.phase = Phase::Off;
        if (c.setup.endAfterGame) RequestQuit(0);
    }
}

std::uint32_t ChallengeCalendarSeconds(std::uint32_t live, std::uint64_t calendarUs) {
    const Challenge& c = gChallenge;
    if (c.phase == Phase::Off) return live;
    if (ChallengeHoldsInput()) return c.setup.seed;
    const std::uint64_t since = calendarUs > c.seededUs ? calendarUs - c.seededUs : 0;
    return c.setup.seed + static_cast<std::uint32_t>(since / 1000000);
}

const std::string& ChallengeFault() {
    return gChallenge.fault;
}

void ChallengeGameStarted(std::int16_t pieceSet, std::int16_t firstZone,
                          std::span<const std::byte> zones) {
    Challenge& c = gChallenge;
    if (c.phase == Phase::Off || c.phase == Phase::Playing || c.phase == Phase::Ended ||
        c.phase == Phase::Faded)
        return;
    if (c.phase != Phase::Starting)
        Refuse("the game started before the challenge's choices were made");
    if (pieceSet != c.setup.pieceSet || firstZone != c.setup.firstZone - 1)
        Refuse("the game started with other choices than the challenge's");
    if (!std::equal(zones.begin(), zones.end(), c.setup.zones.begin(), c.setup.zones.end()))
        Refuse("the game has another zone set in play than the challenge");
    c.phase = Phase::Seeding;
}

void ChallengePiecesSeeded(std::uint32_t seed, std::uint64_t calendarUs) {
    Challenge& c = gChallenge;
    if (c.phase != Phase::Seeding) return;
    if (seed != c.setup.seed) Refuse("the game's pieces were seeded otherwise than the challenge");
    c.seededUs = calendarUs;
    c.phase = Phase::Playing;
}

void ChallengeGameEnded() {
    if (gChallenge.phase == Phase::Playing) gChallenge.phase = Phase::Ended;
}

void ChallengeDacSet() {
    Challenge& c = gChallenge;
    if (c.phase != Phase::Ended) return;
    // Every register black: a screen after the game-over picture begins to fade in (the
    // record's or the title's), so the picture has been answered.
    const auto& dac = M().dac;
    if (std::all_of(dac.begin(), dac.end(), [](std::uint8_t v) { return v == 0; }))
        c.phase = Phase::Faded;
}

void ChallengeReset() {
    gChallenge = Challenge{};
}

} // namespace machine

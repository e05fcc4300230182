// The designer's save: a question in the style of its own prompts, a name field, the zone file.
#include "zones/zone_save.h"

#include "game/sound.h"
#include "gfx/framebuffer.h"
#include "gfx/images.h"
#include "input/input.h"
#include "pc/pc.h"
#include "text/fields.h"
#include "text/font.h"
#include "text/print_fnt.h"
#include "zones/designer_prompts.h"

#include <array>
#include <cstring>
#include <memory>

namespace {

// Where the designer's questions stand (the DELETE question's place).
constexpr std::int16_t kPromptX = 60;
constexpr std::int16_t kPromptY = 76;
constexpr int kNameLength = 8;
constexpr const char* kNamePrompt = "NAME:";

void Refuse() {
    SpeakerTone(70);
    ClockDelay(20);
    SpeakerOff();
}

// The name field in its framed prompt; what it covered is put back when it closes. Returns
// false when it was cancelled.
bool AskName(std::array<char, kNameLength + 1>& name) {
    const int a = FntAdvance();
    const auto w = static_cast<std::int16_t>((std::strlen(kNamePrompt) + kNameLength + 1) * a + 14);
    const auto h = static_cast<std::int16_t>((CurrentFont ? CurrentFont->height : 0) + 14);
    ImageBlock saved;
    MouseHide();
    GetImage(saved, kPromptX, kPromptY, w, h);
    bool accepted = false;
    for (;;) {
        if (GetString(kPromptX, kPromptY, kNamePrompt, name.data(), kNameLength) == nullptr) break;
        if (ValidZoneName(name.data())) {
            accepted = true;
            break;
        }
        // A name DOS would not take: the field stays open with what was typed.
        Refuse();
    }
    PutImage(saved, kPromptX, kPromptY, w, h);
    MouseShow();
    return accepted;
}

// A message in the style of the empty-zone one, until a key or button press.
void Tell(const std::string& text) {
    const int a = FntAdvance();
    const auto w = static_cast<std::int16_t>((text.size() + 1) * a + 4);
    const auto h = static_cast<std::int16_t>((CurrentFont ? CurrentFont->height : 0) + 14);
    ImageBlock saved;
    MouseHide();
    GetImage(saved, 33, 111, w, h);
    BoxText(33, 111, text.c_str(), 199, 188, 188);
    MouseShow();
    WaitInput();
    MouseHide();
    PutImage(saved, 33, 111, w, h);
    MouseShow();
}

bool FileExists(const std::string& fileName) {
    return std::unique_ptr<std::FILE, DosFileCloser>(DosOpen(fileName.c_str(), "rb")) != nullptr;
}

} // namespace

ZoneSetCopy CopyZoneSet() {
    const int count = ZoneCount < 0 ? 0 : ZoneCount > kMaxZones ? kMaxZones : ZoneCount;
    return ZoneSetCopy{{ZoneTable.begin(), ZoneTable.begin() + count}};
}

bool ZoneSetChanged(const ZoneSetCopy& since) {
    return CopyZoneSet().zones != since.zones;
}

std::vector<std::uint8_t> ZoneFileBytes() {
    const ZoneSetCopy set = CopyZoneSet();
    std::vector<std::uint8_t> bytes;
    const auto word = [&bytes](std::int16_t v) {
        const auto u = static_cast<std::uint16_t>(v);
        bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    word(static_cast<std::int16_t>(set.zones.size()));
    for (const Zone& zone : set.zones)
        for (const auto& row : zone)
            for (std::int16_t cell : row) word(cell);
    return bytes;
}

bool ValidZoneName(const std::string& name) {
    // A dot in the base name would leave more than three characters after the first one.
    return DosValidName((name + ".ZNE").c_str());
}

bool SaveZoneFile(const std::string& name) {
    if (!ValidZoneName(name)) return false;
    const std::vector<std::uint8_t> bytes = ZoneFileBytes();
    return DosReplaceFile((name + ".ZNE").c_str(), bytes);
}

bool OfferZoneSave(ZoneSetCopy& since) {
    if (!ZoneSetChanged(since)) return true;
    std::array<char, kNameLength + 1> name{};
    for (;;) {
        if (GetYesNo("SAVE THE ZONES", kPromptX, kPromptY) != 'Y') return true;
        if (!AskName(name)) continue; // back to the question
        const std::string fileName = std::string(name.data()) + ".ZNE";
        if (FileExists(fileName) &&
            GetYesNo(StrFmt("REPLACE %s", fileName.c_str()), kPromptX, kPromptY) != 'Y')
            continue;
        if (!SaveZoneFile(name.data())) {
            Tell(StrFmt("CANNOT SAVE %s", fileName.c_str()));
            return false;
        }
        since = CopyZoneSet();
        return true;
    }
}

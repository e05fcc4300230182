// The on-screen layer's state in the window: the message showing, the replay bar, the pause
// layer and the menu; frames are asked for when its look changes by itself (a fade step).
#include "frontend/sdl/sdl_host.h"
#include "frontend/sdl/sdl_present.h"
#include "pc/machine.h"
#include "pc/replay/replay.h"

#include <limits>

namespace {

struct LayerState {
    layer::Layer shown;
    std::uint64_t nextChangeUs = std::numeric_limits<std::uint64_t>::max();
    bool dirty = false;
};

LayerState state;
void (*menuWatch)(const layer::Layer&) = nullptr;

// The replay bar follows the replay itself.
void FollowReplay() {
    const bool playing = replay::Playing();
    const int speed = sdlhost::ClockSpeed();
    if (playing != state.shown.replay || (playing && speed != state.shown.replaySpeed)) {
        state.shown.replay = playing;
        state.shown.replaySpeed = speed;
        state.dirty = true;
    }
}

} // namespace

namespace sdlhost {

void ShowMessage(const std::string& text, bool problem) {
    state.shown.message = layer::Message{text, MonotonicUs(), problem};
    state.dirty = true;
    if (WindowOpen()) machine::M().windowChanged = true;
}

void ClearLayer() {
    state = LayerState{};
}

void ShowPaused(bool on) {
    state.shown.paused = on;
    state.dirty = true;
}

void ShowMenu(const std::optional<layer::Menu>& menu) {
    state.shown.menu = menu;
    state.dirty = true;
    if (menuWatch != nullptr) menuWatch(state.shown);
}

void WatchMenus(void (*watch)(const layer::Layer&)) {
    menuWatch = watch;
}

bool LayerTick() {
    FollowReplay();
    const std::uint64_t now = MonotonicUs();
    if (state.shown.message && layer::MessageAlpha(*state.shown.message, now) == 0) {
        state.shown.message.reset();
        state.dirty = true;
    }
    if (!state.dirty && now < state.nextChangeUs) return false;
    state.dirty = false;
    state.nextChangeUs = layer::NextChangeUs(state.shown, now);
    machine::M().windowChanged = true;
    return true;
}

std::uint64_t LayerNextChangeUs() {
    return state.nextChangeUs;
}

std::vector<layer::Panel> LayerPanels(const picture::Rect& picture) {
    const layer::Layer& l = state.shown;
    if (!l.message && !l.replay && !l.paused && !l.menu) return {};
    return layer::Panels(l, picture, MonotonicUs());
}

} // namespace sdlhost

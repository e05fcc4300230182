// The window's own keys and events, answered the same way in every loop that waits for the
// player: the game's event reading, the pause and the settings menu, and the hall's question.
#pragma once

#include <SDL.h>

namespace sdlhost {

// What an event asked of the window, beyond what WindowOwnEvent did with it itself.
enum class WindowAsk {
    None,        // not the window's: the loop's own (a key or click for the game or a question)
    Done,        // dealt with: full screen, a screenshot, a pad plugged in or out, the renderer
    Redrawn,     // the window's picture was lost, moved or resized: all of it is drawn again
    Close,       // the close button (a signal is read by each loop itself)
    Menu,        // the settings menu's key (F10) or a pad's Guide button
    FocusLost,   // the window went to the background
    FocusGained, // and came back
};

// Alt+Enter toggles full screen and Print Screen saves a screenshot (a held key's repeats do
// nothing more); a window placed partly off the display moves onto it, one made too small
// grows back, and its picture is drawn whole again after a change; textures lost with the
// renderer are rebuilt; pads plugged in or out are opened or closed. What only the loop can
// decide (closing, the menu, the focus) is handed back.
WindowAsk WindowOwnEvent(const SDL_Event& e);

} // namespace sdlhost

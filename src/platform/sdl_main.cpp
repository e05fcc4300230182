// The window program: the game in an SDL window, with sound, keyboard and mouse.
#include "platform/machine.h"
#include "platform/sdl_host.h"

int main(int argc, char* argv[]) {
    sdlhost::InstallSignalHandlers();
    return machine::RunProgram(argc, argv);
}

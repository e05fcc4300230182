// The game's entry point, called by the front-end that runs it (window or headless).
#pragma once

int BrikfallMain(int argc, char* argv[]);

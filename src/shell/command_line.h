// The command line (syntax screen, version, speed report) and the speed calibration.
#pragma once

#include <cstdint>

// The unit of the fall speed in polling passes, measured once at start-up; command_line.cpp.
extern std::int16_t DelayUnit;

// 1 when the speed report is wanted; does not return for the help and version switches.
int ParseCommandLine(int argc, char* argv[]);
[[noreturn]] void ShowHelp();
void ShowVersion();
void CalibrateSpeed(int reportFlag);
// DelayUnit for a measured interval (milliseconds, the extra second included).
std::int16_t DelayUnitFor(std::int32_t elapsed);

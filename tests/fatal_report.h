// The game's fatal reports (gfx/fatal.h) end the program: in a test, machine::ProgramExit with
// the report's exit status 1, the report left on the text screen.
#pragma once

#include "pc/machine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

// Runs what must end in a fatal report; gives back the text screen it left, for the report's
// lines.
template <class Action> std::string ExpectFatal(Action&& action) {
    try {
        action();
        ADD_FAILURE() << "no fatal report: the call returned";
    } catch (const machine::ProgramExit& exit) {
        EXPECT_EQ(exit.status, 1) << "not a fatal report's exit status";
    }
    return machine::TextScreenForTerminal(false);
}

// The same, and the report holds the line (e.g. "Reading file BRIKFALL.CFG").
template <class Action> void ExpectFatal(Action&& action, const std::string& line) {
    const std::string screen = ExpectFatal(std::forward<Action>(action));
    EXPECT_NE(screen.find(line), std::string::npos) << "no \"" << line << "\" in:\n" << screen;
}

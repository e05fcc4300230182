// Sending a recorded session to the hall of fame the player has set (settings: hall, submit).
// Nothing is sent unless the player set a hall.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace submit {

// `brikfall --submit [FILE]`: sends the recording (the last session by default) under the
// player's name and the install's key, then waits for the verdict; prints what happens. The exit
// status: 0 verified, 1 refused or failed, 2 nothing set up.
int SubmitCommand(const std::string& file, const std::string& name);

// Whether sessions are offered to a hall at all: one is set and submit is not off.
bool HallWanted();
// The hall's host (and port) as the player wrote it, for the question.
std::string HallHost();

// After a session of the game in the window. While the window is still open (the game ended by
// itself) the window asks whether to send it (submit = ask) or sends it (on), and shows the
// verdict; once the window is gone, with on it is sent from the terminal and with ask the
// player is told how. Only a whole recording is offered. Closes the window in the end.
void AfterSession(const std::string& recording, bool whole);

// One thing a sending says: for the terminal (none when empty) and for the window (the same
// text when empty).
struct Line {
    std::string terminal;
    std::string window;
    bool problem = false; // a failure: the terminal gets it on stderr
};

// A recording being sent on a thread of its own, so that the window keeps answering while the
// network is waited for. What it says goes to the terminal as it comes, and is kept for the
// window. Destroyed, it stops waiting (a request in flight is cut) and joins its thread.
class Sending {
  public:
    explicit Sending(const std::string& recording);
    ~Sending();
    Sending(const Sending&) = delete;
    Sending& operator=(const Sending&) = delete;

    // The window's lines so far, and whether the sending has ended.
    std::vector<std::string> Said(bool& ended) const;
    // Whether the hall refused the run (once ended): it may be sent again, and the hall answers
    // with the run as it stands then (a run refused by the hall's own fault is tried again).
    bool Refused() const;
    void Stop();

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

// The window's question and the sending shown in it (sdl_hall_prompt.cpp); ask: submit = ask.
void InWindow(const std::string& recording, bool ask);

} // namespace submit

// Today's challenge from the player's hall: one GET with time-outs and a bounded answer, read by
// the port's strict reader. cpp-httplib as the hall's client (sdl_submit.cpp) uses it.
#include "frontend/sdl/sdl_challenge.h"

#include "pc/machine.h"
#include "port/port_challenge.h"
#include "port/port_hall_protocol.h"
#include "port/port_settings.h"

#include <httplib.h>

namespace challenge {

namespace {
// Carries today's challenge from the hall into a machine setup, and a menu request for it across
// the end of a session. FetchToday checks the transfer, then the HTTP status, then the content,
// and the first failure gives the error text. AskFromMenu notes the request in gAsked before it
// asks the machine to quit; AskedFromMenu reads it back, and RestartCommandLine builds the
// arguments for the next start.
bool gAsked = false;
} // namespace

bool FetchToday(machine::ChallengeSetup& setup, std::string& date, std::string& error,
                int& status) {
    const std::string hall = port::ActiveSettings().hall;
    // status is set ahead of the returns it covers: 2 for no hall, 1 for any later failure, 0 only
    // once setup and date are filled.
    status = 2;
    if (hall.empty()) {
        error = "no hall of fame is set, so there is no challenge to fetch. To play the day's "
                "challenge, add a line \"hall = URL\" (the hall's address) to " +
                port::SettingsPath();
        return false;
    }
    status = 1;
    httplib::Client client(hall);
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(30, 0);
    std::string body;
    bool tooLarge = false;
    int answered = 0;
    auto res = client.Get(
        "/api/v1/challenges/today",
        [&](const httplib::Response& r) {
            answered = r.status;
            return true;
        },
        [&](const char* data, std::size_t length) {
            // Checked before the append, so body never passes the limit: with 16000 bytes held, a
            // piece of 400 would make 16400, over 16384, and returning false ends the transfer.
            if (body.size() + length > kMaxAnswerBytes) {
                tooLarge = true;
                return false;
            }
            body.append(data, length);
            return true;
        });
    // Tested before res, because stopping the transfer also makes the request fail, and that would
    // read as a hall out of reach.
    if (tooLarge) {
        error = "the hall's challenge is larger than a challenge can be (" + hall + ")";
        return false;
    }
    if (!res) {
        error = "cannot reach " + hall + " (" + httplib::to_string(res.error()) + ")";
        return false;
    }
    if (answered == 503) {
        error = hall + ": " + std::string(hall::kUnavailable);
        return false;
    }
    if (answered == 404) {
        error = "the hall at " + hall + " has no challenge today";
        return false;
    }
    if (answered != 200) {
        error = "the hall at " + hall + " answered " + std::to_string(answered) +
                " when asked for today's challenge";
        return false;
    }
    port::Challenge published;
    if (!port::ParseChallenge(body, published, error) ||
        !port::PrepareChallenge(published, setup, error)) {
        error = hall + ": " + error;
        return false;
    }
    date = published.date;
    status = 0;
    return true;
}

void AskFromMenu() {
    gAsked = true;
    machine::RequestQuit(0);
}

bool AskedFromMenu() {
    return gAsked;
}

std::vector<std::string> RestartCommandLine(const port::SplitArgs& args) {
    std::vector<std::string> line{args.game.empty() ? std::string("brikfall") : args.game[0]};
    for (const port::PortOption& o : args.port) {
        if (o.name == "--fullscreen" || o.name == "--mute" || o.name == "--no-mouse") {
            line.push_back(o.name);
        } else if (o.name == "--window" || o.name == "--volume") {
            // The value goes as an argument of its own, so --volume with 40 adds two entries.
            line.push_back(o.name);
            line.push_back(o.value);
        }
    }
    line.emplace_back("--challenge");
    return line;
}

} // namespace challenge

// The hall of fame's client: cpp-httplib's client (the server's own HTTP library, built by
// Debian with OpenSSL, so https:// halls work with the system's certificates).
#include "frontend/sdl/sdl_submit.h"
#include "frontend/sdl/sdl_hall_key.h"
#include "frontend/sdl/sdl_host.h"
#include "pc/pc_file_replace.h"
#include "pc/pc_folders.h"
#include "port/port_account.h"
#include "port/port_hall_protocol.h"
#include "port/port_recordings.h"
#include "port/port_settings.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace submit {
namespace {

std::string ReadAll(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    ok = static_cast<bool>(in) || in.eof();
    return s.str();
}

std::string DefaultName() {
    std::string name = port::LoginName();
    for (char& c : name)
        if (c < 0x20 || c > 0x7E) c = '?';
    if (name.size() > 19) name.resize(19);
    return name.empty() ? "PLAYER" : name;
}

// The largest answers of a hall that are read: a run's is a few KB, a board's (100 places) some
// tens. A hostile hall's answer is read no further than this, and no deeper than our answers go.
constexpr std::size_t kMaxAnswer = 64 * 1024;
constexpr std::size_t kMaxBoardAnswer = 1024 * 1024;
constexpr int kMaxDepth = 16;

using Json = nlohmann::json;

// A hall's answer as a JSON object; an empty object for anything else (too long, too deep, not
// JSON), so every field read from it reads as missing.
Json Answer(const std::string& body, std::size_t limit = kMaxAnswer) {
    if (body.size() > limit) return Json::object();
    int depth = 0;
    bool inString = false, escaped = false;
    for (const char c : body) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return Json::object();
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    Json j = Json::parse(body, nullptr, false);
    return j.is_object() ? j : Json::object();
}

// A text field of an answer ("" when missing or not text).
std::string Text(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

// A run number field of an answer; none when missing or not a positive whole number.
std::optional<std::int64_t> RunNumber(const Json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    const auto n = it->get<std::int64_t>();
    if (n <= 0) return std::nullopt;
    return n;
}

// A word that goes into an address as it is: letters, digits, - and _ only.
bool PathWord(const std::string& word) {
    if (word.empty() || word.size() > 64) return false;
    for (const char c : word)
        if (!hall::KeyCharacter(c)) return false;
    return true;
}

// Where a sending reports, and how it is stopped from another thread.
struct Channel {
    std::function<void(const Line&)> say;
    std::atomic<bool> stopped{false};
    std::atomic<bool> refused{false};  // the hall refused the run: it may be sent again
    std::mutex lock;                   // guards client
    httplib::Client* client = nullptr; // the one in use, cut when stopped
};

// Waits ms, or less when the sending is stopped; false then.
bool Pause(Channel& ch, int ms) {
    for (int waited = 0; waited < ms && !ch.stopped; waited += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return !ch.stopped;
}

// Sends the recording at path and waits for the verdict, saying what happens. The exit status
// of --submit.
int Send(const std::string& path, const std::string& name, Channel& ch) {
    const std::string hall = port::ActiveSettings().hall;
    if (hall.empty()) {
        ch.say({"no hall of fame is set, so nothing is sent. To send your sessions to one, add a "
                "line \"hall = URL\" to " +
                    port::SettingsPath(),
                "", true});
        return 2;
    }
    bool ok = false;
    const std::string recording = ReadAll(path, ok);
    if (!ok || recording.empty()) {
        ch.say({"cannot read the recording " + path, "", true});
        return 1;
    }
    if (recording.size() > hall::kMaxRecordingBytes) {
        ch.say({path + " is larger than a hall takes (" +
                    std::to_string(hall::kMaxRecordingBytes / 1024) + " KB)",
                "", true});
        return 1;
    }
    const std::string key = InstallKey();
    if (key.empty()) {
        ch.say({"cannot keep the install's key in " + pcfile::PlayerDir(), "", true});
        return 1;
    }
    const std::string player = name.empty() ? DefaultName() : name;
    httplib::Client client(hall);
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(30, 0);
    {
        const std::lock_guard<std::mutex> guard(ch.lock);
        if (ch.stopped) return 1;
        ch.client = &client;
    }
    // The client goes before this function returns: nobody may cut it afterwards.
    struct Release {
        Channel& ch;
        ~Release() {
            const std::lock_guard<std::mutex> guard(ch.lock);
            ch.client = nullptr;
        }
    } release{ch};
    // Where the session stays when it could not be sent now.
    const auto kept = [&] {
        ch.say({"", "The recording stays in your folder: " + sdlhost::HomeShort(path), false});
        ch.say({"", "To send it later: brikfall --submit " + sdlhost::HomeShort(path), false});
    };
    ch.say({"", "Sending it to the hall of fame at " + HallHost() + "...", false});
    const std::string body = hall::SubmissionHead(player, key) + recording;
    auto res = client.Post("/api/v1/runs", body, "text/plain");
    if (ch.stopped) return 1;
    if (!res) {
        const std::string why = httplib::to_string(res.error());
        ch.say(
            {"cannot reach " + hall + " (" + why + ")",
             "The hall of fame at " + hall + " cannot be reached (" + why + "). Nothing was sent.",
             true});
        kept();
        return 1;
    }
    const Json answer = Answer(res->body);
    if (res->status == 503) {
        const std::string unavailable(hall::kUnavailable);
        ch.say(
            {hall + ": " + unavailable + "; nothing was sent",
             "The hall of fame at " + HallHost() + " says: " + unavailable + ". Nothing was sent.",
             true});
        kept();
        return 1;
    }
    // The games are on the boards already, under another player's name: not this session's.
    if (res->status == 409) {
        const auto held = RunNumber(answer, "run");
        const std::string holder = Text(answer, "player");
        std::string what = Text(answer, "error");
        if (held && !holder.empty())
            what = "its games are already on the boards as run " + std::to_string(*held) + " by " +
                   holder + ": " + hall + "/runs/" + std::to_string(*held);
        else if (what.empty())
            what = "its games are already on the boards";
        ch.say({"the hall refused the session as a duplicate: " + what,
                "The hall refused the session as a duplicate: " + what, true});
        return 1;
    }
    if (res->status != 202 && res->status != 200) {
        std::string error = Text(answer, "error");
        if (error.empty()) error = "no reason given";
        ch.say({"the hall refused the session (" + std::to_string(res->status) + "): " + error,
                "The hall refused the session: " + error, true});
        return 1;
    }
    const auto number = RunNumber(answer, "id");
    if (!number) {
        ch.say({"the hall's answer names no run", "The hall's answer names no run.", true});
        return 1;
    }
    const std::string id = std::to_string(*number);
    const std::string address = hall + "/runs/" + id;
    const auto isNew = answer.find("new");
    if (isNew != answer.end() && isNew->is_boolean() && !isNew->get<bool>())
        ch.say({"Already sent to " + hall + " as run " + id + ": " + address,
                "Already sent as run " + id + ": " + address, false});
    else
        ch.say({"Sent to " + hall + " as run " + id + ": " + address,
                "Sent as run " + id + ": " + address, false});
    ch.say({"Verifying...", "", false});
    std::string ours;
    hall::NormaliseName(player, ours);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end && !ch.stopped) {
        auto got = client.Get(("/api/v1/runs/" + id).c_str());
        const Json run = got && got->status == 200 ? Answer(got->body) : Json::object();
        const std::string status = Text(run, "status");
        // A hall that answers with someone else's run is not sending this session's verdict.
        const std::string owner = Text(run, "player");
        if (!owner.empty() && !ours.empty() && owner != ours) {
            ch.say({"run " + id + " is " + owner + "'s, not this session's",
                    "Run " + id + " belongs to " + owner + ", not to this session.", true});
            return 1;
        }
        if (status == "verified") {
            const auto games = run.find("games");
            const bool anyGame = games != run.end() && games->is_array() && !games->empty();
            ch.say({anyGame ? "Verified. The games it holds:"
                            : "Verified. The session holds no game to place on a board.",
                    "Verified.", false});
            int count = 0;
            if (games != run.end() && games->is_array())
                for (const Json& game : *games) {
                    if (ch.stopped) break;
                    ++count;
                    const std::string set = game.is_object() ? Text(game, "piece_set") : "";
                    const std::string zones = game.is_object() ? Text(game, "zone_set") : "";
                    const auto score = game.is_object() ? game.find("score") : game.end();
                    if (!PathWord(set) || !PathWord(zones) || score == game.end() ||
                        !score->is_number_integer())
                        continue;
                    const std::string board = "/boards/" + set + "/" + zones;
                    std::string place = "?";
                    auto b = client.Get(("/api/v1" + board).c_str());
                    const Json list =
                        b && b->status == 200 ? Answer(b->body, kMaxBoardAnswer) : Json::object();
                    const auto entries = list.find("entries");
                    if (entries != list.end() && entries->is_array())
                        for (const Json& e : *entries) {
                            if (!e.is_object() || RunNumber(e, "run") != number ||
                                RunNumber(e, "game") != count)
                                continue;
                            if (const auto at = RunNumber(e, "place")) place = std::to_string(*at);
                            break;
                        }
                    const std::string what = std::to_string(score->get<std::int64_t>()) +
                                             " points (" + set + " pieces): place " + place;
                    ch.say({"  " + what + " on " + hall + board, what + " on its board.", false});
                }
            if (count == 0) ch.say({"", "The session holds no game to place on a board.", false});
            return 0;
        }
        if (status == "refused") {
            std::string reason = Text(run, "reason");
            if (reason.empty()) reason = "no reason given";
            ch.refused = true;
            ch.say({"Refused: " + reason, "Refused: " + reason, false});
            const auto duplicate = run.find("duplicate_of");
            if (duplicate != run.end() && duplicate->is_object()) {
                const auto held = RunNumber(*duplicate, "run");
                if (held)
                    ch.say({"The games are on the boards as run " + std::to_string(*held) + ": " +
                                hall + "/runs/" + std::to_string(*held),
                            "", false});
            }
            return 1;
        }
        if (!Pause(ch, 500)) break;
    }
    // The window's player may stop waiting: the terminal keeps where the verdict will be.
    ch.say({(ch.stopped ? "Not waiting for the verdict; see " : "Still being verified; see ") +
                address,
            "", false});
    return ch.stopped ? 1 : 0;
}

// What a sending says, in the terminal.
void Print(const Line& line) {
    if (line.terminal.empty()) return;
    if (line.problem)
        std::fprintf(stderr, "brikfall: %s\n", line.terminal.c_str());
    else
        std::printf("%s\n", line.terminal.c_str());
    std::fflush(line.problem ? stderr : stdout);
}

} // namespace

struct Sending::Shared {
    Channel channel;
    mutable std::mutex lock; // guards said and ended
    std::vector<std::string> said;
    bool ended = false;
};

Sending::Sending(const std::string& recording) : shared_(std::make_shared<Shared>()) {
    Shared& s = *shared_;
    s.channel.say = [&s](const Line& line) {
        Print(line);
        const std::lock_guard<std::mutex> guard(s.lock);
        s.said.push_back(line.window.empty() ? line.terminal : line.window);
    };
    // The thread holds the shared part itself: it may outlive this object (see below).
    thread_ = std::thread([shared = shared_, recording] {
        Send(recording, "", shared->channel);
        const std::lock_guard<std::mutex> guard(shared->lock);
        shared->ended = true;
    });
}

Sending::~Sending() {
    Stop();
    // A connection still being made cannot be cut: rather than keep the player waiting for its
    // timeout, the thread is left to end by itself (it touches only its own data by then).
    for (int i = 0; i < 20; ++i) {
        bool ended = false;
        Said(ended);
        if (ended) {
            thread_.join();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    thread_.detach();
}

std::vector<std::string> Sending::Said(bool& ended) const {
    const std::lock_guard<std::mutex> guard(shared_->lock);
    ended = shared_->ended;
    return shared_->said;
}

bool Sending::Refused() const {
    return shared_->channel.refused;
}

void Sending::Stop() {
    Channel& ch = shared_->channel;
    const std::lock_guard<std::mutex> guard(ch.lock);
    ch.stopped = true;
    if (ch.client != nullptr) ch.client->stop();
}

int SubmitCommand(const std::string& file, const std::string& name) {
    Channel ch;
    ch.say = Print;
    return Send(file.empty() ? pcfile::PlayerDir() + "/" + port::kLastSession : file, name, ch);
}

bool HallWanted() {
    const port::Settings& settings = port::ActiveSettings();
    return !settings.hall.empty() && settings.submit != port::Submit::Off;
}

std::string HallHost() {
    std::string host = port::ActiveSettings().hall;
    const std::size_t scheme = host.find("://");
    if (scheme != std::string::npos) host.erase(0, scheme + 3);
    return host.substr(0, host.find('/'));
}

void AfterSession(const std::string& recording, bool whole) {
    const port::Settings& settings = port::ActiveSettings();
    if (HallWanted() && whole) {
        if (sdlhost::WindowOpen())
            InWindow(recording, settings.submit != port::Submit::On);
        else if (settings.submit == port::Submit::On)
            SubmitCommand(recording, "");
        else
            std::printf("To send this session to the hall of fame at %s: brikfall --submit\n"
                        "(set \"submit = on\" or \"submit = off\" in %s to stop this question)\n",
                        settings.hall.c_str(), port::SettingsPath().c_str());
    }
    if (sdlhost::WindowOpen()) sdlhost::CloseWindow();
}

} // namespace submit

// The hall of fame's client: cpp-httplib's client (the server's own HTTP library, built by
// Debian with OpenSSL, so https:// halls work with the system's certificates).
#include "frontend/sdl/sdl_submit.h"
#include "frontend/sdl/sdl_host.h"
#include "pc/pc_file_replace.h"
#include "pc/pc_folders.h"
#include "port/port_account.h"
#include "port/port_recordings.h"
#include "port/port_settings.h"

#include <httplib.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

namespace submit {
namespace {

constexpr const char* kKeyFile = "hall.key";
constexpr std::size_t kMaxRecording = 512 * 1024; // the server's own cap

std::string ReadAll(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    ok = static_cast<bool>(in) || in.eof();
    return s.str();
}

// The install's secret key: made once, kept in the player's folder, readable by the player only.
std::string InstallKey() {
    const std::string path = pcfile::PlayerDir() + "/" + kKeyFile;
    bool ok = false;
    std::string key = ReadAll(path, ok);
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
    if (ok && key.size() >= 32 && key.size() <= 128 &&
        key.find_first_not_of("0123456789abcdef") == std::string::npos)
        return key;
    std::random_device device;
    static constexpr char kHex[] = "0123456789abcdef";
    key.clear();
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t v = device();
        for (int s = 0; s < 32; s += 4) key += kHex[(v >> s) & 15];
    }
    const std::string text = key + "\n";
    if (!pcfile::ReplaceFile(path,
                             {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}))
        return "";
    chmod(path.c_str(), 0600);
    return key;
}

std::string DefaultName() {
    std::string name = port::LoginName();
    for (char& c : name)
        if (c < 0x20 || c > 0x7E) c = '?';
    if (name.size() > 19) name.resize(19);
    return name.empty() ? "PLAYER" : name;
}

// The largest answers of a hall that are read: a run's is a few KB, a board's (100 places) some
// tens; the regular expressions below must not run away on a hostile server's endless answer.
constexpr std::size_t kMaxAnswer = 64 * 1024;
constexpr std::size_t kMaxBoardAnswer = 1024 * 1024;

std::string Field(const std::string& json, const std::string& key) {
    if (json.size() > kMaxAnswer) return "";
    const std::regex re("\"" + key + "\":(\"([^\"\\\\]*)\"|([0-9]+))");
    std::smatch m;
    if (!std::regex_search(json, m, re)) return "";
    return m[2].matched ? m[2].str() : m[3].str();
}

// Where a sending reports, and how it is stopped from another thread.
struct Channel {
    std::function<void(const Line&)> say;
    std::atomic<bool> stopped{false};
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
    if (recording.size() > kMaxRecording) {
        ch.say({path + " is larger than a hall takes (" + std::to_string(kMaxRecording / 1024) +
                    " KB)",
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
    ch.say({"", "Sending it to the hall of fame at " + HallHost() + "...", false});
    const std::string body =
        "brikfall-submission 1\nname " + player + "\nkey " + key + "\n" + recording;
    auto res = client.Post("/api/v1/runs", body, "text/plain");
    if (ch.stopped) return 1;
    if (!res) {
        const std::string why = httplib::to_string(res.error());
        ch.say(
            {"cannot reach " + hall + " (" + why + ")",
             "The hall of fame at " + hall + " cannot be reached (" + why + "). Nothing was sent.",
             true});
        ch.say({"", "The recording stays in your folder: " + sdlhost::HomeShort(path), false});
        ch.say({"", "To send it later: brikfall --submit " + sdlhost::HomeShort(path), false});
        return 1;
    }
    if (res->status != 202 && res->status != 200) {
        std::string error = Field(res->body, "error");
        if (error.empty()) error = "no reason given";
        ch.say({"the hall refused the session (" + std::to_string(res->status) + "): " + error,
                "The hall refused the session: " + error, true});
        return 1;
    }
    const std::string id = Field(res->body, "id");
    // A run's number only: it goes into addresses and a regular expression.
    if (id.empty() || id.size() > 18 || id.find_first_not_of("0123456789") != std::string::npos) {
        ch.say({"the hall's answer names no run", "The hall's answer names no run.", true});
        return 1;
    }
    const std::string address = hall + "/runs/" + id;
    ch.say({"Sent to " + hall + " as run " + id + ": " + address,
            "Sent as run " + id + ": " + address, false});
    ch.say({"Verifying...", "", false});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end && !ch.stopped) {
        auto run = client.Get(("/api/v1/runs/" + id).c_str());
        const std::string status = run ? Field(run->body, "status") : "";
        if (status == "verified") {
            ch.say({"Verified. The games it holds:", "Verified.", false});
            const std::regex game("\"piece_set\":\"([a-z]+)\".*?\"zone_set\":\"([0-9a-f]+)\".*?"
                                  "\"score\":([0-9]+)");
            int games = 0;
            for (std::sregex_iterator it(run->body.begin(), run->body.end(), game), stop;
                 it != stop && !ch.stopped; ++it) {
                ++games;
                const std::string board = "/boards/" + (*it)[1].str() + "/" + (*it)[2].str();
                std::string place = "?";
                auto b = client.Get(("/api/v1" + board).c_str());
                if (b && b->body.size() <= kMaxBoardAnswer) {
                    const std::regex at("\"place\":([0-9]+),\"run\":" + id + ",");
                    std::smatch m;
                    if (std::regex_search(b->body, m, at)) place = m[1].str();
                }
                const std::string what =
                    (*it)[3].str() + " points (" + (*it)[1].str() + " pieces): place " + place;
                ch.say({"  " + what + " on " + hall + board, what + " on its board.", false});
            }
            if (games == 0) ch.say({"", "The session holds no game to place on a board.", false});
            return 0;
        }
        if (status == "refused") {
            ch.say({"Refused: " + Field(run->body, "reason"), "", false});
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
    return !settings.hall.empty() && settings.submit != "off";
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
            InWindow(recording, settings.submit != "on");
        else if (settings.submit == "on")
            SubmitCommand(recording, "");
        else
            std::printf("To send this session to the hall of fame at %s: brikfall --submit\n"
                        "(set \"submit = on\" or \"submit = off\" in %s to stop this question)\n",
                        settings.hall.c_str(), port::SettingsPath().c_str());
    }
    if (sdlhost::WindowOpen()) sdlhost::CloseWindow();
}

} // namespace submit

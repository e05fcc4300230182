// The hall of fame's client: cpp-httplib's client (the server's own HTTP library, built by
// Debian with OpenSSL, so https:// halls work with the system's certificates).
#include "frontend/sdl/sdl_submit.h"
#include "pc/pc_file_replace.h"
#include "pc/pc_folders.h"
#include "port/port_settings.h"

#include <httplib.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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
    const char* user = std::getenv("USER");
    std::string name = user != nullptr ? user : "PLAYER";
    for (char& c : name)
        if (c < 0x20 || c > 0x7E) c = '?';
    if (name.size() > 19) name.resize(19);
    return name.empty() ? "PLAYER" : name;
}

std::string Field(const std::string& json, const std::string& key) {
    const std::regex re("\"" + key + "\":(\"([^\"\\\\]*)\"|([0-9]+))");
    std::smatch m;
    if (!std::regex_search(json, m, re)) return "";
    return m[2].matched ? m[2].str() : m[3].str();
}

} // namespace

int SubmitCommand(const std::string& file, const std::string& name) {
    const port::Settings& settings = port::ActiveSettings();
    if (settings.hall.empty()) {
        std::fprintf(stderr,
                     "brikfall: no hall of fame is set, so nothing is sent. To send your "
                     "sessions to one, add a line \"hall = URL\" to %s\n",
                     port::SettingsPath().c_str());
        return 2;
    }
    const std::string path = file.empty() ? pcfile::PlayerDir() + "/last-session.rec" : file;
    bool ok = false;
    const std::string recording = ReadAll(path, ok);
    if (!ok || recording.empty()) {
        std::fprintf(stderr, "brikfall: cannot read the recording %s\n", path.c_str());
        return 1;
    }
    if (recording.size() > kMaxRecording) {
        std::fprintf(stderr, "brikfall: %s is larger than a hall takes (%zu KB)\n", path.c_str(),
                     kMaxRecording / 1024);
        return 1;
    }
    const std::string key = InstallKey();
    if (key.empty()) {
        std::fprintf(stderr, "brikfall: cannot keep the install's key in %s\n",
                     pcfile::PlayerDir().c_str());
        return 1;
    }
    const std::string player = name.empty() ? DefaultName() : name;
    httplib::Client client(settings.hall);
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(30, 0);
    const std::string body =
        "brikfall-submission 1\nname " + player + "\nkey " + key + "\n" + recording;
    auto res = client.Post("/api/v1/runs", body, "text/plain");
    if (!res) {
        std::fprintf(stderr, "brikfall: cannot reach %s (%s)\n", settings.hall.c_str(),
                     httplib::to_string(res.error()).c_str());
        return 1;
    }
    if (res->status != 202 && res->status != 200) {
        const std::string error = Field(res->body, "error");
        std::fprintf(stderr, "brikfall: the hall refused the session (%d): %s\n", res->status,
                     error.empty() ? "no reason given" : error.c_str());
        return 1;
    }
    const std::string id = Field(res->body, "id");
    std::printf("Sent to %s as run %s: %s/runs/%s\nVerifying...\n", settings.hall.c_str(),
                id.c_str(), settings.hall.c_str(), id.c_str());
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        auto run = client.Get(("/api/v1/runs/" + id).c_str());
        const std::string status = run ? Field(run->body, "status") : "";
        if (status == "verified") {
            std::printf("Verified. The games it holds:\n");
            const std::regex game("\"piece_set\":\"([a-z]+)\".*?\"zone_set\":\"([0-9a-f]+)\".*?"
                                  "\"score\":([0-9]+)");
            for (std::sregex_iterator it(run->body.begin(), run->body.end(), game), stop;
                 it != stop; ++it) {
                const std::string board = "/boards/" + (*it)[1].str() + "/" + (*it)[2].str();
                std::string place = "?";
                if (auto b = client.Get(("/api/v1" + board).c_str())) {
                    const std::regex at("\"place\":([0-9]+),\"run\":" + id + ",");
                    std::smatch m;
                    if (std::regex_search(b->body, m, at)) place = m[1].str();
                }
                std::printf("  %s points (%s pieces): place %s on %s%s\n", (*it)[3].str().c_str(),
                            (*it)[1].str().c_str(), place.c_str(), settings.hall.c_str(),
                            board.c_str());
            }
            return 0;
        }
        if (status == "refused") {
            std::printf("Refused: %s\n", Field(run->body, "reason").c_str());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    std::printf("Still being verified; see %s/runs/%s\n", settings.hall.c_str(), id.c_str());
    return 0;
}

void AfterSession(const std::string& recording) {
    const port::Settings& settings = port::ActiveSettings();
    if (settings.hall.empty() || settings.submit == "off") return;
    if (settings.submit == "on") {
        SubmitCommand(recording, "");
        return;
    }
    std::printf("To send this session to the hall of fame at %s: brikfall --submit\n"
                "(set \"submit = on\" or \"submit = off\" in %s to stop this question)\n",
                settings.hall.c_str(), port::SettingsPath().c_str());
}

} // namespace submit

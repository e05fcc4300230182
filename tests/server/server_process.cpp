/*
 * Starts the real server as a child process and gives tests what they need to talk to it: HTTP
 * clients, submission bodies, recordings and databases. The constructor forks, sends the child's
 * standard error to a log file and, for a serve command, reads the chosen port from the first line
 * of its standard output; clients connect to that port. Stop and Kill both reap the child and
 * clear its pid, which makes a later call or the destructor harmless. A typical test builds a body
 * from a recorded session, posts it, takes the run's id from the answer and polls for the verdict.
 */
#include "server_process.h"
#include "headless_run.h"
#include "server/server_submission.h"

#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// The pointers lead into args' own strings, so args must stay alive and unchanged until exec. The
// closing null marks the end of the list for exec.
std::vector<char*> Argv(std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// Every JSON answer a test's client is given, kept for the check against the API's description
// (tests/server/openapi_answers.py): one line each, in a file of this process's own in the
// folder BRIKFALL_ANSWERS_DIR names (set by ctest; unset, nothing is kept).
void KeepAnswer(const httplib::Request& req, const httplib::Response& res) {
    // Matching the type by its start also accepts one with a charset after it.
    const char* dir = std::getenv("BRIKFALL_ANSWERS_DIR");
    if (dir == nullptr || *dir == '\0' ||
        res.get_header_value("Content-Type").rfind("application/json", 0) != 0)
        return;
    const nlohmann::json line = {
        {"method", req.method}, {"path", req.path}, {"status", res.status}, {"body", res.body}};
    // One lock for every client in the process, so lines from different threads do not mix; the
    // pid in the file name keeps parallel test processes apart.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::ofstream out(std::string(dir) + "/answers-" + std::to_string(getpid()) + ".jsonl",
                      std::ios::app);
    // Indent -1 keeps the object on one line, and replace swaps invalid UTF-8 in a body for a
    // substitute character where dump would otherwise throw.
    out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

} // namespace

ServerProcess::ServerProcess(const std::vector<std::string>& args, const std::string& dir,
                             const std::vector<std::string>& wrapper, bool findData) {
    std::vector<std::string> full = wrapper;
    full.emplace_back(BRIKFALL_SERVER);
    full.insert(full.end(), args.begin(), args.end());
    // Anything but a leading "worker" counts as serving, so a list that starts with an option,
    // such as --play, does too.
    const bool serve = args.empty() || args[0] != "worker";
    // Port 0 lets the system pick a free port, so tests can run side by side; the real number is
    // read back below.
    if (serve && std::find(args.begin(), args.end(), "--listen") == args.end())
        full.insert(full.end(), {"--listen", "127.0.0.1:0"});
    if (!findData) full.insert(full.end(), {"--data", BRIKFALL_DATA_DIR});
    static int serial = 0;
    // The pid and serial give a second server in the same folder its own log, so a restart does
    // not overwrite the first one's.
    logPath_ =
        dir + "/server-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".log";
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
        // The child leaves by _exit, not exit: the static destructors copied from the parent must
        // not run here, or they would remove the test's temporary directories.
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        const int log = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(log, 2);
        std::vector<char*> argv = Argv(full);
        // execvp searches PATH, so a wrapper can be given as a bare command name.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The parent must drop its copy of the write end; otherwise, if the child died before printing
    // a line, the read below would never see the end of the pipe.
    close(out[1]);
    // A worker is not waited for, and its port_ stays 0.
    if (!serve) {
        close(out[0]);
        return;
    }
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    const std::size_t colon = line.rfind(':');
    if (line.rfind("listening on http://", 0) != 0 || colon == std::string::npos)
        throw std::runtime_error("the server did not start: " + line + "\n" + Log());
    port_ = std::atoi(line.c_str() + colon + 1);
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) Stop();
}

std::unique_ptr<httplib::Client> ServerProcess::Client() const {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client->set_read_timeout(30, 0);
    client->set_logger(KeepAnswer);
    return client;
}

std::string ServerProcess::Log() const {
    return ReadFile(logPath_);
}

// Blocks until the process has ended, however long its shutdown takes. A process already stopped
// or killed also gives -1.
int ServerProcess::Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// SIGKILL cannot be caught, so the server gets no chance to finish its work; waitpid still reaps
// it.
void ServerProcess::Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// Runs in dir, so relative paths mean the same as for a server started there. Error output is
// discarded; the exit status is the result.
int RunServerCommand(const std::vector<std::string>& args, const std::string& dir) {
    std::vector<std::string> full{BRIKFALL_SERVER};
    full.insert(full.end(), args.begin(), args.end());
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        std::vector<char*> argv = Argv(full);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Nothing is checked or escaped here, which lets tests build malformed submissions too.
std::string SubmissionBody(const std::string& name, const std::string& key,
                           const std::string& recording) {
    return "brikfall-submission 1\nname " + name + "\nkey " + key + "\n" + recording;
}

// A refusal without duplicate_of does not count.
bool Replayed(const std::string& run) {
    return run.find("\"status\":\"verified\"") != std::string::npos ||
           (run.find("\"status\":\"refused\"") != std::string::npos &&
            run.find("\"duplicate_of\":") != std::string::npos);
}

// Asks every 50 ms; a failed request or a status other than 200 just means another try. At the
// deadline it returns the last body seen, perhaps still queued, or an empty string, so callers
// must check the content.
std::string WaitForVerdict(httplib::Client& client, long long id) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string body;
    while (std::chrono::steady_clock::now() < end) {
        auto res = client.Get(("/api/v1/runs/" + std::to_string(id)).c_str());
        if (res && res->status == 200) {
            body = res->body;
            if (body.find("\"status\":\"queued\"") == std::string::npos &&
                body.find("\"status\":\"running\"") == std::string::npos)
                return body;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return body;
}

// Skips the five characters of "id": and reads the digits after them: {"id":12} gives 12.
long long RunId(const std::string& json) {
    const std::size_t at = json.find("\"id\":");
    return at == std::string::npos ? -1 : std::atoll(json.c_str() + at + 5);
}

// Needs a "t" line with two fields that is not the first line. Only the second field changes: with
// n = 7, "t 5 100" becomes "t 5 107", and the text around it is kept byte for byte.
std::string Variant(const std::string& recording, int n) {
    const std::size_t at = recording.find("\nt ");
    const std::size_t space = recording.find(' ', at + 3);
    const std::size_t end = recording.find('\n', space);
    const long long ms = std::atoll(recording.substr(space + 1, end - space - 1).c_str()) + n;
    return recording.substr(0, space + 1) + std::to_string(ms) + recording.substr(end);
}

const std::string& RecordedSession() {
    static const std::string recording = [] {
        const std::string dir = MakeTempDir();
        const HeadlessResult run =
            RunHeadless(ScriptText("scores_record.txt"), {"--record", dir + "/session.rec"});
        if (run.status != 0) throw std::runtime_error("recording the session failed");
        return ReadFile(dir + "/session.rec");
    }();
    return recording;
}

std::string PostgresUrl() {
    const char* url = std::getenv("BRIKFALL_TEST_POSTGRES");
    return url == nullptr ? std::string() : std::string(url);
}

std::string FreshPostgresDatabase() {
    static int serial = 0;
    const std::string url = PostgresUrl();
    // Unique across parallel test processes by pid and within one by serial, e.g. hall_4711_1.
    const std::string name = "hall_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    PGconn* c = PQconnectdb(url.c_str());
    PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
    // A failed connection shows up here too, since the command cannot succeed without one.
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error("cannot create a database in " + url);
    // The URL's database is the last part of its path.
    const std::size_t slash = url.rfind('/');
    // Swaps the database name after the last slash: a URL ending in /test now ends in
    // /hall_4711_1.
    return url.substr(0, slash + 1) + name;
}

std::string KeyHashOf(const std::string& key) {
    return server::KeyHash(key);
}

// The hall of fame's server as its tests meet it: the real program, started on a free port,
// talked to over HTTP.
#pragma once

#include <httplib.h>

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

// A brikfall-server process (serve or worker) with its log; stopped (SIGTERM) when destroyed.
class ServerProcess {
  public:
    // args follow the program name; a serve command gets --listen 127.0.0.1:0 added (unless it
    // has its own) and waits until it listens. wrapper, when given, is a command that runs the
    // program (its words come first). The build's data is named (--data) unless findData leaves
    // the server to find it.
    ServerProcess(const std::vector<std::string>& args, const std::string& dir,
                  const std::vector<std::string>& wrapper = {}, bool findData = false);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int Port() const { return port_; }
    std::unique_ptr<httplib::Client> Client() const;
    std::string Log() const;
    // SIGTERM, then the exit status (or -1 when killed by a signal).
    int Stop();
    void Kill(); // SIGKILL
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string logPath_;
};

// Runs brikfall-server with args to the end; its exit status.
int RunServerCommand(const std::vector<std::string>& args, const std::string& dir);

// The body of a submission.
std::string SubmissionBody(const std::string& name, const std::string& key,
                           const std::string& recording);
// Waits until the run is no longer queued or running (30 s at most); the run's JSON.
std::string WaitForVerdict(httplib::Client& client, long long id);
// True when the run's answer is a verdict its replay reached: verified, or (the same game sent
// again, as the tests' variants of one recording are) refused as a copy of the run holding it.
bool Replayed(const std::string& run);
// The run id of a 202/200 answer ("id":N), -1 when none.
long long RunId(const std::string& json);
// A recording of a session with a record (tests/scripts/scores_record.txt), made once.
const std::string& RecordedSession();
// The recording with its first host-time line moved by n ms: the same game, another file.
std::string Variant(const std::string& recording, int n);
// The PostgreSQL URL for the tests (BRIKFALL_TEST_POSTGRES), empty when none.
std::string PostgresUrl();
// A fresh empty database of that cluster; its URL.
std::string FreshPostgresDatabase();
// What the server keeps of a key (SHA-256 of "brikfall-key " and the key).
std::string KeyHashOf(const std::string& key);

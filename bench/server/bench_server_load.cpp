// The loads an attacker puts on the hall's HTTP front, from one thread with nonblocking sockets
// (epoll), for bench/server.sh. Two modes, each printing one line of key=value figures:
//
//   bench_server_load slow-idle PORT SLOW IDLE SECONDS BOARD_PATH
//     SLOW connections sending a request's bytes one every 10 s (reconnecting when cut), IDLE
//     kept-alive connections that made one request and wait (reconnecting when closed), while a
//     fresh connection every 100 ms asks for /healthz or the board: answered/sent, p50, p99,
//     worst (ms; a probe unanswered within 5 s counts as not answered and as 5 s).
//   bench_server_load chunked PORT N MEGABYTES SECONDS SERVER_PID RSS_CAP_MB
//     N simultaneous chunked uploads of MEGABYTES each, each stopped when the server answers or
//     closes, all within SECONDS (and stopped when the server's RSS passes RSS_CAP_MB, so that an
//     old front cannot take the machine down): the status, the time to answer (median, worst).
//
// Loopback only. Not a test: figures, noisy on a busy machine.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

int port = 0;
int epollFd = -1;

// A nonblocking connection to the server started (connect in progress), registered with epoll
// under its index; -1 on failure.
int Open(std::size_t index) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
    ev.data.u64 = index;
    epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
    return fd;
}

// Stops waiting for room to write (level-triggered, it would wake the loop all the time).
void ReadOnly(int fd, std::size_t index) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.u64 = index;
    epoll_ctl(epollFd, EPOLL_CTL_MOD, fd, &ev);
}

void Close(int& fd) {
    if (fd >= 0) {
        epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
        close(fd);
    }
    fd = -1;
}

// Sends what it can of bytes from at; false when the connection failed.
bool SendSome(int fd, const std::string& bytes, std::size_t& at) {
    while (at < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n > 0) {
            at += static_cast<std::size_t>(n);
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

// Reads what has come; false when the server closed or reset the connection.
bool ReadSome(int fd, std::string& into, std::size_t keep = 4096) {
    char buf[16384];
    for (;;) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            if (into.size() < keep) into.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) return false;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(at, v.size() - 1)];
}

enum class Kind { Slow, Idle, Probe };

struct Conn {
    Kind kind = Kind::Slow;
    int fd = -1;
    std::string out, in;
    std::size_t sent = 0;   // bytes of out sent
    Clock::time_point next; // slow: its next byte; idle: when to reconnect; probe: its deadline
    Clock::time_point start;
    bool done = false;   // probe: finished
    bool writing = true; // still waiting for room to write
};

int SlowIdle(int slowCount, int idleCount, int seconds, const std::string& board) {
    const std::string slowRequest =
        "GET /healthz HTTP/1.1\r\nHost: bench\r\nX-Slow: " + std::string(4000, 'a') + "\r\n\r\n";
    const std::string idleRequest = "GET /healthz HTTP/1.1\r\nHost: bench\r\n\r\n";
    std::vector<Conn> conns;
    std::mt19937 random(7);
    const auto begin = Clock::now();
    for (int i = 0; i < slowCount + idleCount; ++i) {
        Conn c;
        c.kind = i < slowCount ? Kind::Slow : Kind::Idle;
        c.out = c.kind == Kind::Slow ? slowRequest : idleRequest;
        // The slow ones spread their bytes over the 10 s.
        c.next = begin + std::chrono::milliseconds(c.kind == Kind::Slow ? random() % 10000 : 0);
        conns.push_back(c);
    }
    for (std::size_t i = 0; i < conns.size(); ++i) conns[i].fd = Open(i);
    int reconnects = 0;
    std::vector<double> times;
    int sentProbes = 0, answered = 0;
    auto nextProbe = begin + std::chrono::seconds(2); // the connections settle first
    const auto end = begin + std::chrono::seconds(seconds);
    std::vector<epoll_event> events(1024);
    while (Clock::now() < end || std::any_of(conns.begin(), conns.end(), [](const Conn& c) {
               return c.kind == Kind::Probe && !c.done;
           })) {
        const int n = epoll_wait(epollFd, events.data(), static_cast<int>(events.size()), 10);
        const auto now = Clock::now();
        for (int e = 0; e < n; ++e) {
            const std::size_t index = events[static_cast<std::size_t>(e)].data.u64;
            Conn& c = conns[index];
            if (c.fd < 0 || c.done) continue;
            bool alive = ReadSome(c.fd, c.in) &&
                         !(events[static_cast<std::size_t>(e)].events & (EPOLLERR | EPOLLHUP));
            if (c.kind == Kind::Probe) {
                const bool whole = c.in.find("\r\n\r\n") != std::string::npos && !alive;
                if (whole || !alive) {
                    c.done = true;
                    const bool ok = c.in.rfind("HTTP/1.1 200", 0) == 0;
                    answered += ok;
                    times.push_back(ok ? Ms(now - c.start) : 5000.0);
                    Close(c.fd);
                } else if (c.sent < c.out.size()) {
                    SendSome(c.fd, c.out, c.sent);
                }
                if (c.fd >= 0 && c.writing && c.sent >= c.out.size()) {
                    ReadOnly(c.fd, index);
                    c.writing = false;
                }
                continue;
            }
            if (c.kind == Kind::Idle && alive && c.sent < c.out.size())
                alive = SendSome(c.fd, c.out, c.sent);
            if (alive && c.writing && (c.kind == Kind::Slow || c.sent >= c.out.size())) {
                ReadOnly(c.fd, index);
                c.writing = false;
            }
            if (!alive) {
                // Cut by the server: an attacker comes straight back.
                Close(c.fd);
                ++reconnects;
                c.sent = 0;
                c.writing = true;
                c.in.clear();
                c.next = now + std::chrono::milliseconds(100);
            }
        }
        for (std::size_t i = 0; i < conns.size(); ++i) {
            Conn& c = conns[i];
            if (c.kind == Kind::Probe) {
                if (!c.done && now > c.next) {
                    c.done = true;
                    times.push_back(5000.0);
                    Close(c.fd);
                }
                continue;
            }
            if (c.fd < 0 && now >= c.next && now < end) c.fd = Open(i);
            if (c.kind == Kind::Slow && c.fd >= 0 && now >= c.next && c.sent < c.out.size()) {
                std::string one(1, c.out[c.sent]);
                std::size_t at = 0;
                if (SendSome(c.fd, one, at) && at == 1) ++c.sent;
                c.next = now + std::chrono::seconds(10);
            }
        }
        if (now >= nextProbe && now < end) {
            Conn p;
            p.kind = Kind::Probe;
            p.out = "GET " + std::string(sentProbes % 2 ? board : "/healthz") +
                    " HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n";
            p.start = now;
            p.next = now + std::chrono::seconds(5);
            conns.push_back(p);
            conns.back().fd = Open(conns.size() - 1);
            ++sentProbes;
            nextProbe += std::chrono::milliseconds(100);
        }
    }
    int open = 0;
    for (const Conn& c : conns)
        if (c.kind != Kind::Probe && c.fd >= 0) ++open;
    std::printf("answered=%d/%d p50=%.1fms p99=%.1fms worst=%.1fms held_open=%d reconnects=%d\n",
                answered, sentProbes, Percentile(times, 0.5), Percentile(times, 0.99),
                times.empty() ? 0.0 : *std::max_element(times.begin(), times.end()), open,
                reconnects);
    return 0;
}

long RssMb(const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
    return -1;
}

int Chunked(int count, long megabytes, int seconds, const std::string& pid, long capMb) {
    constexpr std::size_t kPiece = 64u << 10;
    char hex[32];
    std::snprintf(hex, sizeof hex, "%zx\r\n", kPiece);
    const std::string piece = hex + std::string(kPiece, 'x') + "\r\n";
    const std::string head = "POST /api/v1/runs HTTP/1.1\r\nHost: bench\r\nTransfer-Encoding: "
                             "chunked\r\nContent-Type: text/plain\r\n\r\n";
    const auto total = static_cast<std::size_t>(megabytes) << 20;
    struct Upload {
        int fd = -1;
        std::string in, out;
        std::size_t at = 0, body = 0;
        double ms = -1;
        std::string outcome = "unanswered";
    };
    std::vector<Upload> ups(static_cast<std::size_t>(count));
    const auto begin = Clock::now();
    for (std::size_t i = 0; i < ups.size(); ++i) {
        ups[i].fd = Open(i);
        ups[i].out = head;
    }
    std::vector<epoll_event> events(64);
    auto lastRss = begin;
    bool capped = false;
    const auto open = [&] {
        return std::count_if(ups.begin(), ups.end(), [](const Upload& u) { return u.fd >= 0; });
    };
    while (open() > 0 && Clock::now() - begin < std::chrono::seconds(seconds)) {
        const int n = epoll_wait(epollFd, events.data(), static_cast<int>(events.size()), 50);
        const auto now = Clock::now();
        for (int e = 0; e < n; ++e) {
            const auto ev = events[static_cast<std::size_t>(e)];
            Upload& u = ups[ev.data.u64];
            if (u.fd < 0) continue;
            const bool alive = ReadSome(u.fd, u.in);
            if (!u.in.empty() || !alive) {
                u.ms = Ms(now - begin);
                u.outcome = u.in.size() >= 12 ? "status_" + u.in.substr(9, 3) : "closed";
                Close(u.fd);
                continue;
            }
            if (ev.events & EPOLLOUT) {
                bool ok = true;
                while (ok && u.body < total) {
                    if (u.at >= u.out.size()) {
                        u.out = piece;
                        u.at = 0;
                        u.body += kPiece;
                    }
                    const std::size_t before = u.at;
                    ok = SendSome(u.fd, u.out, u.at) && u.at > before && u.at >= u.out.size();
                }
                if (u.body >= total && u.at >= u.out.size() && u.out != "0\r\n\r\n") {
                    u.out = "0\r\n\r\n";
                    u.at = 0;
                    SendSome(u.fd, u.out, u.at);
                    ReadOnly(u.fd, ev.data.u64);
                }
            }
        }
        if (now - lastRss > std::chrono::milliseconds(100)) {
            lastRss = now;
            if (RssMb(pid) > capMb) {
                capped = true;
                break;
            }
        }
    }
    std::vector<double> answered;
    std::string outcomes;
    for (Upload& u : ups) {
        if (u.fd >= 0) Close(u.fd);
        if (u.ms >= 0) answered.push_back(u.ms);
        outcomes += (outcomes.empty() ? "" : ",") + u.outcome;
    }
    std::printf("answered=%zu/%d median=%.0fms worst=%.0fms outcomes=%s%s\n", answered.size(),
                count, Percentile(answered, 0.5),
                answered.empty() ? 0.0 : *std::max_element(answered.begin(), answered.end()),
                outcomes.c_str(), capped ? " stopped=rss-cap" : "");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    RaiseDescriptorLimit();
    epollFd = epoll_create1(0);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "slow-idle" && argc == 7) {
        port = std::atoi(argv[2]);
        return SlowIdle(std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), argv[6]);
    }
    if (mode == "chunked" && argc == 8) {
        port = std::atoi(argv[2]);
        return Chunked(std::atoi(argv[3]), std::atol(argv[4]), std::atoi(argv[5]), argv[6],
                       std::atol(argv[7]));
    }
    std::fprintf(stderr,
                 "usage: bench_server_load slow-idle PORT SLOW IDLE SECONDS BOARD_PATH\n"
                 "       bench_server_load chunked PORT N MEGABYTES SECONDS PID RSS_CAP_MB\n");
    return 2;
}

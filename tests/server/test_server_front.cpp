// The server's HTTP front under the attacks it must hold against: many slow or idle connections,
// a request dribbled past its deadline, bodies too large (chunked or not), one address opening
// too many connections, and a second server started on a port already served. The real program
// over loopback.
#include "headless_run.h"
#include "server_process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const std::string kBoard =
    "/boards/standard/8791e616d6140b8da53a6ba9457406294c36ffd47106e35f2f5f3c219391046b";

// A connected socket, closed with the object.
class Socket {
  public:
    explicit Socket(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Socket() {
        if (fd_ >= 0) close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& other) noexcept : fd_(other.fd_), connected_(other.connected_) {
        other.fd_ = -1;
    }

    bool Connected() const { return connected_; }
    bool Send(const std::string& bytes) {
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // Waits up to ms for something to read: "" on time-out, else what came; closed is set when
    // the server closed (or reset) the connection.
    std::string Receive(int ms, bool& closed) {
        closed = false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return "";
        char buf[4096];
        const ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
            closed = true;
            return "";
        }
        return std::string(buf, static_cast<std::size_t>(n));
    }
    // Reads until the server closes or ms pass.
    std::string ReceiveAll(int ms, bool& closed) {
        std::string all;
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        closed = false;
        while (!closed && Clock::now() < end) all += Receive(100, closed);
        return all;
    }
    int Fd() const { return fd_; }

  private:
    int fd_;
    bool connected_ = false;
};

// Many sockets at once need many descriptors.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The server's peak resident memory (VmHWM), in KB.
long PeakKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Hundreds of connections sending a byte now and then, and hundreds of kept-alive ones left
// idle, take no thread: health probes and board reads are answered meanwhile, each at once.
TEST(Front, SlowSendersAndIdleConnectionsDoNotStarveOthers) {
    RaiseDescriptorLimit();
    const std::string dir = MakeTempDir();
    ServerProcess server({"--workers", "0", "--connections-per-address", "2000"}, dir);
    constexpr int kEach = 300;
    std::vector<Socket> slow, idle;
    for (int i = 0; i < kEach; ++i) {
        slow.emplace_back(server.Port());
        ASSERT_TRUE(slow.back().Connected());
        ASSERT_TRUE(slow.back().Send("GET /healthz HTTP/1.1\r\nHo"));
    }
    for (int i = 0; i < kEach; ++i) {
        idle.emplace_back(server.Port());
        ASSERT_TRUE(idle.back().Connected());
        ASSERT_TRUE(idle.back().Send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
        bool closed = false;
        std::string answer;
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (answer.find("\r\n\r\nok\n") == std::string::npos && !closed && Clock::now() < end)
            answer += idle.back().Receive(100, closed);
        ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
        ASSERT_FALSE(closed);
    }
    auto client = server.Client();
    client->set_read_timeout(5, 0);
    client->set_connection_timeout(5, 0);
    for (int round = 0; round < 10; ++round) {
        // The slow ones send another byte each round, as a slow attacker would.
        for (Socket& s : slow) s.Send("s");
        for (const std::string& path : {std::string("/healthz"), kBoard}) {
            const auto start = Clock::now();
            auto res = client->Get(path.c_str());
            ASSERT_TRUE(res) << path << " round " << round;
            EXPECT_EQ(res->status, 200) << path;
            EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << path;
        }
    }
    // The idle ones are still open and still served.
    bool closed = false;
    ASSERT_TRUE(idle.front().Send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(idle.front().ReceiveAll(2000, closed).rfind("HTTP/1.1 200", 0), 0u);
}

// A request must arrive whole within its deadlines, counted from its start: bytes that keep
// coming do not keep the connection. The headers' deadline and the body's, shortened here.
TEST(Front, ARequestDribbledPastItsDeadlineIsCut) {
    const std::string dir = MakeTempDir();
    ServerProcess server({"--workers", "0", "--header-seconds", "2", "--body-seconds", "2"}, dir);
    struct Case {
        const char* what;
        std::string start; // sent at once
    };
    const std::vector<Case> cases{
        {"headers", "GET /healthz HTTP/1.1\r\nHost: x\r\n"},
        {"body", "POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n"},
    };
    for (const Case& c : cases) {
        Socket s(server.Port());
        ASSERT_TRUE(s.Connected());
        const auto start = Clock::now();
        ASSERT_TRUE(s.Send(c.start));
        bool closed = false;
        // A byte every 200 ms; the server must end the connection after about 2 s.
        while (!closed && Clock::now() - start < std::chrono::seconds(8)) {
            s.Send(c.what == std::string("headers") ? "X" : "y");
            s.Receive(200, closed);
        }
        const auto took = Clock::now() - start;
        EXPECT_TRUE(closed) << c.what;
        EXPECT_GE(took, std::chrono::milliseconds(1500)) << c.what;
        EXPECT_LT(took, std::chrono::seconds(6)) << c.what;
    }
    // The server is still there for others.
    auto res = server.Client()->Get("/healthz");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

// A body past the 512 KB the server takes is refused while it comes, chunked or with its
// length given: 413 with the reason at once, and the server's memory does not grow by the body.
TEST(Front, OversizedBodiesAreRefusedAtOnceWithoutGrowingTheServer) {
    const std::string dir = MakeTempDir();
    ServerProcess server({"--workers", "0"}, dir);
    constexpr std::size_t kBody = 64u << 20;
    constexpr std::size_t kPiece = 64u << 10;
    struct Case {
        const char* what;
        bool chunked;
    };
    for (const Case& c : {Case{"chunked", true}, Case{"with its length", false}}) {
        // The server's usual peak first, from a few ordinary requests.
        server.Client()->Get("/healthz");
        const long before = PeakKb(server.Pid());
        ASSERT_GT(before, 0);
        Socket s(server.Port());
        ASSERT_TRUE(s.Connected());
        const auto start = Clock::now();
        ASSERT_TRUE(s.Send(std::string("POST /api/v1/runs HTTP/1.1\r\nHost: x\r\n") +
                           (c.chunked ? "Transfer-Encoding: chunked\r\n"
                                      : "Content-Length: " + std::to_string(kBody) + "\r\n") +
                           "\r\n"));
        char hex[32];
        std::snprintf(hex, sizeof hex, "%zx\r\n", kPiece);
        const std::string piece =
            c.chunked ? hex + std::string(kPiece, 'x') + "\r\n" : std::string(kPiece, 'x');
        // Sends the body until the server answers or closes.
        std::string answer;
        bool closed = false;
        std::size_t sent = 0;
        while (!closed && Clock::now() - start < std::chrono::seconds(20)) {
            pollfd p{s.Fd(), static_cast<short>(POLLIN | (sent < kBody ? POLLOUT : 0)), 0};
            if (poll(&p, 1, 200) <= 0) continue;
            if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                answer += s.Receive(0, closed);
                if (answer.find("KB the server takes") != std::string::npos) break;
            } else if (p.revents & POLLOUT) {
                const ssize_t n = send(s.Fd(), piece.data(), piece.size(), MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
        }
        const auto took = Clock::now() - start;
        EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << c.what << ": " << answer;
        EXPECT_NE(answer.find("{\"error\":\"the submission is larger than the 512 KB the server "
                              "takes\"}"),
                  std::string::npos)
            << c.what;
        EXPECT_LT(took, std::chrono::seconds(5)) << c.what;
        EXPECT_LT(sent, kBody / 2) << c.what << ": the server read the body on";
        // A quarter of the body: far below holding it, and above what reading and answering
        // cost a build under the sanitizers, whose shadow memory grows with any use.
        const long after = PeakKb(server.Pid());
        EXPECT_LT(after - before, static_cast<long>(kBody / 4 / 1024))
            << c.what << ": peak " << before << " KB, then " << after << " KB";
    }
}

// One address holds at most the connections it is allowed; the next is told so and closed, and
// once one of its connections closes it may open another.
TEST(Front, ConnectionsFromOneAddressAreCapped) {
    const std::string dir = MakeTempDir();
    ServerProcess server({"--workers", "0", "--connections-per-address", "4"}, dir);
    std::vector<Socket> held;
    for (int i = 0; i < 4; ++i) {
        held.emplace_back(server.Port());
        ASSERT_TRUE(held.back().Connected());
        // Each answered, so each is counted by the server before the next.
        ASSERT_TRUE(held.back().Send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
        bool closed = false;
        EXPECT_EQ(held.back().Receive(5000, closed).rfind("HTTP/1.1 200", 0), 0u);
    }
    {
        Socket extra(server.Port());
        ASSERT_TRUE(extra.Connected());
        bool closed = false;
        const std::string answer = extra.ReceiveAll(5000, closed);
        EXPECT_EQ(answer.rfind("HTTP/1.1 429", 0), 0u) << answer;
        EXPECT_NE(answer.find("Retry-After: 5"), std::string::npos) << answer;
        EXPECT_TRUE(closed);
    }
    held.pop_back();
    // The server learns of the close a moment later.
    bool served = false;
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!served && Clock::now() < end) {
        Socket again(server.Port());
        again.Send("GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        bool closed = false;
        served = again.ReceiveAll(5000, closed).rfind("HTTP/1.1 200", 0) == 0;
    }
    EXPECT_TRUE(served);
}

// A second server on a port already served does not share it: it says why and ends with status
// 1, and the first one keeps answering.
TEST(Front, ASecondServerOnTheSamePortExitsWithItsReason) {
    const std::string dir = MakeTempDir();
    ServerProcess first({"--workers", "1"}, dir);
    const std::string listen = "127.0.0.1:" + std::to_string(first.Port());
    const CommandResult second =
        RunCommand("cd '" + dir + "' && " BRIKFALL_SERVER " --listen " + listen +
                   " --data " BRIKFALL_DATA_DIR " --db second.db --workers 1 2>&1");
    EXPECT_EQ(second.status, 1) << second.out;
    EXPECT_NE(
        second.out.find("brikfall-server: cannot listen on " + listen + ": Address already in use"),
        std::string::npos)
        << second.out;
    EXPECT_EQ(second.out.find("listening on"), std::string::npos) << second.out;
    auto res = first.Client()->Get("/healthz");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

} // namespace

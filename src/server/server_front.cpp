// Boost.Beast on Boost.Asio: its parser holds a request to a header limit and a body limit while
// reading (chunked bodies too), and its stream's timer is a deadline for a whole operation rather
// than for each byte, so that a client dribbling bytes cannot hold a connection forever. The only
// file of the server that includes Boost.
#include "server/server_front.h"
#include "server/server_format.h"
#include "server/server_handler_pool.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace server {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using Tcp = net::ip::tcp;

// A request's line and headers: far more than any browser or our client sends.
constexpr std::uint32_t kHeaderLimit = 16 * 1024;
// After a refusal that leaves a body unread, what the client still sends is read and dropped a
// while, so that the answer is not lost to a reset while it writes; then the connection closes.
constexpr std::chrono::seconds kLingerTime{3};
constexpr std::size_t kLingerBytes = 8u << 20;
// Descriptors kept for the store, the verifier children and the log, outside the connection cap.
constexpr rlim_t kSpareDescriptors = 256;
// Whole requests waiting for a handler thread; past this, 503 at once.
constexpr std::size_t kQueuedRequests = 4096;

// What every connection shares: the options, the router, the counts the caps are kept by.
struct Front {
    Front(const FrontOptions& o, const Router& r)
        : options(o), router(r), pool(o.handlerThreads, kQueuedRequests) {}
    const FrontOptions& options;
    const Router& router;
    HandlerPool pool;
    std::atomic<bool> stopping{false};
    std::atomic<int> busy{0}; // requests read whose answer is not written yet
    std::mutex countMutex;
    int open = 0;
    std::unordered_map<std::string, int> perAddress;

    // 0 when a connection from addr may open (and is counted), else the status to refuse it with.
    int Admit(const std::string& addr) {
        std::lock_guard lock(countMutex);
        if (open >= options.maxConnections) return 503;
        int& n = perAddress[addr];
        if (n >= options.connectionsPerAddress) {
            if (n == 0) perAddress.erase(addr);
            return 429;
        }
        ++n;
        ++open;
        return 0;
    }
    void Closed(const std::string& addr) {
        std::lock_guard lock(countMutex);
        --open;
        const auto it = perAddress.find(addr);
        if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
    }
};

bool Quiet(const beast::error_code& ec) {
    // The client went away or took too long: nothing to answer.
    return ec == http::error::end_of_stream || ec == http::error::partial_message ||
           ec == beast::error::timeout || ec == net::error::operation_aborted ||
           ec == net::error::connection_reset || ec == net::error::eof ||
           ec == net::error::broken_pipe;
}

class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(Tcp::socket socket, Front& front, std::string addr, bool counted)
        : stream_(std::move(socket)), front_(front), addr_(std::move(addr)), counted_(counted) {}
    ~Session() {
        if (counted_) front_.Closed(addr_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Start() {
        net::dispatch(stream_.get_executor(),
                      beast::bind_front_handler(&Session::WaitRequest, shared_from_this()));
    }
    // Past a connection cap: a short answer, then the connection closes.
    void Refuse(int status) {
        net::dispatch(stream_.get_executor(), [self = shared_from_this(), status] {
            Response res;
            res.status = status;
            res.SetHeader("Retry-After", "5");
            res.SetContent(status == 429 ? "too many connections from this address\n"
                                         : "the server is busy, try again later\n",
                           "text/plain");
            self->Write(std::move(res), true, true);
        });
    }

  private:
    // Waits for the first byte of a request, as long as a kept-alive connection may stay idle.
    void WaitRequest() {
        if (front_.stopping) return;
        if (buffer_.size() > 0) return ReadHeader();
        buffer_.shrink_to_fit();
        stream_.expires_after(std::chrono::seconds(front_.options.idleSeconds));
        stream_.async_read_some(buffer_.prepare(1024),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    if (ec) return;
                                    self->buffer_.commit(n);
                                    self->ReadHeader();
                                });
    }

    // The request's line and headers must all come within the header deadline, however the
    // bytes trickle.
    void ReadHeader() {
        req_ = Request();
        req_.remoteAddr = addr_;
        head_ = false;
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        parser_->body_limit(front_.options.maxBodyBytes);
        stream_.expires_after(std::chrono::seconds(front_.options.headerSeconds));
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
    }

    void OnHeader(beast::error_code ec) {
        if (parser_->is_header_done()) {
            const auto& h = parser_->get();
            req_.method = std::string(h.method_string());
            req_.target = std::string(h.target());
            ParseTarget(req_);
        }
        if (ec) return Failed(ec);
        stream_.expires_after(std::chrono::seconds(front_.options.bodySeconds));
        // A client that asks first is told to send its body (the limit was checked already).
        const auto expect = parser_->get()[http::field::expect];
        if (beast::iequals(expect, "100-continue") && !parser_->is_done()) {
            static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            net::async_write(stream_, net::buffer(kContinue, sizeof kContinue - 1),
                             [self = shared_from_this()](beast::error_code e, std::size_t) {
                                 if (e) return;
                                 self->ReadBody();
                             });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        if (parser_->is_done()) return Dispatch();
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) return self->Failed(ec);
                             self->Dispatch();
                         });
    }

    // A request that could not be read whole: answered when the client can still hear why,
    // else the connection just closes.
    void Failed(beast::error_code ec) {
        if (Quiet(ec)) return;
        Response res;
        res.status = ec == http::error::body_limit     ? 413
                     : ec == http::error::header_limit ? 431
                                                       : 400;
        front_.router.Refused(req_, res);
        Write(std::move(res), true, true);
    }

    // The whole request goes to a handler thread; the answer comes back to this connection's
    // strand to be written.
    void Dispatch() {
        req_.body = std::move(parser_->get().body());
        keepAlive_ = parser_->get().keep_alive();
        head_ = req_.method == "HEAD";
        parser_.reset();
        ++front_.busy;
        answering_ = true;
        const bool queued = front_.pool.Post([self = shared_from_this()] {
            auto res = std::make_shared<Response>();
            self->front_.router.Answer(self->req_, *res);
            net::post(self->stream_.get_executor(),
                      [self, res] { self->Write(std::move(*res), !self->keepAlive_, false); });
        });
        if (!queued) {
            Response res;
            res.status = 503;
            front_.router.Refused(req_, res);
            Write(std::move(res), !keepAlive_, false);
        }
    }

    // Writes the answer; then waits for the next request, or closes (after a linger when a
    // request was left unread).
    void Write(Response res, bool close, bool linger) {
        close = close || front_.stopping;
        auto out = std::make_shared<http::response<http::string_body>>();
        out->version(11);
        out->result(static_cast<unsigned>(res.status));
        for (const auto& [name, value] : res.headers) out->set(name, value);
        const std::size_t length = res.body.size();
        if (!head_) out->body() = std::move(res.body);
        out->set(http::field::content_length, std::to_string(length));
        out->keep_alive(!close);
        stream_.expires_after(std::chrono::seconds(front_.options.writeSeconds));
        http::async_write(
            stream_, *out,
            [self = shared_from_this(), out, close, linger](beast::error_code ec, std::size_t) {
                if (self->answering_) {
                    self->answering_ = false;
                    --self->front_.busy;
                }
                if (ec) return;
                if (!close) return self->WaitRequest();
                if (linger) return self->Linger();
                beast::error_code ignored;
                self->stream_.socket().shutdown(Tcp::socket::shutdown_send, ignored);
            });
    }

    // The answer is out; what the client still sends of a body we refused is read and dropped
    // (a little, for a little while) so that its reading of our answer is not cut by a reset.
    void Linger() {
        beast::error_code ignored;
        stream_.socket().shutdown(Tcp::socket::shutdown_send, ignored);
        buffer_.consume(buffer_.size());
        stream_.expires_after(kLingerTime);
        Drain();
    }
    void Drain() {
        stream_.async_read_some(buffer_.prepare(16 * 1024),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    self->drained_ += n;
                                    if (ec || self->drained_ > kLingerBytes) return;
                                    self->Drain();
                                });
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Front& front_;
    std::string addr_;
    bool counted_;
    Request req_;
    bool keepAlive_ = true, head_ = false, answering_ = false;
    std::size_t drained_ = 0;
};

class Listener : public std::enable_shared_from_this<Listener> {
  public:
    Listener(net::io_context& ioc, Tcp::acceptor acceptor, Front& front)
        : ioc_(ioc), acceptor_(std::move(acceptor)), retry_(acceptor_.get_executor()),
          front_(front) {}
    void Accept() {
        acceptor_.async_accept(net::make_strand(ioc_),
                               beast::bind_front_handler(&Listener::OnAccept, shared_from_this()));
    }
    void Close() {
        net::post(acceptor_.get_executor(), [self = shared_from_this()] {
            beast::error_code ignored;
            self->acceptor_.close(ignored);
            self->retry_.cancel();
        });
    }

  private:
    void OnAccept(beast::error_code ec, Tcp::socket socket) {
        if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
        if (ec) {
            // Out of descriptors or memory for a moment: try again shortly rather than spin.
            retry_.expires_after(std::chrono::milliseconds(100));
            retry_.async_wait([self = shared_from_this()](beast::error_code e) {
                if (!e) self->Accept();
            });
            return;
        }
        beast::error_code ignored;
        // Headers and body go out in two writes: without this, Nagle's algorithm meets the
        // client's delayed acknowledgement and every answer on a kept-alive connection waits
        // 40 ms.
        socket.set_option(Tcp::no_delay(true), ignored);
        const auto endpoint = socket.remote_endpoint(ignored);
        auto address = endpoint.address();
        if (address.is_v6() && address.to_v6().is_v4_mapped())
            address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
        std::string addr = address.to_string();
        const int refusal = front_.Admit(addr);
        auto session =
            std::make_shared<Session>(std::move(socket), front_, std::move(addr), refusal == 0);
        if (refusal == 0)
            session->Start();
        else
            session->Refuse(refusal);
        Accept();
    }

    net::io_context& ioc_;
    Tcp::acceptor acceptor_;
    net::steady_timer retry_;
    Front& front_;
};

// Many connections need many descriptors: the soft limit goes up to the hard one. The
// connection cap stays under it, with room for everything else the server opens.
int ConnectionCap(int wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return wanted;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY) return wanted;
    const rlim_t room = limit.rlim_cur > 2 * kSpareDescriptors ? limit.rlim_cur - kSpareDescriptors
                                                               : limit.rlim_cur / 2;
    return static_cast<int>(std::min<rlim_t>(room, static_cast<rlim_t>(wanted)));
}

} // namespace

bool RunFront(const FrontOptions& given, const Router& router, std::atomic<bool>& stop) {
    FrontOptions options = given;
    options.maxConnections = ConnectionCap(options.maxConnections);
    Front front(options, router);
    const int ioThreads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    net::io_context ioc(ioThreads);

    const std::string where = options.host + ":" + std::to_string(options.port);
    // Accepting and closing on one strand: the stop comes from another thread.
    Tcp::acceptor acceptor(net::make_strand(ioc));
    beast::error_code ec;
    Tcp::resolver resolver(ioc);
    const auto found =
        resolver.resolve(options.host, std::to_string(options.port),
                         Tcp::resolver::passive | Tcp::resolver::numeric_service, ec);
    if (!ec && found.empty()) ec = net::error::host_not_found;
    Tcp::endpoint endpoint;
    if (!ec) endpoint = *found.begin();
    if (!ec) acceptor.open(endpoint.protocol(), ec);
    // Reuse of an address only lets a restarted server listen while its old connections wait
    // out their TIME_WAIT; a second server on a listening port is still refused (no
    // SO_REUSEPORT).
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(4096, ec);
    if (ec) {
        std::fprintf(stderr, "brikfall-server: cannot listen on %s: %s\n", where.c_str(),
                     ec.message().c_str());
        Log("kind=error message=" + Json("cannot listen on " + where + ": " + ec.message()));
        return false;
    }
    const int port = acceptor.local_endpoint().port();
    std::printf("listening on http://%s:%d/\n", options.host.c_str(), port);
    std::fflush(stdout);

    auto listener = std::make_shared<Listener>(ioc, std::move(acceptor), front);
    listener->Accept();
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(ioThreads));
    for (int i = 0; i < ioThreads; ++i) threads.emplace_back([&ioc] { ioc.run(); });

    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // No new connection or request; the answers being made are finished and written.
    front.stopping = true;
    listener->Close();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (front.busy > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ioc.stop();
    for (std::thread& t : threads) t.join();
    front.pool.Stop();
    return true;
}

} // namespace server

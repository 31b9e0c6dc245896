/*
 * Runs the game for one browser page, with the network and the game on two threads. The calling
 * thread runs the Asio loop, which answers HTTP requests, upgrades one connection to a WebSocket
 * and puts its input into a locked queue. The game thread empties that queue between frames, runs
 * a frame and posts the resulting messages back to the network loop. Connection numbers tie events
 * and messages to one page, so leftovers of a closed page are ignored. The command prepares the
 * store and binds the port before the game thread starts; the game's end then stops the network
 * loop, after which the thread is joined.
 */
#include "serve.h"

#include <sys/random.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "options.h"
#include "platform/text_file.h"
#include "platform/world.h"
#include "runner.h"
#include "serve_input.h"
#include "serve_view.h"

#ifndef CITYDRIVE_WEB_DIR
// Used when the build names no directory; a non-empty CITYDRIVE_WEB in the environment overrides
// it at run time.
#define CITYDRIVE_WEB_DIR "web"
#endif

namespace cd {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// What a page may send: a person's input is a few messages per frame at most.
constexpr double kMessagesPerSecond = 240;
// A full allowance lets 480 messages through at once; after that it takes two quiet seconds at 240
// a second to fill again.
constexpr double kMessageBurst = 480;
// Frames queued for a page that does not read them: past this the page is too far behind to play.
constexpr std::size_t kMaxQueuedBytes = 16u << 20;

// PlayerSession::close compares its reason with this text to choose the close code, so a refusal
// for a taken seat must pass this constant.
const char* const kOtherTab = "this game is being played in another tab";

// The page's files, read once at start.
struct Page {
  std::string html, script, style;
};

struct ServeSettings {
  std::string host = "127.0.0.1";
  uint16_t port = 8080;
  // Set by any --host, even one that names 127.0.0.1.
  bool tokenRequired = false;
  PlayOptions play;
};

// Events from the network side to the game, in order.
struct Connected {
  // From Server::nextId, which starts at 1, so GameLoop can use 0 for no page.
  uint64_t connection;
};
struct Disconnected {
  uint64_t connection;
};
struct Input {
  uint64_t connection;
  serve::PageInput input;
  // Stamped on the network thread when the event is built; GameLoop measures the input's wait from
  // here.
  std::chrono::steady_clock::time_point arrived = std::chrono::steady_clock::now();
};
struct Stop {};
using Event = std::variant<Connected, Disconnected, Input, Stop>;

// The queue between the threads: the network side pushes, the game's thread takes. The mutex
// guards both the events and the stop flag.
class Inbox {
 public:
  void push(Event e) {
    {
      std::lock_guard lock(m_);
      events_.push_back(std::move(e));
    }
    // Wakes a game that waits without a deadline. One that waits for its next frame finds the stop
    // flag unset and sleeps on.
    cv_.notify_one();
  }
  // Waits until `until` (or, without it, until something arrives), then takes everything.
  std::deque<Event> take(std::optional<std::chrono::steady_clock::time_point> until) {
    std::unique_lock lock(m_);
    if (until) {
      // Between frames just a stop ends the wait early, so input gathers until the frame is due
      // and is applied in one batch. The result may be empty.
      cv_.wait_until(lock, *until, [&] { return stopping_; });
    } else {
      // Nobody plays, so there is no frame to keep time for and the thread sleeps until an event
      // comes.
      cv_.wait(lock, [&] { return !events_.empty(); });
    }
    return std::exchange(events_, {});
  }
  void stopSoon() {
    {
      // Flag and event change under one lock: the flag cuts a timed wait short, the event ends the
      // game loop. A second call does no harm.
      std::lock_guard lock(m_);
      stopping_ = true;
      events_.push_back(Stop{});
    }
    cv_.notify_one();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Event> events_;
  bool stopping_ = false;
};

// Makes 32 hex digits from 16 random bytes. An empty result means failure, with the reason in
// `error`.
std::string randomToken(std::string& error) {
  unsigned char bytes[16];
  std::size_t got = 0;
  // getrandom may be interrupted by a signal or return fewer bytes than asked, so the loop goes on
  // from what it has.
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::string("--host: no token from the operating system's random source: ") + std::strerror(errno);
      return {};
    }
    got += static_cast<std::size_t>(n);
  }
  std::string hex;
  for (unsigned char b : bytes) {
    // Two digits and the terminating zero; the padding keeps byte 7 as "07", so the length stays
    // fixed.
    char d[3];
    std::snprintf(d, sizeof d, "%02x", b);
    hex += d;
  }
  return hex;
}

// Gathers the differences of all bytes instead of returning at the first, so the time taken does
// not tell how many leading characters matched.
bool sameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Finds the first parameter of that name: "/ws?a=1&token=ab" with "token" skips "a=1" and gives
// "ab". Nothing is percent-decoded, which the hex token does not need. A missing parameter gives
// an empty string.
std::string queryValue(std::string_view target, std::string_view name) {
  std::size_t q = target.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view query = target.substr(q + 1);
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view part = query.substr(0, amp);
    // The test for '=' right after the name keeps "tokens=x" from matching "token".
    if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=')
      return std::string(part.substr(name.size() + 1));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

class Server;

// The player's page: one WebSocket.
class PlayerSession : public std::enable_shared_from_this<PlayerSession> {
 public:
  // Must be owned by a shared_ptr: the pending handlers hold the session alive, while the server
  // keeps just a weak pointer to it.
  PlayerSession(Server& server, tcp::socket socket, uint64_t id) : server_(server), ws_(std::move(socket)), id_(id) {}

  template <class Request>
  void accept(const Request& request);
  void send(std::shared_ptr<const std::string> text);
  void close(const std::string& reason);
  uint64_t id() const { return id_; }

 private:
  void read();
  void onRead(beast::error_code ec);
  void write();
  void ended();
  bool withinRate();

  Server& server_;
  websocket::stream<beast::tcp_stream> ws_;
  uint64_t id_;
  // True once this page has the seat; a page turned away leaves it false, and its end is not
  // reported to the game.
  bool player_ = false;
  bool closing_ = false;
  // A read and a write can both fail on the same lost connection; this lets the seat be given up
  // once.
  bool ended_ = false;
  beast::flat_buffer buffer_;
  // The front message is the one being written and must stay until its write completes.
  std::deque<std::shared_ptr<const std::string>> queue_;
  // Bytes in queue_, the message being written included.
  std::size_t queued_ = 0;
  double allowance_ = kMessageBurst;
  std::chrono::steady_clock::time_point lastMessage_ = std::chrono::steady_clock::now();
};

// A browser's HTTP connection: the page's files, or the way to the WebSocket.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(Server& server, tcp::socket socket) : server_(server), stream_(std::move(socket)) {}
  void run() { read(); }

 private:
  void read();
  void onRead(beast::error_code ec);
  void respond(http::status status, std::string body, const char* type, bool keepAlive);

  Server& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  // A parser handles a single message, so read() builds a new one for each request on a kept
  // connection.
  std::optional<http::request_parser<http::string_body>> parser_;
};

// Accepts connections, decides who may connect and keeps the player's seat. The seat and the
// session state have no lock because one thread runs io_; the game's thread calls just deliver and
// finish, which post their work there.
class Server {
 public:
  Server(asio::io_context& io, const ServeSettings& settings, Page page, std::string token, Inbox& inbox)
      : io_(io), settings_(settings), page_(std::move(page)), token_(std::move(token)), inbox_(inbox),
        acceptor_(io) {}

  // Binds the address; empty on success, else why not.
  std::string listen() {
    beast::error_code ec;
    tcp::endpoint at(asio::ip::make_address(settings_.host, ec), settings_.port);
    if (ec) return "--host: not an IP address: '" + settings_.host + "'";
    // Each step runs only if the one before succeeded, so `ec` still holds the first failure at
    // the end.
    acceptor_.open(at.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(at, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return "cannot listen on " + hostPort(settings_.port) + ": " + ec.message();
    // With port 0 the system picks one, so the real number is read back for the printed address
    // and the Host check.
    port_ = acceptor_.local_endpoint().port();
    hosts_ = {hostPort(port_)};
    if (!settings_.tokenRequired && settings_.host == "127.0.0.1") hosts_.push_back("localhost:" + std::to_string(port_));
    accept();
    return {};
  }

  // Needs listen() to have succeeded, since the port is known from then on.
  std::string address() const {
    return "http://" + hostPort(port_) + "/" + (settings_.tokenRequired ? "?token=" + token_ : "");
  }

  // Why a request is refused (403), empty when it may go on: it names this server as its host
  // (no other name that resolves here), carries the token where one is required, and a
  // WebSocket comes from this server's own page.
  template <class Request>
  std::string refusal(const Request& r, bool websocket) const {
    // A request without a Host header gives an empty string here, which is not in the list and so
    // is refused.
    std::string host(r[http::field::host]);
    if (std::find(hosts_.begin(), hosts_.end(), host) == hosts_.end()) return "this server does not serve that host";
    if (settings_.tokenRequired && !sameSecret(queryValue(std::string_view(r.target().data(), r.target().size()), "token"), token_))
      return "this address needs the token the server printed";
    // A missing Origin is refused too, because it reads as empty. Plain page requests are not
    // asked for one.
    if (websocket && std::string(r[http::field::origin]) != "http://" + host)
      return "a page of another site may not play this game";
    return {};
  }

  const Page& page() const { return page_; }
  Inbox& inbox() { return inbox_; }
  uint64_t nextId() { return ++connections_; }

  // The player's seat: one page at a time.
  bool takeSeat(const std::shared_ptr<PlayerSession>& s) {
    // The pointer is weak, so a session that is gone no longer holds the seat.
    if (player_.lock()) return false;
    player_ = s;
    inbox_.push(Connected{s->id()});
    return true;
  }
  void leaveSeat(uint64_t id) {
    // A session that does not hold the seat must not clear it for the page that does.
    if (auto p = player_.lock(); p && p->id() != id) return;
    player_.reset();
    inbox_.push(Disconnected{id});
  }
  // From the game's thread: a frame's messages for the page of `connection`.
  void deliver(uint64_t connection, std::vector<std::string> messages) {
    asio::post(io_, [this, connection, messages = std::move(messages)]() mutable {
      // The page may have changed between the post and now; the number keeps frames made for the
      // old page from reaching the new one.
      auto p = player_.lock();
      if (!p || p->id() != connection) return;  // that page went away
      for (std::string& m : messages) p->send(std::make_shared<const std::string>(std::move(m)));
    });
  }
  // From the game's thread: the game is over; the page is told why, then the server stops.
  void finish(std::string why) {
    asio::post(io_, [this, why] {
      // Aborts the pending accept, whose handler then returns without starting another.
      acceptor_.close();
      if (auto p = player_.lock()) p->close(why);
      // Give the close a moment to leave, then stop.
      auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(200));
      // The handler holds the timer, which would otherwise be destroyed at once and cancel its own
      // wait. Stopping io_ lets serveCommand go on even while connections or the signal wait are
      // still pending.
      timer->async_wait([this, timer](beast::error_code) { io_.stop(); });
    });
  }

 private:
  std::string hostPort(uint16_t port) const {
    // An IPv6 address needs brackets before a port: "::1" with 8080 becomes "[::1]:8080".
    bool v6 = settings_.host.find(':') != std::string::npos;
    return (v6 ? "[" + settings_.host + "]" : settings_.host) + ":" + std::to_string(port);
  }
  void accept() {
    acceptor_.async_accept(asio::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
      if (ec) {
        // A closed acceptor ends the chain; after another error the server goes on accepting.
        if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
      } else {
        std::make_shared<HttpSession>(*this, std::move(socket))->run();
      }
      accept();
    });
  }

  asio::io_context& io_;
  ServeSettings settings_;
  Page page_;
  std::string token_;
  Inbox& inbox_;
  tcp::acceptor acceptor_;
  uint16_t port_ = 0;
  std::vector<std::string> hosts_;
  uint64_t connections_ = 0;
  std::weak_ptr<PlayerSession> player_;
};

void HttpSession::read() {
  parser_.emplace();
  // Past these limits the read fails and onRead answers with a 400.
  parser_->header_limit(8 * 1024);
  parser_->body_limit(1024);
  // Set anew for each request, so it also ends a kept connection that stays idle for 30 seconds.
  stream_.expires_after(std::chrono::seconds(30));
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
}

void HttpSession::respond(http::status status, std::string body, const char* type, bool keepAlive) {
  auto res = std::make_shared<http::response<http::string_body>>(status, 11);
  res->set(http::field::server, "citydrive");
  res->set(http::field::content_type, type);
  res->set(http::field::cache_control, "no-store");
  res->set("X-Content-Type-Options", "nosniff");
  res->set("X-Frame-Options", "DENY");
  res->set("Referrer-Policy", "no-referrer");
  res->set("Content-Security-Policy",
           "default-src 'self'; connect-src 'self'; img-src 'self' data:; frame-ancestors 'none'");
  res->keep_alive(keepAlive);
  res->body() = std::move(body);
  // Fills in the length header from the body, so it must follow the body.
  res->prepare_payload();
  // The write refers to the response, so the handler holds it until the write is done.
  http::async_write(stream_, *res, [self = shared_from_this(), res, keepAlive](beast::error_code ec, std::size_t) {
    if (ec || !keepAlive) {
      self->stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
      return;
    }
    // The next request is read after this answer has gone out, which keeps answers in order.
    self->read();
  });
}

void HttpSession::onRead(beast::error_code ec) {
  // The browser closed between requests or stayed silent too long; there is nothing to answer.
  if (ec == http::error::end_of_stream || ec == beast::error::timeout) {
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    return;
  }
  if (ec) {
    // A request too large or not HTTP: answered once, then the connection closes.
    if (ec != asio::error::operation_aborted && ec != asio::error::connection_reset)
      respond(http::status::bad_request, "bad request: " + ec.message() + "\n", "text/plain; charset=utf-8", false);
    return;
  }
  // A reference into the parser, valid until read() replaces it or release() empties it.
  const auto& req = parser_->get();
  const bool upgrade = websocket::is_upgrade(req);
  if (std::string why = server_.refusal(req, upgrade); !why.empty()) {
    respond(http::status::forbidden, why + "\n", "text/plain; charset=utf-8", false);
    return;
  }
  std::string_view target(req.target().data(), req.target().size());
  // Without a '?' the whole target is the path; "/app.js?token=ab" gives "/app.js".
  std::string_view path = target.substr(0, target.find('?'));
  if (upgrade) {
    if (path != "/ws") {
      respond(http::status::not_found, "not found\n", "text/plain; charset=utf-8", false);
      return;
    }
    // The socket moves to the new session. This one starts no further operation and goes away once
    // its handler returns.
    auto session = std::make_shared<PlayerSession>(server_, stream_.release_socket(), server_.nextId());
    session->accept(parser_->release());
    return;
  }
  if (req.method() != http::verb::get) {
    respond(http::status::method_not_allowed, "only GET\n", "text/plain; charset=utf-8", false);
    return;
  }
  const Page& page = server_.page();
  bool keep = req.keep_alive();
  if (path == "/") {
    respond(http::status::ok, page.html, "text/html; charset=utf-8", keep);
  } else if (path == "/app.js") {
    respond(http::status::ok, page.script, "text/javascript; charset=utf-8", keep);
  } else if (path == "/app.css") {
    respond(http::status::ok, page.style, "text/css; charset=utf-8", keep);
  } else {
    respond(http::status::not_found, "not found\n", "text/plain; charset=utf-8", keep);
  }
}

template <class Request>
void PlayerSession::accept(const Request& request) {
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  ws_.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& res) { res.set(http::field::server, "citydrive"); }));
  // A larger message fails the read, which ends the session through onRead.
  ws_.read_message_max(serve::kMaxInputBytes);
  ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
    if (ec) return;
    // The seat is asked for after the handshake, so a second tab gets a WebSocket close with a
    // reason it can read.
    if (!self->server_.takeSeat(self)) {
      self->close(kOtherTab);
      return;
    }
    self->player_ = true;
    self->read();
  });
}

void PlayerSession::read() {
  ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
}

// Time refills the allowance and each message costs 1. From empty, a pause of 0.1 seconds allows
// 24 more messages; a long pause gives no more than the burst.
bool PlayerSession::withinRate() {
  auto now = std::chrono::steady_clock::now();
  allowance_ = std::min(kMessageBurst,
                        allowance_ + std::chrono::duration<double>(now - lastMessage_).count() * kMessagesPerSecond);
  lastMessage_ = now;
  if (allowance_ < 1) return false;
  allowance_ -= 1;
  return true;
}

void PlayerSession::onRead(beast::error_code ec) {
  if (ec) {
    // The page went away, or broke the protocol's limits (a message too big is closed by the
    // library with its reason).
    ended();
    return;
  }
  // No new read is started once closing, so later input ends here.
  if (closing_) return;
  if (!ws_.got_text()) return close("only text messages");
  if (!withinRate()) return close("too many messages");
  std::string text = beast::buffers_to_string(buffer_.data());
  // The buffer is reused, so the message must be removed or the next one would be appended to it.
  buffer_.consume(buffer_.size());
  std::string error;
  std::optional<serve::PageInput> input = serve::parseInput(text, error);
  if (!input) return close("bad message: " + error);
  server_.inbox().push(Input{id_, std::move(*input)});
  // The next read starts after this message is handled, so one read at a time uses the buffer.
  read();
}

void PlayerSession::send(std::shared_ptr<const std::string> text) {
  if (closing_) return;
  queued_ += text->size();
  if (queued_ > kMaxQueuedBytes) return close("the page is too far behind the game");
  queue_.push_back(std::move(text));
  // A queue of one means no write was under way. Otherwise the running write's handler goes on to
  // this message, as a WebSocket stream takes one write at a time.
  if (queue_.size() == 1) write();
}

void PlayerSession::write() {
  ws_.text(true);
  ws_.async_write(asio::buffer(*queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) return self->ended();
    self->queued_ -= self->queue_.front()->size();
    self->queue_.pop_front();
    if (!self->queue_.empty() && !self->closing_) self->write();
  });
}

void PlayerSession::close(const std::string& reason) {
  if (closing_) return;
  // Set before ended() and the close, so that sends and reads arriving from now on are dropped.
  closing_ = true;
  // Input stops here: what the page sent after this never reaches the game.
  if (player_) ended();
  auto code = reason == kOtherTab ? websocket::close_code::try_again_later : websocket::close_code::policy_error;
  // A close frame has room for 123 bytes of reason, so a long parse error is cut to fit.
  websocket::close_reason why(code, reason.substr(0, 120));
  auto closeNow = [self = shared_from_this(), why] {
    self->ws_.async_close(why, [self](beast::error_code) {});
  };
  if (queue_.empty()) {
    closeNow();
  } else {
    // A write is under way: close after it, dropping the rest.
    queue_.resize(1);
    asio::post(ws_.get_executor(), closeNow);
  }
}

// Reached from a failed read, a failed write and close(); the first one counts, so the game gets a
// single Disconnected.
void PlayerSession::ended() {
  if (ended_) return;
  ended_ = true;
  if (player_) server_.leaveSeat(id_);
}

// The game's side: frames at the run's rate while a page plays, input between frames.
class GameLoop {
 public:
  GameLoop(PlayRunner& runner, Server& server, Inbox& inbox, std::ostream& out, bool json)
      : runner_(runner), server_(server), inbox_(inbox), out_(out), json_(json) {}

  // Runs on the game's thread until the game quits, a Stop arrives or an exception ends it, and
  // returns the exit status. With no page connected, it sleeps and the game stands still.
  int run() {
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / runner_.world().fps()));
    std::optional<serve::ScreenView> view;
    bool started = false, stop = false;
    uint64_t playing = 0;  // the connection of the page that plays, 0 for none
    clock::time_point next = clock::now();
    std::string why = "the game has quit";
    int status = 0;
    try {
      while (!stop && !runner_.ended()) {
        for (Event& e : inbox_.take(playing ? std::optional(next) : std::nullopt)) {
          if (auto* c = std::get_if<Connected>(&e)) {
            if (!started) {
              // The game starts with the first page, not with the server; later pages find it
              // paused and resume it.
              runner_.startGame();
              view.emplace(runner_.world());
              started = true;
            } else {
              runner_.world().applicationPause(false);
            }
            view->reset();
            playing = c->connection;
            // The old due time is stale after a wait without a page, so the first frame is due at
            // once.
            next = clock::now();
          } else if (auto* d = std::get_if<Disconnected>(&e)) {
            // An event of a connection that is not the playing one is skipped.
            if (d->connection != playing) continue;
            // The tab closed: the application goes to the background, as on a phone.
            view->releaseAll();
            runner_.world().applicationPause(true);
            playing = 0;
          } else if (auto* i = std::get_if<Input>(&e)) {
            if (i->connection != playing) continue;
            view->apply(i->input);
            // Seen by the frame about to run: how long it waited for it.
            double waited = std::chrono::duration<double>(std::max(clock::now(), next) - i->arrived).count();
            // Counted up to the frame's due time, or to now if that has passed: input that came 5
            // ms before the due time adds 5 ms.
            waitedSeconds_ += waited;
            waitedMost_ = std::max(waitedMost_, waited);
            ++inputs_;
          } else {
            stop = true;
            why = "the server was stopped";
          }
        }
        // Back to the loop's condition: it ends on a stop, else waits for a page.
        if (stop || !playing) continue;
        if (clock::now() < next) continue;  // woken early
        view->holdKeys();
        const auto begun = clock::now();
        runner_.frame();
        const auto played = clock::now();
        if (!runner_.ended()) server_.deliver(playing, view->update());
        gameSeconds_ += std::chrono::duration<double>(played - begun).count();
        viewSeconds_ += std::chrono::duration<double>(clock::now() - played).count();
        ++frames_;
        out_.flush();
        // Counted from the due time, not from now, so small delays do not add up and slow the
        // game.
        next += period;
        // At 60 frames a second, a delay of up to about 15 frames is made up by running frames
        // back to back; beyond that the schedule starts afresh.
        if (clock::now() - next > std::chrono::milliseconds(250)) next = clock::now();  // fell behind: no catch-up burst
      }
      if (playing) view->releaseAll();
      status = runner_.finish();  // the quit hooks run and the store is committed, played or not
    } catch (const std::exception& e) {
      status = runner_.stopped(e.what());
      why = "the game stopped on an internal error";
    }
    // Without a frame there is nothing to report, and the averages would divide by zero.
    if (frames_ > 0) {
      // What serving costs beside the game's own frames, in host time.
      const double game = gameSeconds_ * 1000 / double(frames_), page = viewSeconds_ * 1000 / double(frames_);
      const double waited = inputs_ ? waitedSeconds_ * 1000 / double(inputs_) : 0, most = waitedMost_ * 1000;
      char line[400];
      if (json_) {
        std::snprintf(line, sizeof line,
                      "{\"kind\":\"served\",\"frames\":%llu,\"game_ms\":%.4f,\"page_ms\":%.4f,\"inputs\":%llu,"
                      "\"input_wait_ms\":%.3f,\"input_wait_max_ms\":%.3f}\n",
                      static_cast<unsigned long long>(frames_), game, page, static_cast<unsigned long long>(inputs_),
                      waited, most);
      } else {
        std::snprintf(line, sizeof line,
                      "citydrive: served %llu frames: the game's frame %.3f ms, the page's messages %.3f ms a "
                      "frame on average; %llu inputs, seen by the game %.2f ms after they arrived on average "
                      "(%.2f ms at most)\n",
                      static_cast<unsigned long long>(frames_), game, page, static_cast<unsigned long long>(inputs_),
                      waited, most);
      }
      out_ << line;
    }
    out_.flush();
    // Runs after a normal end and after an exception alike; without it the network loop would go
    // on and serveCommand would wait in io.run().
    server_.finish(why);
    return status;
  }

 private:
  PlayRunner& runner_;
  Server& server_;
  Inbox& inbox_;
  std::ostream& out_;
  bool json_;
  uint64_t frames_ = 0, inputs_ = 0;
  double gameSeconds_ = 0, viewSeconds_ = 0, waitedSeconds_ = 0, waitedMost_ = 0;
};

std::optional<std::string> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The page's files from the web directory: the HTML in the sources, the bundle built from them.
std::optional<Page> readPage(const std::string& query, std::string& error) {
  const char* env = std::getenv("CITYDRIVE_WEB");
  // An empty variable counts as unset.
  std::filesystem::path dir = env && *env ? env : CITYDRIVE_WEB_DIR;
  std::optional<std::string> html = readFile(dir / "index.html");
  std::optional<std::string> script = readFile(dir / "dist" / "app.js");
  std::optional<std::string> style = readFile(dir / "dist" / "app.css");
  if (!html) {
    error = "serve: the page is missing (" + (dir / "index.html").string() + ")";
    return std::nullopt;
  }
  if (!script || !style) {
    error = "serve: the page is not built (" + (dir / "dist").string() +
            "); ./dev serve builds it, or run `npm ci && npm run build` in " + dir.string();
    return std::nullopt;
  }
  // The page's own files carry the token too.
  for (std::size_t at; (at = html->find("{{query}}")) != std::string::npos;) html->replace(at, 9, query);
  // Each {{query}} has by now become "?token=..." or, without a token, nothing. The loop above
  // ends because the query does not contain the placeholder itself.
  return Page{std::move(*html), std::move(*script), std::move(*style)};
}

// Digits only, so signs and blanks are refused; five at most, so stoul cannot overflow. "70000"
// fails the range check, and 0 passes as a request for a free port.
std::optional<uint16_t> parsePort(const std::string& s) {
  if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  unsigned long v = std::stoul(s);
  if (v > 65535) return std::nullopt;
  return static_cast<uint16_t>(v);
}

}  // namespace

// The exit statuses named here come from serveCommand, GameLoop and PlayRunner; keep the text in
// step with them.
std::string serveUsage() {
  return "usage: citydrive serve [options]\n"
         "\n"
         "Plays the game in real time for a person in a browser: open the address it prints.\n"
         "Options also take --option=value.\n"
         "\n"
         "options:\n"
         "  --port N              the port to listen on (default 8080; 0 picks a free one)\n"
         "  --host ADDR           serve on another address (to play on a phone); the printed\n"
         "                        address then carries a token that every request needs\n"
         "                        (default 127.0.0.1, this machine only)\n"
         "  and the options of citydrive play (see citydrive play --help) but a script: --prefs,\n"
         "  --fresh, --seed, --clock, --ads, --remote-config, --memory, --app-version, --quiet, --json, ...\n"
         "\n"
         "Ctrl-C quits as the main menu's quit does. Exit status: 0 after a quit, 2 for a bad option\n"
         "or store or an address that cannot be served, 3 when the store's final commit failed, 4\n"
         "when the game stopped on an internal error.\n";
}

int serveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ServeSettings settings;
  // Collects what is not --port or --host, for the parser of `citydrive play`.
  std::vector<std::string> play{"play"};
  auto bad = [&](const std::string& line) {
    err << escapeControls("citydrive: " + line) << "\n";
    return 2;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i], value;
    if (a == "--help" || a == "-h") {
      out << serveUsage();
      return 0;
    }
    std::string name = a.substr(0, a.find('='));
    if (name != "--port" && name != "--host") {
      // Passed on untouched; an option's separate value follows as the next word, so "--seed 5"
      // arrives as both words.
      play.push_back(a);
      continue;
    }
    // Longer than its name means there was a '=': "--port=80" gives "80", and "--port=" an empty
    // value, which is refused below.
    if (a.size() > name.size()) {
      value = a.substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return bad(name + ": missing value");
    }
    if (name == "--port") {
      std::optional<uint16_t> port = parsePort(value);
      if (!port) return bad("--port: not a port number 0 to 65535: '" + value + "'");
      settings.port = *port;
    } else {
      beast::error_code ec;
      asio::ip::make_address(value, ec);
      if (ec) return bad("--host: not an IP address: '" + value + "'");
      settings.host = value;
      settings.tokenRequired = true;
    }
  }
  ParseResult parsed = parseCommandLine(play);
  if (!parsed.options) return bad(parsed.error);
  if (!parsed.options->script.empty()) return bad("serve takes no script: '" + parsed.options->script + "'");
  settings.play = *parsed.options;

  std::string error, token;
  // Comes before readPage, which writes the token into the HTML.
  if (settings.tokenRequired) {
    token = randomToken(error);
    if (token.empty()) return bad(error);
  }
  std::optional<Page> page = readPage(settings.tokenRequired ? "?token=" + token : "", error);
  if (!page) return bad(error);

  // Prepared before the port is opened, so a refused store or setting ends the command before any
  // page can connect.
  PlayRunner runner(settings.play, out, err);
  if (!runner.prepare()) return 2;  // the store or a settings file was refused, with its line

  asio::io_context io;
  Inbox inbox;
  Server server(io, settings, std::move(*page), token, inbox);
  if (std::string why = server.listen(); !why.empty()) return bad(why);
  asio::signal_set signals(io, SIGINT, SIGTERM);
  // The handler runs in io.run() as ordinary code, not inside the signal itself, so it may lock
  // the inbox. The game then quits through its own loop.
  signals.async_wait([&](beast::error_code ec, int) {
    if (!ec) inbox.stopSoon();
  });
  // The port is already listening here, and endl flushes so the address shows at once.
  out << "citydrive: playing at " << server.address() << " (Ctrl-C to quit)" << std::endl;

  int status = 0;
  std::thread game([&] {
    GameLoop loop(runner, server, inbox, out, settings.play.json);
    status = loop.run();
  });
  // Blocks until Server::finish stops the loop.
  io.run();
  inbox.stopSoon();  // the network side stopped first (it cannot, but then the game stops too)
  // The status is written on the game's thread, so it may be read only after the join; the thread
  // also uses the runner, server and inbox above.
  game.join();
  out.flush();
  return status;
}

}  // namespace cd

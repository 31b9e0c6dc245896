// `citydrive serve` from the outside, with a plain HTTP and WebSocket client: what it refuses
// (other hosts, other sites' pages, a missing token, bad and oversized messages, a second player)
// and that the game goes on unharmed; Ctrl-C with a file store. The page's files are stand-ins:
// the browser tests play the real page.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "serve_input.h"
#include "temp_dir.h"

namespace cd {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;

// The program serving, as a child process whose output the test reads.
class Served {
 public:
  // Forks the program with both its outputs on pipes and returns once the address line has come,
  // the output has ended, or ten seconds pass without a word. In the last two cases `port` stays
  // 0, so a test checks `port` before it connects.
  Served(const std::string& webDir, std::vector<std::string> args) {
    const char* bin = std::getenv("CITYDRIVE_BIN");
    if (!bin) {
      ADD_FAILURE() << "CITYDRIVE_BIN not set (ctest sets it)";
      return;
    }
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::close(out[0]);
      ::close(err[0]);
      ::setenv("CITYDRIVE_WEB", webDir.c_str(), 1);
      // execv wants a null-terminated array of mutable pointers. They point into `bin` and into
      // the child's own copy of `args`, both of which stay in place until the new program replaces
      // this one.
      std::vector<char*> argv{const_cast<char*>(bin), const_cast<char*>("serve")};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(bin, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent's write ends are closed by now, so the child holds the last ones and a read here
    // reports the end as soon as the child is gone. With a write end still open in this process,
    // the loops in wait() would sit out their timeouts instead.
    out_ = out[0];
    err_ = err[0];
    // Until the address line, or the end of the program.
    std::smatch m;
    // Group 1 is the host, 2 the port, 3 the whole optional query and 4 the token inside it. When
    // no query is printed, group 4 matches nothing and `token` becomes empty.
    static const std::regex line(R"(citydrive: playing at http://([0-9.]+):([0-9]+)/(\?token=([0-9a-f]+))? \(Ctrl-C to quit\))");
    // Searches all the text gathered so far, as one read may end in the middle of the line. The
    // ten seconds apply to each read, not to the whole wait.
    while (readSome(out_, stdout_, 10000) && !std::regex_search(stdout_, m, line)) {
    }
    // The loop ends on a match and on a failed read alike, so the search is repeated to tell them
    // apart.
    if (std::regex_search(stdout_, m, line)) {
      host = m[1];
      port = static_cast<uint16_t>(std::stoi(m[2]));
      token = m[4];
    }
  }
  // Leaves no child behind when a test returns early from a failed ASSERT. A child already waited
  // for is skipped, since its pid may belong to another process by then.
  ~Served() {
    if (running()) stop();
  }

  // True from the fork until wait() has stored a status. stop() needs this to hold: with `pid_`
  // still -1, kill() would signal every process the user may signal.
  bool running() const { return pid_ > 0 && !status_; }
  // Ctrl-C: the exit status, with everything it printed read.
  int stop(int signal = SIGINT) {
    ::kill(pid_, signal);
    return wait();
  }
  // Empties both pipes before waitpid, because a child blocked on a full pipe would never exit.
  // Output has to pause for 20 s, or end, before stdout is given up.
  int wait() {
    while (readSome(out_, stdout_, 20000)) {
    }
    while (readSome(err_, stderr_, 1000)) {
    }
    int s = 0;
    ::waitpid(pid_, &s, 0);
    // Death by a signal becomes 128 plus its number, as in a shell: an unhandled SIGINT (2) gives
    // 130, so the 0 that tests expect from stop() means the program handled Ctrl-C itself.
    status_ = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
    return *status_;
  }
  std::string hostPort() const { return host + ":" + std::to_string(port); }
  // What it printed so far.
  const std::string& out() {
    // A timeout of 0 takes what has already arrived and returns at once, so this can be called in
    // a loop while the game runs.
    while (pid_ > 0 && readSome(out_, stdout_, 0)) {
    }
    return stdout_;
  }
  // Filled by wait() alone, so it is empty as long as the program has not been waited for.
  const std::string& err() const { return stderr_; }

  std::string host, token;
  // Stays 0 when no address line was seen.
  uint16_t port = 0;

 private:
  // Appends up to 4096 bytes to `into`. A timeout, an error and the end of the output all give
  // false, so callers cannot tell them apart.
  static bool readSome(int fd, std::string& into, int ms) {
    pollfd p{fd, POLLIN, 0};
    // A closed pipe also wakes poll; the read that follows then returns 0, which is how the end is
    // noticed.
    if (::poll(&p, 1, ms) <= 0) return false;
    char b[4096];
    ssize_t n = ::read(fd, b, sizeof b);
    if (n <= 0) return false;
    into.append(b, static_cast<std::size_t>(n));
    return true;
  }
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  std::string stdout_, stderr_;
  // Empty until the child has been reaped.
  std::optional<int> status_;
};

// Connects `socket` to the program serving; sync reads of a refused handshake or a GET end after
// 5 s at most.
void connectTo(tcp::socket& socket, const Served& s) {
  socket.connect({asio::ip::make_address(s.host), s.port});
  // Five seconds and no microseconds. The limit is set on the socket itself, so it covers blocking
  // reads and leaves the asynchronous ones in Page::next() to their own limit.
  timeval tv{5, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// One GET with the given Host header; the response's status.
int get(const Served& s, const std::string& target, const std::string& hostHeader) {
  asio::io_context io;
  tcp::socket socket(io);
  connectTo(socket, s);
  // 11 is Beast's way of writing HTTP/1.1.
  http::request<http::empty_body> req(http::verb::get, target, 11);
  req.set(http::field::host, hostHeader);
  http::write(socket, req);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  beast::error_code ec;
  http::read(socket, buffer, res, ec);
  // No readable answer becomes -1, which equals no status a test expects, so the comparison fails
  // rather than the read throwing.
  return ec ? -1 : res.result_int();
}

// A WebSocket handshake with the given Host and Origin (none when empty): 101 when the server
// takes it, else the refusal's status.
int upgrade(const Served& s, const std::string& target, const std::string& hostHeader, const std::string& origin) {
  // The handshake is written by hand as a plain GET, so that the status of a refusal can be read
  // as easily as a 101. The connection is dropped on return, without a WebSocket session ever
  // being used.
  asio::io_context io;
  tcp::socket socket(io);
  connectTo(socket, s);
  http::request<http::empty_body> req(http::verb::get, target, 11);
  req.set(http::field::host, hostHeader);
  req.set(http::field::connection, "Upgrade");
  req.set(http::field::upgrade, "websocket");
  req.set(http::field::sec_websocket_version, "13");
  // A handshake must carry a key, but the accept value computed from it is not checked here: the
  // status is all that counts.
  req.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
  if (!origin.empty()) req.set(http::field::origin, origin);
  http::write(socket, req);
  beast::flat_buffer buffer;
  http::response_parser<http::empty_body> res;
  res.skip(true);  // a 101 has no body; a refusal's is not read
  beast::error_code ec;
  http::read_header(socket, buffer, res, ec);
  return ec ? -1 : res.get().result_int();
}

// A plain WebSocket client of the game.
struct Page {
  // Must stay declared before `ws`, which is built on it and has to be destroyed first.
  asio::io_context io;
  websocket::stream<tcp::socket> ws{io};

  bool open(const Served& s, const std::string& target, const std::string& hostHeader, const std::string& origin) {
    connectTo(ws.next_layer(), s);
    // Beast's client sends no Origin of its own, while a browser does, so it is added to the
    // handshake request here. `origin` is captured by value because the stream keeps the
    // decorator.
    ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& r) {
      if (!origin.empty()) r.set(http::field::origin, origin);
    }));
    beast::error_code ec;
    ws.handshake(hostHeader, target, ec);
    return !ec;
  }
  // Opens as the real page would: at /ws, with the token if one was printed, and with an Origin
  // that matches the Host.
  bool open(const Served& s) {
    std::string q = s.token.empty() ? "" : "?token=" + s.token;
    return open(s, "/ws" + q, s.hostPort(), "http://" + s.hostPort());
  }
  // Errors are dropped on purpose: the server may close while a test is still sending, and the
  // close is then read through closed().
  void send(const std::string& text) {
    beast::error_code ec;
    ws.write(asio::buffer(text), ec);
  }
  // The next message, or nothing once the server closed (its reason in `ws.reason()`).
  std::optional<Json> next() {
    // Uses an asynchronous read so that the wait can be bounded. `result` stays empty if the ten
    // seconds run out, holds an error once the connection is closed, and holds success when a
    // message came.
    beast::flat_buffer b;
    std::optional<beast::error_code> result;
    ws.async_read(b, [&](beast::error_code ec, std::size_t) { result = ec; });
    // The previous call left the context stopped when it ran out of work; without a restart
    // run_for would return at once.
    io.restart();
    io.run_for(std::chrono::seconds(10));
    if (!result) {
      // Nothing came: a test that waits for what never comes fails instead of hanging.
      ADD_FAILURE() << "no message within 10 s";
      // Closing the socket cancels the pending read. The context then runs once more so that the
      // handler fires while `b` and `result`, which it refers to, still exist.
      beast::error_code ignored;
      ws.next_layer().close(ignored);
      io.restart();
      io.run_for(std::chrono::seconds(1));
      return std::nullopt;
    }
    // A close or a broken connection ends quietly with nothing; only the timeout above counts as a
    // failure.
    if (*result) return std::nullopt;
    return Json::parse(beast::buffers_to_string(b.data()));
  }
  // Reads until the server closes; its close code and reason.
  std::pair<int, std::string> closed() {
    // Frames still on their way are read and thrown away until next() gives nothing. The limit
    // ends the loop should the server go on sending for ever.
    for (int i = 0; i < 100000 && next();) ++i;
    return {static_cast<int>(ws.reason().code), std::string(ws.reason().reason.c_str())};
  }
  // Reads until a message of `type` comes.
  std::optional<Json> until(const std::string& type, int limit = 2000) {
    // `limit` counts messages of every type. Those passed over are lost, so a test that needs both
    // the layout and a later frame asks for them in the order they are sent.
    for (int i = 0; i < limit; ++i) {
      std::optional<Json> m = next();
      if (!m) return std::nullopt;
      if ((*m)["type"] == type) return m;
    }
    return std::nullopt;
  }
};

// The id of the element at `path` in a layout.
std::optional<uint64_t> idOf(const Json& layout, const std::string& path) {
  // Builds each path from its parent's, so a parent must come before its children in the list.
  // With a parent stored as "Canvas/Menu", a child whose n[2] is "DoubleReward" becomes
  // "Canvas/Menu/DoubleReward". A node with parent 0 brings its full path in n[7].
  std::map<uint64_t, std::string> paths;
  for (const Json& n : layout["nodes"]) {
    uint64_t id = n[0], parent = n[1];
    paths[id] = parent == 0 ? n[7].get<std::string>() : paths[parent] + "/" + n[2].get<std::string>();
    if (paths[id] == path) return id;
  }
  return std::nullopt;
}

// Gives each test a small web directory in its temporary one, which Served hands to the program
// through CITYDRIVE_WEB. Tests may change it freely, as one does by deleting app.js.
class ServeTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    std::filesystem::create_directories(dir_ / "web" / "dist");
    write("web/index.html", "<!doctype html><script src=\"app.js{{query}}\"></script>");
    write("web/dist/app.js", "// the page");
    write("web/dist/app.css", "/* the page */");
  }
  std::string web() const { return (dir_ / "web").string(); }
  // Port 0 lets the system pick a free port, so tests can run side by side; the real one is read
  // from the address line. `more` goes after the defaults.
  std::vector<std::string> memory(std::vector<std::string> more = {}) {
    std::vector<std::string> a{"--prefs", ":memory:", "--fresh", "--port", "0", "--quiet"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
};

TEST(ServeInputTest, ParsesEachInputAndRefusesEverythingElse) {
  struct Case {
    const char* message;
    const char* error;  // empty: parses
  } cases[] = {
      {R"({"type":"down","id":12})", ""},
      {R"({"type":"click","id":12})", ""},
      {R"({"type":"drag","phase":"move","id":3,"x":-20.5,"y":4})", ""},
      {R"({"type":"key","key":"nitro","down":true})", ""},
      {R"({"type":"tilt","value":-0.5})", ""},
      {R"({"type":"close-ad","id":1})", ""},
      {"", "not JSON"},
      {"{\"type\":\"down\",\"id\":12", "not JSON"},
      {"[1,2]", "not a JSON object"},
      {R"({"id":12})", "missing type"},
      {R"({"type":"fly"})", "unknown type"},
      {R"({"type":"down"})", "missing id"},
      {R"({"type":"down","id":-1})", "id: not an id"},
      {R"({"type":"down","id":1.5})", "id: not an id"},
      {R"({"type":"down","id":1,"extra":0})", "unexpected fields"},
      {R"({"type":"drag","phase":"wiggle","id":3,"x":0,"y":0})", "phase: not start, move or end"},
      {R"({"type":"drag","phase":"move","id":3,"x":1e9,"y":0})", "x: out of range"},
      {R"({"type":"key","key":"F13","down":true})", "key: unknown key"},
      {R"({"type":"key","key":"up","down":1})", "down: not true or false"},
      {R"({"type":"tilt","value":2})", "value: out of range"},
      {R"({"type":"tilt","value":"left"})", "value: not a number"},
  };
  // Checks both results: a message that parses must leave `error` empty, and a refused one must
  // give exactly the listed reason.
  for (const Case& c : cases) {
    std::string error;
    std::optional<serve::PageInput> input = serve::parseInput(c.message, error);
    EXPECT_EQ(input.has_value(), std::string(c.error).empty()) << c.message;
    EXPECT_EQ(error, c.error) << c.message;
  }
  std::string error;
  // Spaces after the object are valid JSON, so the length is the one thing wrong with this
  // message.
  std::string longMessage = R"({"type":"down","id":1})" + std::string(serve::kMaxInputBytes, ' ');
  EXPECT_FALSE(serve::parseInput(longMessage, error));
  EXPECT_EQ(error, "message too long");
  auto drag = serve::parseInput(R"({"type":"drag","phase":"end","id":3,"x":-20.5,"y":4})", error);
  ASSERT_TRUE(drag);
  const auto& d = std::get<serve::DragInput>(*drag);
  EXPECT_EQ(d.phase, serve::DragPhase::End);
  EXPECT_EQ(d.id, 3u);
  EXPECT_FLOAT_EQ(d.x, -20.5f);
}

TEST_F(ServeTest, ServesOnlyItsOwnHostAndOnlyItsOwnPagesMayPlay) {
  Served s(web(), memory());
  ASSERT_NE(s.port, 0) << s.err();
  EXPECT_EQ(get(s, "/", s.hostPort()), 200);
  EXPECT_EQ(get(s, "/app.js", "localhost:" + std::to_string(s.port)), 200);
  EXPECT_EQ(get(s, "/nothing", s.hostPort()), 404);
  // A name that resolves here (DNS rebinding) is not this server's name.
  EXPECT_EQ(get(s, "/", "rebind.example:" + std::to_string(s.port)), 403);
  // The right address with the wrong port is refused too: the whole Host header has to match.
  EXPECT_EQ(get(s, "/", s.host + ":1"), 403);

  const std::string port = std::to_string(s.port);
  EXPECT_EQ(upgrade(s, "/ws", s.hostPort(), "http://evil.example"), 403);
  EXPECT_EQ(upgrade(s, "/ws", s.hostPort(), "http://" + s.host + ":1"), 403);
  EXPECT_EQ(upgrade(s, "/ws", s.hostPort(), ""), 403);
  // Host and Origin agree with each other here, which is not enough: the Host must also be the
  // server's own.
  EXPECT_EQ(upgrade(s, "/ws", "rebind.example:" + port, "http://rebind.example:" + port), 403);
  // Host and Origin are both right, so the path alone decides and the answer is 404 instead of
  // 403.
  EXPECT_EQ(upgrade(s, "/elsewhere", s.hostPort(), "http://" + s.hostPort()), 404);

  // None of that started the game: the first page that may play does.
  Page page;
  ASSERT_TRUE(page.open(s));
  std::optional<Json> layout = page.until("layout");
  ASSERT_TRUE(layout);
  // The first scene shows that the game begins with this page and was not already under way.
  EXPECT_EQ((*layout)["scene"], "StartUp");
  EXPECT_EQ(s.stop(), 0) << s.err();
}

TEST_F(ServeTest, AnotherAddressNeedsThePrintedToken) {
  Served s(web(), memory({"--host", "127.0.0.2"}));
  ASSERT_NE(s.port, 0) << s.err();
  ASSERT_EQ(s.host, "127.0.0.2");
  ASSERT_EQ(s.token.size(), 32u);
  EXPECT_EQ(get(s, "/", s.hostPort()), 403);
  EXPECT_EQ(get(s, "/?token=" + std::string(32, '0'), s.hostPort()), 403);
  EXPECT_EQ(get(s, "/?token=" + s.token, s.hostPort()), 200);
  EXPECT_EQ(get(s, "/app.js?token=" + s.token, s.hostPort()), 200);
  // A correct Host and Origin do not replace the token on the WebSocket; the same request with the
  // token is what `with` sends below.
  EXPECT_EQ(upgrade(s, "/ws", s.hostPort(), "http://" + s.hostPort()), 403);
  Page with;
  EXPECT_TRUE(with.open(s));
  EXPECT_TRUE(with.until("layout"));
  // Each run draws a token of its own.
  Served again(web(), memory({"--host", "127.0.0.2"}));
  EXPECT_NE(again.token, s.token);
}

TEST_F(ServeTest, BadMessagesCloseThatPageOnlyAndTheGameGoesOn) {
  Served s(web(), memory());
  ASSERT_NE(s.port, 0) << s.err();
  struct Case {
    std::string message;
    int code;
    std::string reason;
  } cases[] = {
      {"hello", 1008, "bad message: not JSON"},
      {R"({"type":"teleport","x":0})", 1008, "bad message: unknown type"},
      {R"({"type":"down","id":1,"admin":true})", 1008, "bad message: unexpected fields"},
      {std::string(serve::kMaxInputBytes + 1, 'x'), 1009, ""},  // too big, closed by the library
  };
  // Carried from page to page: a game restarted for each page would begin its frame numbers again
  // and fail the comparison.
  uint64_t lastFrame = 0;
  for (const Case& c : cases) {
    Page page;
    ASSERT_TRUE(page.open(s)) << c.message;
    std::optional<Json> frame = page.until("frame");
    ASSERT_TRUE(frame);
    // The game resumed where the previous page left it.
    EXPECT_GT((*frame)["n"].get<uint64_t>(), lastFrame);
    lastFrame = (*frame)["n"];
    page.send(c.message);
    auto [code, reason] = page.closed();
    EXPECT_EQ(code, c.code) << c.message;
    EXPECT_EQ(reason, c.reason) << c.message;
  }
  Page flood;
  ASSERT_TRUE(flood.open(s));
  // Each of these messages is valid, so their number is the only ground for closing. Nothing is
  // read meanwhile, and sends after the close fail silently.
  for (int i = 0; i < 2000; ++i) flood.send(R"({"type":"tilt","value":0})");
  auto [code, reason] = flood.closed();
  EXPECT_EQ(code, 1008);
  EXPECT_EQ(reason, "too many messages");

  Page after;
  ASSERT_TRUE(after.open(s));
  std::optional<Json> frame = after.until("frame");
  ASSERT_TRUE(frame);
  EXPECT_GT((*frame)["n"].get<uint64_t>(), lastFrame);
  EXPECT_TRUE(s.running());
  EXPECT_EQ(s.stop(), 0) << s.err();
}

TEST_F(ServeTest, OnePlayerAtATime) {
  Served s(web(), memory());
  ASSERT_NE(s.port, 0) << s.err();
  Page first;
  ASSERT_TRUE(first.open(s));
  ASSERT_TRUE(first.until("frame"));
  Page second;
  // The handshake succeeds even for a second player. The refusal comes afterwards as a close code
  // with a reason, which a page can read, unlike the status of a failed handshake.
  ASSERT_TRUE(second.open(s));
  auto [code, reason] = second.closed();
  EXPECT_EQ(code, 1013);
  EXPECT_EQ(reason, "this game is being played in another tab");
  // The first plays on.
  std::optional<Json> a = first.until("frame"), b = first.until("frame");
  ASSERT_TRUE(a && b);
  EXPECT_GT((*b)["n"].get<uint64_t>(), (*a)["n"].get<uint64_t>());
}

TEST_F(ServeTest, ClosingThePagePausesTheGameAndReopeningItResumesIt) {
  Served s(web(), memory());
  ASSERT_NE(s.port, 0) << s.err();
  uint64_t last = 0;
  {
    Page page;
    ASSERT_TRUE(page.open(s));
    for (int i = 0; i < 30; ++i)
      if (std::optional<Json> m = page.until("frame")) last = (*m)["n"];
    // The code a browser sends when its tab is closed or leaves the page.
    page.ws.close(websocket::close_code::going_away);
  }
  ::usleep(1000 * 1000);  // a second away: sixty frames, had the game run on
  Page again;
  ASSERT_TRUE(again.open(s));
  std::optional<Json> layout = again.until("layout");  // the whole screen afresh
  ASSERT_TRUE(layout);
  std::optional<Json> frame = again.until("frame");
  ASSERT_TRUE(frame);
  uint64_t n = (*frame)["n"];
  EXPECT_GT(n, last);
  // Leaves room for frames sent between the last one read and the close, yet stays well below the
  // sixty of a running game. With `last` at 30, `n` must lie between 31 and 49.
  EXPECT_LT(n, last + 20);
}

TEST_F(ServeTest, CtrlCQuitsAsTheMenuDoesAndKeepsWhatWasWon) {
  const std::string store = (dir_ / "prefs.db").string();
  // Does without memory(), because the store has to outlive this process for the second run to
  // read it, and the loops below follow the game by the lines it prints.
  Served s(web(), {"--prefs", store, "--fresh", "--port", "0", "--scene", "MainMenu"});
  ASSERT_NE(s.port, 0) << s.err();
  Page page;
  ASSERT_TRUE(page.open(s));
  std::optional<Json> layout = page.until("layout");
  ASSERT_TRUE(layout);
  // Clicks are sent by id, so the button is looked up by its path in the layout just received.
  std::optional<uint64_t> bonus = idOf(*layout, "Canvas/Menu/DoubleReward");
  ASSERT_TRUE(bonus);
  // Pressed once the bonus's ad has loaded, as a person sees the menu first.
  for (int i = 0; i < 600 && s.out().find("ad loaded format=rewarded network=second") == std::string::npos; ++i)
    page.until("frame");
  for (int i = 0; i < 30; ++i) page.until("frame");
  page.send(R"({"type":"click","id":)" + std::to_string(*bonus) + "}");
  // The rewarded ad is watched to its end (3 s) and pays its 100 coins.
  bool paid = false;
  for (int i = 0; i < 600 && !paid; ++i) {
    // Reading a message sets the pace of the loop and keeps the socket drained, while out() merely
    // collects what has been printed.
    std::optional<Json> m = page.next();
    ASSERT_TRUE(m);
    paid = s.out().find("pref Coins = 100 (int)") != std::string::npos;
  }
  ASSERT_TRUE(paid) << s.out();
  EXPECT_EQ(s.stop(), 0) << s.err();
  EXPECT_NE(s.out().find("app quit"), std::string::npos);
  EXPECT_NE(s.out().find("summary"), std::string::npos);

  // A second process opens the same file, without --fresh this time, and expects the coins there.
  // This shows that they reached the disk and not just the first program's memory.
  std::string check = write("check.play", "expect pref Coins int 100\n");
  std::string command = std::string(std::getenv("CITYDRIVE_BIN")) + " play " + check + " --prefs " + store +
                        " --scene MainMenu --quiet >/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(ServeTest, BadOptionsAndAnUnbuiltPageStopBeforeServing) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--port", "http"}, "--port: not a port number"},
      {{"--port", "70000"}, "--port: not a port number"},
      {{"--host", "phone"}, "--host: not an IP address: 'phone'"},
      {{"--host"}, "--host: missing value"},
      {{"some.play"}, "serve takes no script"},
      {{"--wat"}, "--wat"},
  };
  for (Case& c : cases) {
    // No address line comes, so the constructor returns at the end of the output with `port` at 0,
    // and wait() collects the status.
    Served s(web(), c.args);
    EXPECT_EQ(s.wait(), 2);
    EXPECT_NE(s.err().find(c.message), std::string::npos) << s.err();
    // Exactly one newline: the message stands alone, with no usage text or trace after it.
    EXPECT_EQ(std::count(s.err().begin(), s.err().end(), '\n'), 1) << s.err();
  }
  std::filesystem::remove(dir_ / "web" / "dist" / "app.js");
  Served unbuilt(web(), memory());
  EXPECT_EQ(unbuilt.wait(), 2);
  EXPECT_NE(unbuilt.err().find("the page is not built"), std::string::npos) << unbuilt.err();
}

TEST_F(ServeTest, APortInUseIsOneLine) {
  Served first(web(), memory());
  ASSERT_NE(first.port, 0);
  // This --port follows the --port 0 from memory() and has to win for the two to collide. `first`
  // stays alive throughout, holding the port.
  Served second(web(), memory({"--port", std::to_string(first.port)}));
  EXPECT_EQ(second.wait(), 2);
  EXPECT_NE(second.err().find("cannot listen on 127.0.0.1:" + std::to_string(first.port)), std::string::npos)
      << second.err();
}

}  // namespace
}  // namespace cd

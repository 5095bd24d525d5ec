// HTTP requests against a server of the test on the loopback host: texts,
// headers, redirects, chunked and unsized bodies, bodies past the first buffer,
// more requests than worker threads, a closed port, a silent server, posts,
// general requests with a header map, and responses into a buffer or a file.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include <filesystem>

#include "DU_Vodire/Files/Extension/Extension_Interface.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Networking/Http.h"
#include "DU_Vodire/Files/Object/Object_AsyncEvents.h"
#include "tests/DU_Vodire/Files/Networking/http_test_server.h"
#include "tests/DU_Vodire/Files/Networking/net_fixture.h"

using namespace nettest;

class HttpTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    Http_RegisterFunctions();
    g_HttpConnectTimeout = 60000;
  }
  void TearDown() override {
    Async_FreeAll();
    g_HttpConnectTimeout = 60000;
    NetTest::TearDown();
  }
  // The completion events (progress events carry status 1).
  static std::vector<Event> Completed() {
    std::vector<Event> out;
    for (const Event& e : g_Events)
      if (e.subType == kAsyncHttp && e.Int("status") != 1) out.push_back(e);
    return out;
  }
  static bool WaitCompleted(size_t n, int ms = 10000) {
    for (int i = 0; i < ms / 2; ++i) {
      AsyncEvents_Deliver();
      if (Completed().size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  static Event CompletedWithId(int id) {
    for (const Event& e : Completed())
      if (e.Int("id") == id) return e;
    return Event{};
  }

  nettest::TestServer server_;
};

TEST_F(HttpTest, BodiesOfEveryShapeArriveWhole) {
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  struct Case {
    const char* path;
    int httpStatus;
    std::string result;
  };
  const Case cases[] = {
      {"/hello", 200, "hello"},
      {"/redirect", 200, "hello"},  // followed to its target
      {"/chunked", 200, "chunk onechunk two"},
      {"/unsized", 200, "the body ends when the connection does"},
      {"/big", 200, big},  // past the first 128 KB of the buffer
      {"/missing", 404, "not found"},  // an error status still completes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    g_Events.clear();
    const int id = static_cast<int>(N("http_get", {Str(server_.Url(c.path).c_str())}));
    ASSERT_GE(id, 0);
    ASSERT_TRUE(WaitCompleted(1));
    const Event e = Completed()[0];
    EXPECT_EQ(e.Int("id"), id);
    EXPECT_EQ(e.Int("status"), 0);
    EXPECT_EQ(e.Int("http_status"), c.httpStatus);
    EXPECT_EQ(e["result"], c.result);
    EXPECT_EQ(e["url"], server_.Url(c.path));
  }
}

TEST_F(HttpTest, ResponseHeadersKeepTheFirstOfARepeatedName) {
  N("http_get", {Str(server_.Url("/hello").c_str())});
  ASSERT_TRUE(WaitCompleted(1));
  const Event e = Completed()[0];
  EXPECT_EQ(e["h:X-Dup"], "first");
  EXPECT_EQ(e["h:Content-Length"], "5");
}

TEST_F(HttpTest, MoreRequestsThanThreadsWaitForAThread) {
  std::vector<int> ids;
  for (int i = 0; i < 12; ++i) ids.push_back(static_cast<int>(N("http_get", {Str(server_.Url("/slow").c_str())})));
  EXPECT_EQ(Http_RunningCount(), kHttpMaxThreads);
  EXPECT_EQ(Http_WaitingCount(), 4);
  ASSERT_TRUE(WaitCompleted(12));
  EXPECT_LE(server_.MaxConcurrent(), kHttpMaxThreads);
  for (int id : ids) EXPECT_EQ(CompletedWithId(id)["result"], "slow");
  EXPECT_EQ(Http_RunningCount(), 0);
}

TEST_F(HttpTest, AClosedPortAndASilentServerEndInFailures) {
  // A port that was just free: nothing listens there.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string closed = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/";
  N("http_get", {Str(closed.c_str())});
  ASSERT_TRUE(WaitCompleted(1));
  EXPECT_EQ(Completed()[0].Int("status"), -1);
  EXPECT_EQ(Completed()[0].Int("http_status"), 0);
  EXPECT_NE(Log().find("HttpError:InternetConnect: "), std::string::npos) << Log();
  close(probe);

  // A server that accepts and never answers: the timeout ends the wait.
  Call("http_set_connect_timeout", {Num(300)});
  const auto start = std::chrono::steady_clock::now();
  N("http_get", {Str(server_.Url("/silent").c_str())});
  ASSERT_TRUE(WaitCompleted(2));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));  // well under the default wait
  EXPECT_EQ(Completed()[1].Int("status"), -1);
  EXPECT_NE(Log().find("HttpError:InternetReadFile: "), std::string::npos) << Log();
}

TEST_F(HttpTest, GameEndDoesNotWaitForASilentServer) {
  N("http_get", {Str(server_.Url("/silent").c_str())});
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto start = std::chrono::steady_clock::now();
  Async_FreeAll();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(Http_RunningCount(), 0);
}

// The game ending just after a request was made, before the request's thread
// has noted that it is sending: that thread needs the list's lock to do so, and
// the end waits for it. The list is held while the request starts and the end is
// asked for, so the two meet at the lock; the end runs on a thread of its own so
// that a wait that never ends is reported rather than hung on.
TEST_F(HttpTest, GameEndRightAfterARequestDoesNotWaitForItsThread) {
  for (int round = 0; round < 20; ++round) {
    std::future<void> end;
    {
      AsyncListLock hold;
      N("http_get", {Str(server_.Url("/silent").c_str())});
      end = std::async(std::launch::async, [] { Async_FreeAll(); });
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (end.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "the game's end waited for ever for a request's thread (round " << round << ")";
      std::fflush(nullptr);
      std::_Exit(1);
    }
    EXPECT_EQ(Http_RunningCount(), 0);
    EXPECT_EQ(Async_RequestCount(), 0);
  }
}

TEST_F(HttpTest, PostsAndGeneralRequestsCarryTheirBodiesAndHeaders) {
  N("http_post_string", {Str(server_.Url("/echo").c_str()), Str("a=1&b=2")});
  ASSERT_TRUE(WaitCompleted(1));
  EXPECT_EQ(Completed()[0]["result"], "POST|a=1&b=2");
  EXPECT_NE(server_.LastRequest().find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
  EXPECT_NE(server_.LastRequest().find("User-Agent: Korvath HTTP"), std::string::npos);

  // A smaller Content-Length in the header map cuts the buffer's body.
  const int32_t map = DS_CreateMap();
  DsMap_AddString(map, "Content-Length", "4");
  DsMap_AddString(map, "X-Token", "abc");
  const int32_t body = MakeBuffer("body bytes");
  N("http_request", {Str(server_.Url("/echo").c_str()), Str("PUT"), Num(map), BufferRef(body)});
  ASSERT_TRUE(WaitCompleted(2));
  EXPECT_EQ(Completed()[1]["result"], "PUT|body");
  EXPECT_NE(server_.LastRequest().find("X-Token: abc\r\n"), std::string::npos);
  EXPECT_NE(server_.LastRequest().find("Content-Length: 4\r\n"), std::string::npos);

  // An empty buffer receives the response.
  const int32_t target = Buffer_Create(1, eBuffer_Grow, 1);
  N("http_request", {Str(server_.Url("/hello").c_str()), Str("GET"), Num(-1), BufferRef(target)});
  ASSERT_TRUE(WaitCompleted(3));
  const Event e = Completed()[2];
  EXPECT_EQ(e.Int("contentLength"), 5);
  EXPECT_EQ(e.Int("sizeDownloaded"), 5);
  EXPECT_EQ(e.Int("result"), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(target)->m_pData), 5), "hello");
  EXPECT_EQ(Buffer_Get(target)->m_RefCount, 0);
  DS_DestroyMap(map);
}

// An empty text is a body of no bytes, sent with its length, never a body of
// unknown length.
TEST_F(HttpTest, AnEmptyTextIsABodyOfNoBytes) {
  N("http_request", {Str(server_.Url("/echo").c_str()), Str("POST"), Num(-1), Str("")});
  ASSERT_TRUE(WaitCompleted(1));
  EXPECT_EQ(Completed()[0]["result"], "POST|");
  EXPECT_NE(server_.LastRequest().find("Content-Length: 0\r\n"), std::string::npos) << server_.LastRequest();
  EXPECT_EQ(server_.LastRequest().find("chunked"), std::string::npos) << server_.LastRequest();
}

// A POST whose body argument is the buffer that receives the answer sends no
// body: nothing of the program's standard input goes with it.
TEST_F(HttpTest, APostWithNoBodySendsNothingOfStandardInput) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "stdin bytes", 11), 11);
  close(fds[1]);
  const int savedStdin = dup(0);
  ASSERT_GE(savedStdin, 0);
  dup2(fds[0], 0);
  close(fds[0]);
  const int32_t target = Buffer_Create(1, eBuffer_Grow, 1);
  N("http_request", {Str(server_.Url("/echo").c_str()), Str("POST"), Num(-1), BufferRef(target)});
  const bool completed = WaitCompleted(1);
  dup2(savedStdin, 0);
  close(savedStdin);
  ASSERT_TRUE(completed);
  EXPECT_EQ(server_.LastRequest().find("stdin bytes"), std::string::npos) << server_.LastRequest();
  EXPECT_NE(server_.LastRequest().find("Content-Length: 0\r\n"), std::string::npos) << server_.LastRequest();
}

TEST_F(HttpTest, CookiesAreKeptAcrossRequestsUnlessARequestBringsItsOwn) {
  N("http_get", {Str(server_.Url("/set-cookie").c_str())});
  ASSERT_TRUE(WaitCompleted(1));
  N("http_get", {Str(server_.Url("/echo").c_str())});
  ASSERT_TRUE(WaitCompleted(2));
  EXPECT_NE(server_.LastRequest().find("Cookie: session=abc123"), std::string::npos) << server_.LastRequest();
  const int32_t map = DS_CreateMap();
  DsMap_AddString(map, "Cookie", "mine=1");
  N("http_request", {Str(server_.Url("/echo").c_str()), Str("GET"), Num(map), Str("")});
  ASSERT_TRUE(WaitCompleted(3));
  EXPECT_EQ(server_.LastRequest().find("session=abc123"), std::string::npos) << server_.LastRequest();
  EXPECT_NE(server_.LastRequest().find("Cookie: mine=1"), std::string::npos);
  DS_DestroyMap(map);
}

TEST_F(HttpTest, AFileDownloadLandsInTheSaveArea) {
  char folder[] = "/tmp/spd_net_saveXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  LoadSave_SetSaveDirectory(folder);
  LoadSave_SetBundleDirectory(folder);
  const int id = static_cast<int>(N("http_get_file", {Str(server_.Url("/hello").c_str()), Str("downloads/hello.txt")}));
  ASSERT_GE(id, 0);
  // The folder made at the start goes before the answer: the save area's writer
  // makes it again.
  std::filesystem::remove_all(std::string(folder) + "/downloads");
  ASSERT_TRUE(WaitCompleted(1));
  const Event e = Completed()[0];
  EXPECT_EQ(e.Int("status"), 0);
  const std::string path = e["result"];
  EXPECT_NE(path.find("downloads/hello.txt"), std::string::npos);
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char text[16] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, f), 5u);
  std::fclose(f);
  EXPECT_STREQ(text, "hello");
  std::filesystem::remove_all(folder);
  LoadSave_Reset();
}

// A request whose thread cannot be made is reported and dropped with what it
// held (a file name, a buffer's hold): no event comes of it and nothing stays in
// the list, both when threads were free and when it waited for one and its turn
// came.
TEST_F(HttpTest, ARequestWhoseThreadCannotStartIsReportedAndDropped) {
  static std::atomic<bool> refuse{false};
  struct Maker {
    decltype(g_HttpMakeThread) saved = g_HttpMakeThread;
    Maker() {
      g_HttpMakeThread = [](std::function<void()> body) {
        if (refuse.load()) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
      };
    }
    ~Maker() {
      g_HttpMakeThread = saved;
      refuse = false;
    }
  } maker;
  const std::string line =
      "Create Http Thread: " + std::make_error_code(std::errc::resource_unavailable_try_again).message() + "\n";
  char folder[] = "/tmp/spd_net_nothreadXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  LoadSave_SetSaveDirectory(folder);
  LoadSave_SetBundleDirectory(folder);

  refuse = true;
  EXPECT_GE(N("http_get_file", {Str(server_.Url("/hello").c_str()), Str("dropped.txt")}), 0);
  EXPECT_EQ(Async_RequestCount(), 0);
  EXPECT_EQ(Http_RunningCount(), 0);
  EXPECT_NE(Log().find(line), std::string::npos) << Log();

  refuse = false;
  for (int i = 0; i < kHttpMaxThreads; ++i) N("http_get", {Str(server_.Url("/slow").c_str())});
  // The waiting one would fill an empty buffer: its hold on the buffer goes with it.
  const int32_t target = Buffer_Create(1, eBuffer_Grow, 1);
  const int late =
      static_cast<int>(N("http_request", {Str(server_.Url("/hello").c_str()), Str("GET"), Num(-1), BufferRef(target)}));
  EXPECT_EQ(Http_WaitingCount(), 1);
  EXPECT_EQ(Buffer_Get(target)->m_RefCount, 1);
  refuse = true;
  ASSERT_TRUE(WaitCompleted(kHttpMaxThreads));
  for (int i = 0; i < 5; ++i) AsyncEvents_Deliver();
  EXPECT_EQ(Completed().size(), static_cast<size_t>(kHttpMaxThreads));
  for (const Event& e : Completed()) EXPECT_NE(e.Int("id"), late);
  EXPECT_EQ(Async_RequestCount(), 0);
  EXPECT_EQ(Http_RunningCount(), 0);
  EXPECT_EQ(Http_WaitingCount(), 0);
  EXPECT_EQ(Buffer_Get(target)->m_RefCount, 0);
  size_t reports = 0;
  for (size_t at = Log().find(line); at != std::string::npos; at = Log().find(line, at + 1)) ++reports;
  EXPECT_EQ(reports, 2u) << Log();
  std::filesystem::remove_all(folder);
  LoadSave_Reset();
}

TEST_F(HttpTest, ArgumentsAreCheckedBeforeAnythingStarts) {
  EXPECT_EQ(N("http_get", {Str("ftp://127.0.0.1/file")}), -1);
  EXPECT_EQ(N("http_get", {Str("HTTP://127.0.0.1/")}), -1);
  Call("http_set_connect_timeout", {Num(0)});
  EXPECT_EQ(N("http_get_connect_timeout", {}), 1);
  Call("http_set_connect_timeout", {Num(1e7)});
  EXPECT_EQ(N("http_get_connect_timeout", {}), 600000);
  for (int i = 0; i < 5; ++i) AsyncEvents_Deliver();
  EXPECT_TRUE(g_Events.empty());
  EXPECT_EQ(Async_RequestCount(), 0);
}

namespace {
std::string g_ExtensionSaw;
int32_t ExtensionCompletion(HTTP_REQ_CONTEXT* r, void*, int32_t* map) {
  g_ExtensionSaw = std::to_string(r->httpStatus) + ":" + std::string(reinterpret_cast<char*>(r->buffer), r->received);
  *map = -1;
  return kAsyncHttp;
}
}  // namespace

TEST_F(HttpTest, NativeExtensionsReachTheRequestsThroughTheInterfaceTable) {
  ZRRunnerInterface table{};
  ExtensionInterface_Fill(&table);
  using WebGet = bool (*)(const char*, AsyncProcessFn, AsyncCleanupFn, void*);
  auto get = reinterpret_cast<WebGet>(table.entries[kRI_WebGet]);
  ASSERT_NE(get, nullptr);
  g_ExtensionSaw.clear();
  get(server_.Url("/hello").c_str(), ExtensionCompletion, nullptr, nullptr);
  for (int i = 0; i < 2000 && g_ExtensionSaw.empty(); ++i) {
    AsyncEvents_Deliver();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(g_ExtensionSaw, "200:hello");
}

TEST_F(HttpTest, ABodyWithoutATypeGoesWithoutOne) {
  const int32_t body = MakeBuffer("{\"a\":1}");
  N("http_request", {Str(server_.Url("/echo").c_str()), Str("POST"), Num(-1), BufferRef(body)});
  ASSERT_TRUE(WaitCompleted(1));
  EXPECT_EQ(Completed()[0]["result"], "POST|{\"a\":1}");
  EXPECT_EQ(server_.LastRequest().find("Content-Type"), std::string::npos) << server_.LastRequest();
  // The script's own type is the one sent.
  const int32_t map = DS_CreateMap();
  DsMap_AddString(map, "content-type", "application/json");
  N("http_request", {Str(server_.Url("/echo").c_str()), Str("POST"), Num(map), BufferRef(body)});
  ASSERT_TRUE(WaitCompleted(2));
  EXPECT_NE(server_.LastRequest().find("content-type: application/json\r\n"), std::string::npos) << server_.LastRequest();
  EXPECT_EQ(server_.LastRequest().find("x-www-form-urlencoded"), std::string::npos) << server_.LastRequest();
  DS_DestroyMap(map);
}

TEST_F(HttpTest, ABadAnswerIsReportedUnderTheRequestStep) {
  struct Case {
    const char* path;
    std::string answer;
    const char* error;
  };
  const Case cases[] = {
      {"/bad-status", "HTTP/1.1 abc\r\nContent-Length: 0\r\n\r\n", "HttpError:HttpSendRequest: "},
      {"/not-http", "SPDY/9 200 OK\r\nContent-Length: 0\r\n\r\n", "HttpError:HttpSendRequest: "},
      {"/huge-header", "HTTP/1.1 200 OK\r\nX-Big: " + std::string(200000, 'h') + "\r\nContent-Length: 0\r\n\r\n",
       "HttpError:HttpSendRequest: the server's response header is too long"},
  };
  for (const Case& c : cases) server_.Route(c.path, c.answer);
  size_t done = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    N("http_get", {Str(server_.Url(c.path).c_str())});
    ASSERT_TRUE(WaitCompleted(++done));
    EXPECT_NE(Log().find(c.error), std::string::npos) << Log();
  }
  EXPECT_EQ(Log().find("Out of memory"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("HttpError:InternetConnect"), std::string::npos) << Log();
}

namespace {

TEST(HttpRules, AnHttpUrlOnPort443GoesSecure) {
  struct Case {
    const char* url;
    const char* transfer;
  } cases[] = {
      {"http://example.org:443/a?b=1", "https://example.org:443/a?b=1"},
      {"HTTP://example.org:443", "https://example.org:443"},
      {"http://user:pw@example.org:443/x", "https://user:pw@example.org:443/x"},
      {"http://[::1]:443/", "https://[::1]:443/"},
      {"http://example.org:4430/", "http://example.org:4430/"},
      {"http://example.org/a:443", "http://example.org/a:443"},  // in the path, not the port
      {"http://user:443@example.org/", "http://user:443@example.org/"},
      {"http://[::443]/", "http://[::443]/"},
      {"https://example.org:443/", "https://example.org:443/"},
      {"http://example.org/", "http://example.org/"},
  };
  for (const Case& c : cases) EXPECT_EQ(Http_TransferUrl(c.url), c.transfer) << c.url;
}

TEST(HttpRules, AStringPostIsSentInTheStateOfAGet) {
  struct Case {
    const char* method;
    bool form;
    int32_t state;
  } cases[] = {
      {"GET", false, kHttpSending}, {"POST", true, kHttpSending},  // http_post_string
      {"POST", false, kHttpPostSent}, {"PUT", false, kAsyncPending},
  };
  for (const Case& c : cases) {
    // Making a record lists it, and a record must leave the list before it goes:
    // one on the stack would stay listed after this test, and the next delivery
    // would walk into it.
    auto* r = new HTTP_REQ_CONTEXT_WIN32("http://127.0.0.1/", nullptr, nullptr, nullptr);
    r->method = c.method;
    r->formBody = c.form;
    EXPECT_EQ(Http_SendState(*r), c.state) << c.method << c.form;
    Async_FreeAll();
  }
  EXPECT_EQ(Async_RequestCount(), 0);
}

}  // namespace

// HTTP requests: each request is a record of the asynchronous list that a
// worker thread fills through libcurl (status, response headers, body, error
// text). At most 8 threads run at once; later requests wait in submission
// order. When a thread ends, the request's own per-step update (run by the
// asynchronous phase on the main thread) joins it, marks the request complete
// and starts the oldest waiting one; the delivery then runs the process callback
// that the built-in supplied.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DU_Vodire/Files/IO/Async_Request.h"

// States of HTTP requests beyond the list's own (pending 1, in progress 3, complete 7).
constexpr int32_t kHttpSending = 5;
constexpr int32_t kHttpPostSent = 6;
constexpr int32_t kHttpWaitPost = 8;
constexpr int32_t kHttpWaitGet = 9;
constexpr int32_t kHttpWaitRequest = 10;
constexpr int32_t kHttpMaxThreads = 8;
constexpr int32_t kHttpInitialBuffer = 131072;

struct HTTP_REQ_CONTEXT_WIN32 : HTTP_REQ_CONTEXT {
  HTTP_REQ_CONTEXT_WIN32(const char* url, AsyncProcessFn process, AsyncCleanupFn cleanup, void* user);
  ~HTTP_REQ_CONTEXT_WIN32() override;

  // What the request sends.
  std::string method = "GET";
  std::string headerText;  // lines of "Name: value\r\n"
  std::vector<uint8_t> requestBody;
  bool hasBody = false;
  bool formBody = false;  // a string POST: sent as a form
  bool noCookies = false;
  uint32_t connectTimeout = 60000;
  int32_t waitState = kHttpWaitGet;

  // What the thread fills. The main thread reads them once the thread ended
  // (state 7); received and contentLength change under the list's lock.
  std::vector<uint8_t> body;
  std::string rawHeaders;  // the final response's header lines
  std::string errorText;   // "<step>: <message>\n" after a failure
  bool done = false;       // the body was read to its end

  std::thread thread;
  std::atomic<bool> finished{false};
  // Set when the record goes before its thread ended (game end): the transfer
  // stops at its next progress call instead of waiting out a silent server.
  std::atomic<bool> abandoned{false};
};

// The state of a request while it is sent: 5 for a GET, a string POST and a
// general request with method "GET", 6 for a general "POST", 1 for any other.
int32_t Http_SendState(const HTTP_REQ_CONTEXT_WIN32& request);
// The URL the transfer asks for: an "http" URL on port 443 goes secure (as
// "https"), every other stays as it is.
std::string Http_TransferUrl(const char* url);

// The entry points of the built-ins, the sprite loader and the extension
// interface. True when a thread was started (false: the request waits).
bool LoadSave_HttpGet(const char* url, AsyncProcessFn process, AsyncCleanupFn cleanup, void* user,
                      uint32_t connectTimeout);
bool LoadSave_HttpPost(const char* url, const char* body, AsyncProcessFn process, AsyncCleanupFn cleanup, void* user,
                       uint32_t connectTimeout);
bool LoadSave_HttpRequest(const char* url, const char* method, const char* headerText, const void* body,
                          AsyncProcessFn process, AsyncCleanupFn cleanup, void* user, uint32_t connectTimeout,
                          int32_t bodyLength, bool noCookies);

// The connect timeout of http_set_connect_timeout (1 to 600000 ms).
extern int32_t g_HttpConnectTimeout;
// Set by every http built-in: failures are then reported on the console.
extern bool g_http_used;

// The http_ built-ins (the files family's last).
void Http_RegisterFunctions();

// Makes a request's thread; throws std::system_error when the system cannot
// start one. Tests put a maker in its place that fails.
extern std::thread (*g_HttpMakeThread)(std::function<void()> body);

// Threads running now and requests waiting for one (tests, shutdown).
int32_t Http_RunningCount();
int32_t Http_WaitingCount();
// Waits for every running thread and forgets the waiting requests (game end);
// the records themselves belong to the asynchronous list.
void Http_Shutdown();

// HTTP requests on worker threads through libcurl: the request records, the
// thread limit and the waiting line, the transfer itself, and the reaping of
// finished threads from each request's per-step update.
#include "DU_Vodire/Files/Networking/Http.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>

#include "DU_Vodire/Files/Networking/Net_Wire.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/Mutex.h"

int32_t g_HttpConnectTimeout = 60000;
bool g_http_used = false;

namespace {

// Main thread only: the running count and the waiting line.
int32_t g_Running = 0;
std::deque<HTTP_REQ_CONTEXT_WIN32*> g_Waiting;
std::once_flag g_CurlInit;

// One cookie jar and name cache for every request of the run, as one session of
// the platform's HTTP library would keep them; requests that bring their own
// cookie stay out of it.
CURLSH* g_Share = nullptr;
std::mutex g_ShareLocks[CURL_LOCK_DATA_LAST];

void ShareLock(CURL*, curl_lock_data data, curl_lock_access, void*) { g_ShareLocks[data].lock(); }
void ShareUnlock(CURL*, curl_lock_data data, void*) { g_ShareLocks[data].unlock(); }

void StartLibrary() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  g_Share = curl_share_init();
  curl_share_setopt(g_Share, CURLSHOPT_LOCKFUNC, ShareLock);
  curl_share_setopt(g_Share, CURLSHOPT_UNLOCKFUNC, ShareUnlock);
  curl_share_setopt(g_Share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(g_Share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

struct ListLock {
  ListLock() { Mutex::Lock(Async_Mutex()); }
  ~ListLock() { Mutex::Unlock(Async_Mutex()); }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<HTTP_REQ_CONTEXT_WIN32*>(user);
  const size_t n = size * count;
  if (r->body.capacity() - r->body.size() < n) {
    // Half as much again each time a chunk does not fit.
    size_t grown = r->body.capacity() * 3 / 2;
    if (grown < r->body.size() + n) grown = r->body.size() + n;
    r->body.reserve(grown);
  }
  r->body.insert(r->body.end(), data, data + n);
  ListLock lock;
  r->received = static_cast<int32_t>(r->body.size());
  return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<HTTP_REQ_CONTEXT_WIN32*>(user);
  const size_t n = size * count;
  // A new status line starts the headers of the next response (a redirect or a
  // 100 Continue went before): only the last response's headers are kept.
  if (n >= 5 && std::memcmp(data, "HTTP/", 5) == 0) r->rawHeaders.clear();
  if (r->rawHeaders.size() + n <= 1u << 20) r->rawHeaders.append(data, n);
  if (n == 2 && data[0] == '\r' && data[1] == '\n') {
    // The end of a response head: the announced length sizes the body at once.
    const auto headers = net::ParseHeaderLines(r->rawHeaders.data(), r->rawHeaders.size());
    const std::string* length = net::FindHeader(headers, "Content-Length");
    ListLock lock;
    r->state = kAsyncInProgress;
    if (length != nullptr) {
      const long long v = std::strtoll(length->c_str(), nullptr, 10);
      if (v >= 0 && v < (1ll << 31) - 1) {
        r->contentLength = static_cast<int32_t>(v);
        if (r->body.capacity() < static_cast<size_t>(v) + 1) r->body.reserve(static_cast<size_t>(v) + 1);
      }
    }
  }
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<HTTP_REQ_CONTEXT_WIN32*>(user)->abandoned.load(std::memory_order_relaxed) ? 1 : 0;
}

// True when the header lines (CR LF or LF apart) hold one of that name, in any case.
bool HasHeader(const std::string& text, const char* name) {
  const size_t n = std::strlen(name);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    if (end - at > n && text[at + n] == ':' && strncasecmp(text.c_str() + at, name, n) == 0) return true;
    at = end + 1;
  }
  return false;
}

// The step that failed, in the words of the error text.
const char* StepOf(CURLcode code, bool connected) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      // Connected, the protocol that was not understood is the server's answer
      // (a status line that is not HTTP's): the request's step failed.
      return connected ? "HttpSendRequest" : "InternetConnect";
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
      return "InternetConnect";
    case CURLE_SEND_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
      return "HttpSendRequest";
    case CURLE_OPERATION_TIMEDOUT:
      return connected ? "InternetReadFile" : "InternetConnect";
    default:
      return "InternetReadFile";
  }
}

}  // namespace

int32_t Http_SendState(const HTTP_REQ_CONTEXT_WIN32& r) {
  if (r.formBody || r.method == "GET") return kHttpSending;
  return r.method == "POST" ? kHttpPostSent : kAsyncPending;
}

std::string Http_TransferUrl(const char* url) {
  std::string u = url != nullptr ? url : "";
  if (u.size() < 7 || strncasecmp(u.c_str(), "http://", 7) != 0) return u;
  // The authority ends at the path, query or fragment; its port follows the
  // last ':' outside an IPv6 address's brackets, after any user information.
  const size_t end = u.find_first_of("/?#", 7);
  std::string authority = u.substr(7, end == std::string::npos ? std::string::npos : end - 7);
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  const size_t colon = authority.rfind(':');
  const size_t bracket = authority.rfind(']');
  if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)) return u;
  if (authority.substr(colon + 1) != "443") return u;
  return "https://" + u.substr(7);
}

namespace {

void Transfer(HTTP_REQ_CONTEXT_WIN32* r) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    r->errorText = "InternetOpen: the HTTP library could not start\n";
    return;
  }
  char error[CURL_ERROR_SIZE] = {};
  curl_slist* headers = nullptr;
  const std::string url = Http_TransferUrl(r->url);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Korvath HTTP");
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r->connectTimeout));
  // A peer that stops sending for as long as the connect timeout ends the
  // transfer: a thread must not wait for ever on a server that went silent.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>((r->connectTimeout + 999) / 1000));
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, r);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, r);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, r);
  if (!r->noCookies) {
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(curl, CURLOPT_SHARE, g_Share);
  }
  if (r->method != "GET" || r->hasBody) {
    if (r->method == "POST")
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
    else
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, r->method.c_str());
  }
  if (r->hasBody) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r->requestBody.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r->requestBody.data());
  } else if (r->method == "POST") {
    // A POST with no body given sends none: left without fields, the transfer
    // would read its body from the program's standard input.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
  }
  if (r->formBody) {
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
  } else if (r->hasBody && !HasHeader(r->headerText, "Content-Type")) {
    // A body the script sends without a type goes without one: the library
    // would otherwise call it a form.
    headers = curl_slist_append(headers, "Content-Type:");
  }
  size_t at = 0;
  while (at < r->headerText.size()) {
    size_t end = r->headerText.find_first_of("\r\n", at);
    if (end == std::string::npos) end = r->headerText.size();
    if (end > at) headers = curl_slist_append(headers, r->headerText.substr(at, end - at).c_str());
    at = end + 1;
  }
  // Without a body, do not announce one by default.
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  {
    ListLock lock;
    r->state = Http_SendState(*r);
  }
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  double connectTime = 0;
  curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME, &connectTime);
  if (code == CURLE_OUT_OF_MEMORY && connectTime > 0) {
    // The library refuses a response header past its limit (100 KB) with this
    // code: the answer is at fault, not the memory.
    r->errorText = "HttpSendRequest: the server's response header is too long\n";
  } else if (code != CURLE_OK) {
    r->errorText = std::string(StepOf(code, connectTime > 0)) + ": " + (error[0] != '\0' ? error : curl_easy_strerror(code));
    if (r->errorText.back() != '\n') r->errorText += '\n';
  }
  r->httpStatus = static_cast<int32_t>(status);
  // The response headers go into the request's header map (the first of a
  // repeated name stays).
  if (!r->rawHeaders.empty()) {
    const auto lines = net::ParseHeaderLines(r->rawHeaders.data(), r->rawHeaders.size());
    DsLockGuard ds;
    if (DS_GetMap(r->resultMap) == nullptr) {
      if (g_MainConsole != nullptr) g_MainConsole->Output("Unable to find ResponseHeaders map\n");
    } else {
      for (const auto& h : lines) DsMap_AddString(r->resultMap, h.first.c_str(), h.second.c_str());
    }
  }
  r->done = code == CURLE_OK;
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}

void Reap(HTTP_REQ_CONTEXT* base);

// A request whose thread cannot be started leaves the list and goes (under the
// list's lock). Its cleanup runs first, as for any request let go, so that what
// the caller gave it (a file name, a buffer's hold) is released with it.
void DropRequest(HTTP_REQ_CONTEXT_WIN32* r) {
  if (r->cleanup != nullptr) r->cleanup(r);
  if (!Async_RemoveRequest(r)) delete r;
}

// Gives the request a thread. When none can be made the failure is reported
// and the request dropped: no event comes of it. Inside the delivery's walk of
// the list (a waiting request started as another ends) the request is not
// unlinked here, where the walk may hold it as its predecessor: it is left
// complete with nothing to deliver, and the walk lets it go.
void StartThread(HTTP_REQ_CONTEXT_WIN32* r, bool insideWalk) {
  ++g_Running;
  r->state = kAsyncPending;
  r->update = Reap;
  try {
    r->thread = g_HttpMakeThread([r] {
      Transfer(r);
      r->finished.store(true, std::memory_order_release);
    });
  } catch (const std::system_error& e) {
    --g_Running;
    if (g_MainConsole != nullptr) g_MainConsole->Output("Create Http Thread: %s\n", e.code().message().c_str());
    if (insideWalk) {
      // What it held goes now, before it counts as complete (a buffer's
      // cleanup leaves a complete request's buffer to its completion).
      if (r->cleanup != nullptr) r->cleanup(r);
      r->cleanup = nullptr;
      r->process = nullptr;
      r->update = nullptr;
      r->state = kAsyncCompleted;
    } else {
      DropRequest(r);
    }
  }
}

// The request's per-step update (main thread, under the list's lock, inside the
// delivery's walk).
void Reap(HTTP_REQ_CONTEXT* base) {
  auto* r = static_cast<HTTP_REQ_CONTEXT_WIN32*>(base);
  if (!r->thread.joinable() || !r->finished.load(std::memory_order_acquire)) return;
  r->thread.join();
  if (!r->errorText.empty() && g_http_used && g_MainConsole != nullptr)
    g_MainConsole->Output("HttpError:%s\n", r->errorText.c_str());
  // The base record's view of the response, for completions written against it
  // (native extensions): the body and a zero byte after it.
  const size_t size = r->body.size();
  r->buffer = static_cast<uint8_t*>(MemoryManager::Alloc(size + 1, __FILE__, __LINE__, false));
  if (size > 0) std::memcpy(r->buffer, r->body.data(), size);
  r->buffer[size] = 0;
  r->bufferSize = static_cast<int32_t>(size + 1);
  r->received = static_cast<int32_t>(size);
  r->state = kAsyncCompleted;
  --g_Running;
  if (g_Running < kHttpMaxThreads && !g_Waiting.empty()) {
    HTTP_REQ_CONTEXT_WIN32* next = g_Waiting.front();
    g_Waiting.pop_front();
    StartThread(next, true);
  }
}

bool Submit(HTTP_REQ_CONTEXT_WIN32* r) {
  std::call_once(g_CurlInit, StartLibrary);
  r->update = Reap;
  if (g_Running >= kHttpMaxThreads) {
    ListLock lock;
    r->state = r->waitState;
    g_Waiting.push_back(r);
    return false;
  }
  ListLock lock;
  StartThread(r, false);
  return true;
}

}  // namespace

HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32(const char* urlText, AsyncProcessFn processFn, AsyncCleanupFn cleanupFn,
                                               void* userData)
    : HTTP_REQ_CONTEXT(urlText, 0, processFn, cleanupFn, userData, false) {
  // The response headers' map; no other kind of request has one.
  resultMap = DS_CreateMap();
  body.reserve(kHttpInitialBuffer);
}

HTTP_REQ_CONTEXT_WIN32::~HTTP_REQ_CONTEXT_WIN32() {
  abandoned.store(true, std::memory_order_relaxed);
  if (thread.joinable()) {
    thread.join();
    --g_Running;
  }
  for (auto it = g_Waiting.begin(); it != g_Waiting.end(); ++it)
    if (*it == this) {
      g_Waiting.erase(it);
      break;
    }
}

bool LoadSave_HttpGet(const char* url, AsyncProcessFn process, AsyncCleanupFn cleanup, void* user,
                      uint32_t connectTimeout) {
  auto* r = new HTTP_REQ_CONTEXT_WIN32(url, process, cleanup, user);
  r->connectTimeout = connectTimeout;
  r->waitState = kHttpWaitGet;
  return Submit(r);
}

bool LoadSave_HttpPost(const char* url, const char* body, AsyncProcessFn process, AsyncCleanupFn cleanup, void* user,
                       uint32_t connectTimeout) {
  auto* r = new HTTP_REQ_CONTEXT_WIN32(url, process, cleanup, user);
  r->connectTimeout = connectTimeout;
  r->method = "POST";
  r->formBody = true;
  r->hasBody = true;
  if (body != nullptr) r->requestBody.assign(body, body + std::strlen(body));
  r->waitState = kHttpWaitPost;
  return Submit(r);
}

bool LoadSave_HttpRequest(const char* url, const char* method, const char* headerText, const void* body,
                          AsyncProcessFn process, AsyncCleanupFn cleanup, void* user, uint32_t connectTimeout,
                          int32_t bodyLength, bool noCookies) {
  auto* r = new HTTP_REQ_CONTEXT_WIN32(url, process, cleanup, user);
  r->connectTimeout = connectTimeout;
  r->method = method != nullptr ? method : "GET";
  r->headerText = headerText != nullptr ? headerText : "";
  r->noCookies = noCookies;
  if (body != nullptr) {
    const uint8_t* b = static_cast<const uint8_t*>(body);
    const size_t n = bodyLength < 0 ? std::strlen(static_cast<const char*>(body)) : static_cast<size_t>(bodyLength);
    r->requestBody.assign(b, b + n);
    r->hasBody = true;
  }
  r->waitState = kHttpWaitRequest;
  return Submit(r);
}

std::thread (*g_HttpMakeThread)(std::function<void()> body) = [](std::function<void()> body) {
  return std::thread(std::move(body));
};

int32_t Http_RunningCount() { return g_Running; }
int32_t Http_WaitingCount() { return static_cast<int32_t>(g_Waiting.size()); }

void Http_Shutdown() { g_Waiting.clear(); }

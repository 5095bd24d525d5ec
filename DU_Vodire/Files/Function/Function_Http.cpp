// The HTTP request built-ins: check the address, build the header text, choose
// where the response goes (a text, an engine buffer or a file in the save area)
// and fill the event map (sub-type 62) when the request completes.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Networking/Http.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Win32/CommandLine.h"

void Http_RegisterFunctions();

namespace {

#define BUILTIN(fn) void fn(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

// Frees the old value first, because handlers call this more than once on the same result: -1 at
// the start, then the request id.
void SetReal(RValue& r, double d) {
  RValue_Free(&r);
  RValue_FromReal(&r, d);
}

// Hands nothing back, so the callers go on to their next step without testing an outcome.
void CheckWallpaper() {
  if (g_CommandLine.wallpaper) ZRError("Error :: %s invalid in a Live Wallpaper\n", Function_CurrentName());
}

bool IsHttpAddress(const char* url) {
  return url != nullptr && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

// An unchecked downcast: it holds only for records that really are HTTP_REQ_CONTEXT_WIN32, whose
// body, status and header map the completions read.
HTTP_REQ_CONTEXT_WIN32* Record(HTTP_REQ_CONTEXT* r) { return static_cast<HTTP_REQ_CONTEXT_WIN32*>(r); }

// The response as text.
int32_t TextCompleted(HTTP_REQ_CONTEXT* base, void*, int32_t* map) {
  HTTP_REQ_CONTEXT_WIN32* r = Record(base);
  // A named copy, because the rows below keep only a pointer to its characters; it has to live
  // until the map is built.
  const std::string text(r->body.begin(), r->body.end());
  // A number row carries a null text and a text row carries 0.0. A missing url therefore becomes
  // "" and not null. The count given to DsMap_CreateFromPairs must match the rows here.
  const DsMapTriple pairs[] = {
      {"id", static_cast<double>(r->id), nullptr},
      {"url", 0.0, r->url != nullptr ? r->url : ""},
      {"result", 0.0, text.c_str()},
      {"http_status", static_cast<double>(r->httpStatus), nullptr},
      {"response_headers", static_cast<double>(r->resultMap), nullptr},
      {"status", r->done ? 0.0 : -1.0, nullptr},
  };
  *map = DsMap_CreateFromPairs(6, pairs);
  return kAsyncHttp;
}

// The response into the buffer at its position; the buffer was held meanwhile.
int32_t BufferCompleted(HTTP_REQ_CONTEXT* base, void* user, int32_t* map) {
  HTTP_REQ_CONTEXT_WIN32* r = Record(base);
  // The user data is the buffer's index packed into a pointer, not an address. Looking it up again
  // now means that a buffer which no longer exists is skipped and the position stays 0.
  const int32_t index = static_cast<int32_t>(reinterpret_cast<intptr_t>(user));
  int32_t position = 0;
  const int32_t size = static_cast<int32_t>(r->body.size());
  if (IBuffer* b = Buffer_Get(index)) {
    position = IBuffer::CopyMemoryToBuffer(b, r->body.data(), size, 0, size, b->m_Position, true, false, false);
    // A negative outcome of the copy leaves the buffer's own position where it was, though
    // "result" still reports that number to the script.
    if (position >= 0) b->m_Position = position;
    // Gives back the reference F_HttpRequest took. With a count already at zero or below only the
    // message is printed, so the count is not pushed lower.
    if (b->m_RefCount <= 0 && g_MainConsole != nullptr)
      g_MainConsole->Output("Decrementing buffer ref count to less than zero\n");
    else
      Buffer_Release(b);
  }
  // Both size entries come from the bytes received: a body of 300 bytes gives 300 in each.
  // "result" is the position after the write, not a text.
  const DsMapTriple pairs[] = {
      {"id", static_cast<double>(r->id), nullptr},
      {"url", 0.0, r->url != nullptr ? r->url : ""},
      {"result", static_cast<double>(position), nullptr},
      {"http_status", static_cast<double>(r->httpStatus), nullptr},
      {"response_headers", static_cast<double>(r->resultMap), nullptr},
      {"contentLength", static_cast<double>(size), nullptr},
      {"sizeDownloaded", static_cast<double>(size), nullptr},
      {"status", r->done ? 0.0 : -1.0, nullptr},
  };
  *map = DsMap_CreateFromPairs(8, pairs);
  return kAsyncHttp;
}

// The response written to the file through the save area's writer (the user
// data is the full path in the save area): it makes the folders again when they
// went meanwhile and replaces the file whole.
int32_t FileCompleted(HTTP_REQ_CONTEXT* base, void* user, int32_t* map) {
  HTTP_REQ_CONTEXT_WIN32* r = Record(base);
  const char* path = static_cast<const char*>(user);
  // The writer takes a 32-bit size, so the length is tested first; a larger body skips the write
  // and counts as failed.
  const bool written = r->body.size() <= static_cast<size_t>(INT32_MAX) &&
                       LoadSave_WriteSaveFile(path, r->body.data(), static_cast<int32_t>(r->body.size()));
  const DsMapTriple pairs[] = {
      {"id", static_cast<double>(r->id), nullptr},
      {"url", 0.0, r->url != nullptr ? r->url : ""},
      {"result", 0.0, path},
      {"http_status", static_cast<double>(r->httpStatus), nullptr},
      {"response_headers", static_cast<double>(r->resultMap), nullptr},
      {"status", written ? 0.0 : -1.0, nullptr},
  };
  *map = DsMap_CreateFromPairs(6, pairs);
  return kAsyncHttp;
}

// The path was made with strdup, hence std::free. Clearing the pointer makes a second call
// harmless.
void FreePath(HTTP_REQ_CONTEXT* r) {
  std::free(r->user);
  r->user = nullptr;
}

// A buffer left waiting when the request is dropped before its completion ran.
void ReleaseBuffer(HTTP_REQ_CONTEXT* r) {
  if (r->state == kAsyncCompleted) return;  // the completion released it
  // Drops the reference taken in F_HttpRequest when BufferCompleted never got to do it; releasing
  // in both places would take a count that belongs to another holder.
  if (IBuffer* b = Buffer_Get(static_cast<int32_t>(reinterpret_cast<intptr_t>(r->user)))) Buffer_Release(b);
}

BUILTIN(F_HttpGet) {
  (void)argc;
  // Set before any check, so each early return below leaves -1 for the script.
  SetReal(result, -1);
  CheckWallpaper();
  g_http_used = true;
  const char* url = ZRGetString(args, 0);
  if (!IsHttpAddress(url)) return;
  SetReal(result, Async_PeekNextId());
  // TextCompleted ignores its user data, so there is nothing to pass and nothing to clean up.
  LoadSave_HttpGet(url, TextCompleted, nullptr, nullptr, static_cast<uint32_t>(g_HttpConnectTimeout));
}

BUILTIN(F_HttpGetFile) {
  (void)argc;
  SetReal(result, -1);
  CheckWallpaper();
  g_http_used = true;
  const char* url = ZRGetString(args, 0);
  const char* name = ZRGetString(args, 1);
  if (!IsHttpAddress(url)) return;
  char path[2048];
  // A missing name, a name with no save-area path, or an empty path ends the call with -1 before
  // any folder is made.
  if (name == nullptr || !LoadSave_GetSaveFileName(path, sizeof path, name) || path[0] == '\0') return;
  File_CreateDirectoriesForPath(path);
  SetReal(result, Async_PeekNextId());
  // The path array is gone once this function returns, while the response comes later, so the
  // request gets a heap copy that FreePath releases.
  LoadSave_HttpGet(url, FileCompleted, FreePath, strdup(path), static_cast<uint32_t>(g_HttpConnectTimeout));
}

BUILTIN(F_HttpPostString) {
  (void)argc;
  SetReal(result, -1);
  CheckWallpaper();
  g_http_used = true;
  const char* url = ZRGetString(args, 0);
  const char* body = ZRGetString(args, 1);
  if (!IsHttpAddress(url)) return;
  SetReal(result, Async_PeekNextId());
  LoadSave_HttpPost(url, body, TextCompleted, nullptr, nullptr, static_cast<uint32_t>(g_HttpConnectTimeout));
}

bool EqualNoCase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Gives the text form of a value of whatever kind. The copy is taken by length and outlives the
// scratch buffer.
std::string TextOf(const RValue* v) {
  ValueTextScratch scratch(64);
  scratch.Append(v);
  return std::string(scratch.Text(), scratch.Length());
}

// Four outcomes: a text body, a filled buffer as body, an empty buffer that waits for the
// response, or no body. Only the empty buffer uses BufferCompleted; the others deliver text.
BUILTIN(F_HttpRequest) {
  (void)argc;
  SetReal(result, -1);
  CheckWallpaper();
  g_http_used = true;
  const char* url = ZRGetString(args, 0);
  const char* method = ZRGetString(args, 1);
  if (!IsHttpAddress(url)) return;
  const int32_t headerMap = ZRGetInt32(args, 2);
  // The body: a text, a buffer with bytes, or an empty buffer that receives the response.
  const char* textBody = nullptr;
  IBuffer* bodyBuffer = nullptr;
  int32_t bufferIndex = -1;
  int32_t contentLength = -1;
  // Any text is sent as the body, the empty one too (a body of no bytes).
  if (RValue_Kind(args[3]) == VALUE_STRING) textBody = RValue_StringText(&args[3]);
  if (textBody == nullptr && RValue_Kind(args[3]) != VALUE_STRING) {
    bufferIndex = static_cast<int32_t>(ZRGetRefChecked(args, 3, REFTYPE_BUFFER, nullptr, true, false));
    bodyBuffer = Buffer_Get(bufferIndex);
    // Starts from the bytes in use, so an empty buffer gives 0, while -1 still means that no
    // length is known.
    if (bodyBuffer != nullptr) contentLength = bodyBuffer->m_UsedSize;
  }
  bool noCookies = false;
  std::string headerText;
  {
    // Held over the lookup and both walks, since the second walk writes the length that the first
    // one settled.
    DsLockGuard ds;
    if (CDS_Map* map = DS_GetMap(headerMap)) {
      // The length first: a smaller "Content-Length" entry cuts the body.
      map->ForEach([&](DsMapPair* p) {
        const char* key = RValue_Kind(p->key) == VALUE_STRING ? RValue_StringText(&p->key) : nullptr;
        if (key == nullptr || !EqualNoCase(key, "Content-Length")) return;
        const std::string text = TextOf(&p->value);
        const int32_t v = std::atoi(text.c_str());
        // With a 100-byte buffer, an entry of 40 lowers the length to 40 and an entry of 250
        // leaves it at 100. Text that is not a number reads as 0.
        if (contentLength < 0 || v < contentLength) contentLength = v;
      });
      map->ForEach([&](DsMapPair* p) {
        const std::string k = TextOf(&p->key);
        // A script that sends its own Cookie header has this flag passed along with the request.
        if (EqualNoCase(k.c_str(), "Cookie")) noCookies = true;
        headerText += k;
        headerText += ": ";
        // The settled length replaces the script's value: 100 bytes with an entry of 250 are
        // announced as 100.
        headerText += k == "Content-Length" ? std::to_string(contentLength < 0 ? 0 : contentLength) : TextOf(&p->value);
        headerText += "\r\n";
      });
    }
  }
  SetReal(result, Async_PeekNextId());
  const uint32_t timeout = static_cast<uint32_t>(g_HttpConnectTimeout);
  if (textBody != nullptr) {
    LoadSave_HttpRequest(url, method, headerText.c_str(), textBody, TextCompleted, nullptr, nullptr, timeout, -1,
                         noCookies);
  } else if (bodyBuffer != nullptr && bodyBuffer->m_UsedSize > 0) {
    // The count sent with the raw data pointer never exceeds the used size, so the request is not
    // told to read past the buffer's bytes.
    int32_t n = contentLength < 0 ? bodyBuffer->m_UsedSize : contentLength;
    if (n > bodyBuffer->m_UsedSize) n = bodyBuffer->m_UsedSize;
    LoadSave_HttpRequest(url, method, headerText.c_str(), bodyBuffer->m_pData, TextCompleted, nullptr, nullptr,
                         timeout, n, noCookies);
  } else if (bodyBuffer != nullptr) {
    // Taken before the request starts, so the buffer is already held when the response arrives.
    // BufferCompleted or ReleaseBuffer gives it back.
    Buffer_AddRef(bodyBuffer);
    LoadSave_HttpRequest(url, method, headerText.c_str(), nullptr, BufferCompleted, ReleaseBuffer,
                         reinterpret_cast<void*>(static_cast<intptr_t>(bufferIndex)), timeout, -1, noCookies);
  } else {
    LoadSave_HttpRequest(url, method, headerText.c_str(), nullptr, TextCompleted, nullptr, nullptr, timeout, -1,
                         noCookies);
  }
}

BUILTIN(F_HttpGetConnectTimeout) {
  (void)argc, (void)args;
  CheckWallpaper();
  RValue_Free(&result);
  RValue_FromInt(&result, g_HttpConnectTimeout);
}

BUILTIN(F_HttpSetConnectTimeout) {
  (void)argc;
  CheckWallpaper();
  int32_t ms = ZRGetInt32(args, 0);
  // Kept within 1 to 600000: 0 becomes 1 and 900000 becomes 600000. Requests are handed the value
  // when they start, so a change applies to later calls.
  if (ms < 1) ms = 1;
  if (ms > 600000) ms = 600000;
  g_HttpConnectTimeout = ms;
  RValue_Free(&result);
}

BUILTIN(F_HttpGetRequestCrossOrigin) {
  (void)argc, (void)args;
  CheckWallpaper();
  RValue_Free(&result);
  RValue_SetStringCopy(&result, "");
}

BUILTIN(F_HttpSetRequestCrossOrigin) {
  (void)argc, (void)args;
  CheckWallpaper();
  RValue_Free(&result);
}

}  // namespace

// The handlers ignore argc and index args directly, so each count must cover the highest index
// read: http_request reads args[3] and needs 4.
void Http_RegisterFunctions() {
  Function_Add("http_get", F_HttpGet, 1, false);
  Function_Add("http_get_file", F_HttpGetFile, 2, false);
  Function_Add("http_post_string", F_HttpPostString, 2, false);
  Function_Add("http_request", F_HttpRequest, 4, false);
  Function_Add("http_get_connect_timeout", F_HttpGetConnectTimeout, 0, false);
  Function_Add("http_set_connect_timeout", F_HttpSetConnectTimeout, 1, false);
  Function_Add("http_get_request_crossorigin", F_HttpGetRequestCrossOrigin, 0, false);
  Function_Add("http_set_request_crossorigin", F_HttpSetRequestCrossOrigin, 1, false);
}

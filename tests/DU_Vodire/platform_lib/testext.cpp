// A native extension library for the runner's tests: exports of every calling
// form the runner binds, an initialiser that receives the runner interface and a
// callbacks hand-over. It records what it was given so the tests can read it.
#include <cstddef>
#include <cstdio>
#include <cstring>

extern "C" {

struct RValueLike {
  double val;
  unsigned flags;
  unsigned kind;
};

static const void* const* g_interface = nullptr;
static size_t g_interfaceSize = 0;
static int g_callbackCount = 0;
static char g_text[256];

double ext_add(double a, double b) { return a + b; }
const char* ext_concat(const char* a, const char* b) {
  std::snprintf(g_text, sizeof g_text, "%s%s", a != nullptr ? a : "(null)", b != nullptr ? b : "(null)");
  return g_text;
}
// Text, number, text: the number in the first floating-point register between two pointers.
double ext_mixed(const char* a, double x, const char* b) {
  return (a != nullptr ? std::strlen(a) : 1000.0) * 100 + x + (b != nullptr ? std::strlen(b) : 1000.0) / 100.0;
}
double ext_is_null(const char* a) { return a == nullptr ? 1.0 : 0.0; }
double ext_sum6(double a, double b, double c, double d, double e, double f) { return a + b + c + d + e + f; }
double ext_sum16(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9,
                 double a10, double a11, double a12, double a13, double a14, double a15, double a16) {
  return a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 +
         12 * a12 + 13 * a13 + 14 * a14 + 15 * a15 + 16 * a16;
}
const char* ext_null_text() { return nullptr; }
double ext_interface_size() { return static_cast<double>(g_interfaceSize); }
double ext_callback_count() { return g_callbackCount; }
// Calls the runner's printDebug (entry 0) through the table it kept.
double ext_print(const char* text) {
  if (g_interface == nullptr || g_interface[0] == nullptr) return -1;
  reinterpret_cast<void (*)(const char*, ...)>(const_cast<void*>(g_interface[0]))("ext says %s\n", text);
  return 1;
}

static int g_initCalls = 0;
double ext_init_calls() { return g_initCalls; }
double ext_on_start() {
  ++g_initCalls;
  return 0;
}

// The runner-style form: (result, self, other, argc, args), exported with the
// "ZRNative_" prefix (ELF names cannot carry the decorated form's '@').
void ZRNative_ext_native(RValueLike& result, void*, void*, int argc, RValueLike* args) {
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += args[i].val;
  result.val = sum * 10;
  result.flags = 0;
  result.kind = 0;
}

// An initialisation function in the runner-style form: notes whether it was given
// an instance as both self and other.
static int g_selfSeen = 0;
void ZRNative_ext_check_self(RValueLike& result, void* self, void* other, int, RValueLike*) {
  g_selfSeen = self != nullptr && self == other ? 1 : -1;
  result.val = 0;
  result.flags = 0;
  result.kind = 0;
}
double ext_self_seen() { return g_selfSeen; }

void ZRExtensionInitialise(const void* const* table, size_t size) {
  static const void* copy[100];
  std::memcpy(copy, table, sizeof copy);
  g_interface = copy;
  g_interfaceSize = size;
}

void ext_RegisterCallbacks(void* post, void* create, void* addReal, void* addString) {
  if (post != nullptr && create != nullptr && addReal != nullptr && addString != nullptr) ++g_callbackCount;
}

// The options file's start-up hook: one text argument.
static char g_preGraphics[256];
void PreGraphicsInitialisation(const char* argument) {
  std::snprintf(g_preGraphics, sizeof g_preGraphics, "%s", argument != nullptr ? argument : "(null)");
}
const char* ext_pregraphics_argument() { return g_preGraphics; }

}  // extern "C"

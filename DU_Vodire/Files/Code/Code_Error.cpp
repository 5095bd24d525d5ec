#include "DU_Vodire/Files/Code/Code_Error.h"

#include <cstdarg>
#include <cstdio>

#include "DU_Vodire/Files/Runner/Console.h"

bool g_ErrorsSuppressed = false;
bool g_ErrorSeen = false;

// For now an error is reported on the main console and thrown with its message as
// a string value; the exception struct with its report and call stack comes with
// the object model.
void ZRErrorText(const char* message) {
  if (g_ErrorsSuppressed) {
    g_ErrorSeen = true;
    return;
  }
  ZRKVLException ex;
  RValue_InitUnset(&ex.value);
  RValue_SetStringCopy(&ex.value, message);
  throw ex;
}

void ZRError(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ZRErrorText(text);
}

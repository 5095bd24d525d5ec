// Test helper: the asynchronous events the input posted since the last call,
// with what their maps say; the requests are dropped afterwards.
#pragma once

#include <string>
#include <vector>

#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/IO/IO_InputMain.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/RefCountedString.h"

struct Delivered {
  int32_t subType;
  double padIndex;   // "pad_index", -1 without one
  std::string text;  // "event_type" or "type"
};

inline std::vector<Delivered> DeliverPosted() {
  std::vector<Delivered> out;
  for (const IOPostedEvent& e : IO_RecentPostedEvents()) {
    Delivered d{e.subType, -1, ""};
    if (CDS_Map* m = DS_GetMap(e.map)) {
      for (const char* key : {"pad_index", "type", "event_type"}) {
        RValue k;
        RValue_FromReal(&k, 0);
        RValue_SetStringCopy(&k, key);
        if (DsMapPair* p = m->Find(&k)) {
          if (RValue_Kind(p->value) == VALUE_REAL) d.padIndex = p->value.val;
          else if (RValue_Kind(p->value) == VALUE_STRING) d.text = RValue_StringText(&p->value);
        }
        RValue_Free(&k);
      }
    }
    out.push_back(d);
  }
  IO_ForgetPostedEvents();
  Async_FreeAll();
  return out;
}

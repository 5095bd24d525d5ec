// Events and alarms run by hand: event_perform, event_perform_object,
// event_user, event_inherited, event_perform_async, alarm_get and alarm_set, and the typed entries
// the compiled scripts call for the user and inherited events.
#pragma once

#include <cstddef>
#include <cstdint>

struct CoreLibEntry;
struct CInstance;

void Direct_event_user(CInstance* self, CInstance* other, int32_t n);
void Direct_event_inherited(CInstance* self, CInstance* other);

extern const CoreLibEntry g_EventEntries[];
extern const size_t g_EventEntryCount;

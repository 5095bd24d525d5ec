// With-blocks: running a piece of game code once for each instance (or struct)
// that a target value names, with self set to that instance and other to the
// self of the surrounding code. Compiled code runs a block as
//
//   count = ZRKVL_WithBegin(&state, &self, &other, &target);
//   if (count > 0) do { body } while (ZRKVL_WithNext(&state, &self, &other));
//   ZRKVL_WithEnd(&state, &self, &other);
//
// Targets: -1 self, -2 other, -3 all, -4 noone, -5 global, 0 to 99,999 an object
// index (its instances and its descendants'), 100,000 and up an instance id, or
// a struct.
//
// The instance lists (the room's active list, the objects' lists, the pending
// activation and deactivation lists) and the instance-id map are read directly
// from the world index (Code_World.h), which the instance subsystem fills.
#pragma once

#include <cstdint>

#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/RValue.h"

struct CInstance;
struct ZRObjectBase;

// The state of one with-block, kept by the compiled code in its frame.
struct WithBlockState {
  CInstance* savedSelf;
  CInstance* savedOther;
  CInstance** list;    // null sentinel first; null when the block has no list
  CInstance** cursor;  // one past the last unread element
};

// The lists a with-block reads.
enum WithInstanceList : int32_t {
  WITH_LIST_ROOM = 0,                  // the current room's active instances, in list order
  WITH_LIST_OBJECT = 1,                // an object's instance list (its instances and its descendants')
  WITH_LIST_PENDING_DEACTIVATION = 2,  // instances waiting to be deactivated
  WITH_LIST_PENDING_ACTIVATION = 3,    // instances waiting to be activated
};

// Calls fn for each instance of a list, in list order (objectIndex is used by
// WITH_LIST_OBJECT only); fn returns false to stop. The pending lists are the
// instances whose activation changed since the lists were last updated.
void With_ForEachInList(int32_t list, int32_t objectIndex, bool (*fn)(CInstance* instance, void* context),
                        void* context);

// The flags that keep an active instance out of with-blocks.
constexpr uint32_t kWithSkipMask = 0x100003u;

// Active for with-blocks: flag bit 2 set and none of the bits of 0x100003. In
// line: the instance walks of the game's own look-ups ask it per instance.
inline bool With_IsActive(const CInstance* instance) {
  return instance != nullptr && (instance->m_instanceFlags & INSTANCE_FLAG_ACTIVE) != 0 &&
         (instance->m_instanceFlags & kWithSkipMask) == 0;
}

int32_t ZRKVL_WithBegin(WithBlockState* state, CInstance** self, CInstance** other, const RValue* target);
int32_t ZRKVL_WithBeginObject(WithBlockState* state, CInstance** self, CInstance** other, int32_t objectIndex);
bool ZRKVL_WithNext(WithBlockState* state, CInstance** self, CInstance** other);
void ZRKVL_WithEnd(WithBlockState* state, CInstance** self, CInstance** other);

// The with list: one global circular list threaded through the instances' with
// links. Append unlinks an instance already on it and appends it at the end.
void WithList_Append(CInstance* instance);
// The same; true when the instance was already on the list.
bool WithList_AppendChecked(CInstance* instance);
void WithList_Clear();
int32_t WithList_Count();

// ---------------------------------------------------------------- iteration

// The instances (or objects) a target selects, in order: -1 self, -2 other, -3
// the active instances of the room, -5 the global scope, 100000 and up an
// instance id, any other non-negative value an object index (its instances and
// its descendants', then those pending activation). Get moves past instances
// marked destroyed (bits 0 and 20) and gives null at the end.
struct WithIterator {
  static constexpr int32_t kInline = 8;
  ZRObjectBase* inlineItems[kInline];
  ZRObjectBase** items;
  int32_t count;
  int32_t capacity;
  int32_t position;

  WithIterator();
  ~WithIterator();
  WithIterator(const WithIterator&) = delete;
  WithIterator& operator=(const WithIterator&) = delete;

  void Init(int32_t target, CInstance* self, CInstance* other, int32_t flags);
  ZRObjectBase* Get();
  void Next();

 private:
  void Push(ZRObjectBase* object);
};

// The first instance (or struct) a target value selects with the caller's self
// and other, or null: the work of "@@GetInstance@@". A struct target gives its
// object.
ZRObjectBase* With_FirstInstance(CInstance* self, CInstance* other, const RValue* target);

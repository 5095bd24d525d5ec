// The walk over the live instances a target names, in line for its callers.
#pragma once

#include <cstdint>

#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Object/Object.h"

// Calls fn(CInstance*) for every live instance a target names, in the order
// the with-iterator meets them: an id straight from the id table, an object's
// family list in line (the next node read after fn, a node without an
// instance ending the walk) and the lists after it only when they hold
// anything, every other target through the iterator (self and other name -1
// and -2). fn returns false to stop. The number of instances fn was called for.
template <typename Fn>
int32_t World_WalkTarget(int32_t target, CInstance* self, CInstance* other, Fn&& fn) {
  if (target >= INSTANCE_FIRST_ID) {
    CInstance* i = Instance_Find(target);
    if (i == nullptr || i->m_objectKind != OBJECT_KIND_INSTANCE || !Instance_IsLive(i)) return 0;
    fn(i);
    return 1;
  }
  int32_t n = 0;
  ObjectWithIterator it;
  if (target >= 0) {
    CObject* object = ObjectTable_Find(target);
    if (object == nullptr) return 0;
    for (ObjectInstanceNode* node = object->familyInstances.head; node != nullptr; node = node->next) {
      CInstance* i = node->instance;
      if (i == nullptr) return n;
      if (i->m_objectKind != OBJECT_KIND_INSTANCE || !Instance_IsLive(i)) continue;
      ++n;
      if (!fn(i)) return n;
    }
    if (World_FamilyListsEndWalks()) return n;
    it.InitAfterFamily(target, object);
  } else {
    it.Init(target, self, other, false);
  }
  for (ZRObjectBase* o = it.Get(); o != nullptr; it.Next(), o = it.Get()) {
    CInstance* i = Instance_Of(o);
    if (i == nullptr || !Instance_IsLive(i)) continue;
    ++n;
    if (!fn(i)) break;
  }
  return n;
}

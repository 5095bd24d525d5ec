// The store target of the collector while a scope runs: the object (when not
// null) is pushed on the container stack and popped when the scope ends,
// however it ends.
#pragma once

#include "DU_Vodire/Platform/GC.h"

struct ZRObjectBase;

struct ContainerScope {
  ZRObjectBase* obj;
  explicit ContainerScope(ZRObjectBase* o) : obj(o) {
    if (obj != nullptr) GC_PushContainer(obj);
  }
  ~ContainerScope() {
    if (obj != nullptr) GC_PopContainer();
  }
  ContainerScope(const ContainerScope&) = delete;
  ContainerScope& operator=(const ContainerScope&) = delete;
};

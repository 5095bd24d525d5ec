// The nine-slice settings struct: its six script properties, its ownership between
// the sprites that hold it and the collector, and the sprite table's get and set.
#include <algorithm>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

namespace {

constexpr int32_t kTileModeCount = 5;
ZRObjectBase* g_NineSlicePrototype = nullptr;

// Gives null for a null self and for an object of another kind, and each accessor then returns
// without touching the result or the fields. The kind tag has to be tested first because the
// static_cast does no check of its own.
CNineSliceData* Self(CInstance* self) {
  auto* o = reinterpret_cast<ZRObjectBase*>(self);
  return o != nullptr && o->m_objectKind == OBJECT_KIND_NINESLICE ? static_cast<CNineSliceData*>(o) : nullptr;
}

// Only the low 32 bits of v64 are compared, so the upper half of the value plays no part in
// telling a plain access from an indexed one.
bool Indexed(const RValue& index) { return static_cast<int32_t>(index.v64) != ARRAY_INDEX_NONE; }

// Getters get the array index in a[0]; setters the value in a[0], the index in a[1].
template <int32_t CNineSliceData::*Field>
void GetSlice(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  CNineSliceData* n = Self(self);
  if (n == nullptr) return;
  if (Indexed(a[0])) return ZRError("trying to index a property which is not an array");
  RValue_FromReal(&r, n->*Field);
}
// The field is a template argument, so the four edges share this one body. An indexed write raises
// the error before anything is stored; a plain write sets the changed flag even if the value is
// the same as before.
template <int32_t CNineSliceData::*Field>
void SetSlice(RValue&, CInstance* self, CInstance*, int, RValue* a) {
  CNineSliceData* n = Self(self);
  if (n == nullptr) return;
  if (Indexed(a[1])) return ZRError("trying to index a property which is not an array");
  n->*Field = RValue_AsInt32(&a[0]);
  n->changed = true;
}

void GetEnabled(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  CNineSliceData* n = Self(self);
  if (n == nullptr) return;
  if (Indexed(a[0])) return ZRError("trying to index a property which is not an array");
  RValue_FromReal(&r, n->enabled ? 1.0 : 0.0);
}
void SetEnabled(RValue&, CInstance* self, CInstance*, int, RValue* a) {
  CNineSliceData* n = Self(self);
  if (n == nullptr) return;
  if (Indexed(a[1])) return ZRError("trying to index a property which is not an array");
  n->enabled = RValue_AsBool(&a[0]);  // the geometry does not depend on it
}

// A read without an index builds a new array on each call, so a script that edits the returned
// array does not alter tileModes; it has to assign the array back or write through an index.
void GetTileMode(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  CNineSliceData* n = Self(self);
  if (n == nullptr) return;
  if (!Indexed(a[0])) {
    RefCountedArray* array = Array_NewWithLength(kTileModeCount);
    RValue_SetArray(&r, array);
    for (int32_t i = 0; i < kTileModeCount; ++i) RValue_FromReal(&array->items[i], n->tileModes[i]);
    return;
  }
  // Valid indexes run from 0 to 4; index 5 or -1 raises the error and leaves the result unset.
  const int32_t index = static_cast<int32_t>(a[0].v64);
  if (index < 0 || index >= kTileModeCount)
    return ZRError("trying to access index %d from an array with %d elements", index, kTileModeCount);
  RValue_FromReal(&r, n->tileModes[index]);
}
void SetTileMode(RValue&, CInstance* self, CInstance*, int, RValue* a) {
  CNineSliceData* n = Self(self);
  if (n == nullptr) return;
  // The indexed form stores one element and leaves the other four as they were.
  if (Indexed(a[1])) {
    const int32_t index = static_cast<int32_t>(a[1].v64);
    if (index < 0 || index >= kTileModeCount)
      return ZRError("trying to access index %d from an array with %d elements", index, kTileModeCount);
    n->tileModes[index] = RValue_AsInt32(&a[0]);
    n->changed = true;
    return;
  }
  if (RValue_Kind(a[0]) != VALUE_ARRAY) return;  // anything else is ignored
  const RefCountedArray* array = a[0].pRefArray;
  if (array == nullptr) return;
  // A null items pointer is accepted here only for an empty array, which the length check below
  // then refuses. Past both checks, items is known to hold at least five values; elements after
  // the fifth are ignored.
  if (array->length >= 1 && array->items == nullptr) return ZRError("Invalid array passed to tilemode property");
  if (array->length < kTileModeCount)
    return ZRError("Array passed to tilemode property is too small - should have %d elements", kTileModeCount);
  for (int32_t i = 0; i < kTileModeCount; ++i) {
    // A mode above 4 is replaced, not refused: the array 0, 1, 7, 2, 4 is stored as 0, 1, 0, 2, 4
    // with one console line for the 7.
    int32_t mode = RValue_AsInt32(&array->items[i]);
    if (mode > 4) {
      g_MainConsole->Output("Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n",
                            mode);
      mode = 0;
    }
    n->tileModes[i] = mode;
  }
  // Reached only after all five modes are stored; the early returns above leave both the modes and
  // this flag alone.
  n->changed = true;
}

// The length must stay equal to the count that NineSlice_Publish passes to InitNativeClass.
const NativeProperty kProperties[6] = {
    {"left", GetSlice<&CNineSliceData::left>, SetSlice<&CNineSliceData::left>},
    {"top", GetSlice<&CNineSliceData::top>, SetSlice<&CNineSliceData::top>},
    {"right", GetSlice<&CNineSliceData::right>, SetSlice<&CNineSliceData::right>},
    {"bottom", GetSlice<&CNineSliceData::bottom>, SetSlice<&CNineSliceData::bottom>},
    {"enabled", GetEnabled, SetEnabled},
    {"tilemode", GetTileMode, SetTileMode},
};

}  // namespace

// The kind set here is what Self and NineSlice_Of test before they cast; without it both would
// answer null for a real nine-slice.
CNineSliceData::CNineSliceData() : ZRObjectBase(6, VALUE_UNSET) { m_objectKind = OBJECT_KIND_NINESLICE; }

CNineSliceData::~CNineSliceData() = default;

void CNineSliceData::Free(bool keepSmallMap) {
  FreeMembers(keepSmallMap, nullptr);
  delete this;
}

// Same as Free, except that the batch is handed on to FreeMembers. Nothing may touch the object
// after either call.
void CNineSliceData::FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) {
  FreeMembers(keepSmallMap, batch);
  delete this;
}

// Makes the struct visible to scripts and the collector, once; later calls return at the flag, so
// callers need not check. Sprites may already hold it by then, and NineSlice_Retain skips the
// collector's root while it is unpublished, so the root is added here.
void NineSlice_Publish(CNineSliceData* n) {
  if (n == nullptr || n->published) return;
  n->published = true;
  n->InitNativeClass(&g_NineSlicePrototype, "NineSlice", "NineSlicePrototype", kProperties, 6);
  ObjectGC_Register(n);
  if (n->spriteRefs > 0) GC_AddGlobalObject(n);
}

// Starts published but with no sprite reference, so it gets no global root until a sprite retains
// it.
CNineSliceData* NineSlice_Create() {
  auto* n = new CNineSliceData();
  NineSlice_Publish(n);
  return n;
}

CNineSliceData* NineSlice_Of(const RValue* v) {
  ZRObjectBase* o = v != nullptr ? RValue_ObjectOf(v) : nullptr;
  return o != nullptr && o->m_objectKind == OBJECT_KIND_NINESLICE ? static_cast<CNineSliceData*>(o) : nullptr;
}

// Copies the settings but not the sprite count or the published flag: the new struct belongs to
// nobody yet and stays unknown to the collector until it is published.
CNineSliceData* NineSlice_Copy(const CNineSliceData& from) {
  auto* n = new CNineSliceData();
  n->left = from.left;
  n->top = from.top;
  n->right = from.right;
  n->bottom = from.bottom;
  n->enabled = from.enabled;
  std::copy(std::begin(from.tileModes), std::end(from.tileModes), n->tileModes);
  n->changed = true;
  return n;
}

// Only the step from 0 to 1 adds the root, so a struct held by three sprites is still rooted once.
void NineSlice_Retain(CNineSliceData* n) {
  if (n->spriteRefs++ == 0 && n->published) GC_AddGlobalObject(n);
}

void NineSlice_Release(CNineSliceData* n) {
  // A count of 2 drops to 1 and returns here; a count of 1 drops to 0 and goes on to the clean-up.
  // A count already at zero is left alone, so it cannot go negative.
  if (n->spriteRefs <= 0 || --n->spriteRefs > 0) return;
  if (!n->published) {
    delete n;  // only sprites knew it
  } else if (g_KeepAliveContainer != nullptr) {
    GC_RemoveGlobalObject(n);  // the collector frees it once scripts let go
  } else if (!g_ObjectGC.collectorOn) {
    n->Reclaim(false);  // no collector will ever come for it
  }
}

// Creates the settings on first request, so null means only that the sprite does not exist. The
// struct may have been attached unpublished, for example by Sprite_Duplicate, hence the publish on
// each call.
CNineSliceData* Sprite_GetNineSlice(int32_t index) {
  CSprite* s = Sprite_Get(index);
  if (s == nullptr) return nullptr;
  if (s->nineSlice == nullptr) s->SetNineSlice(new CNineSliceData());
  NineSlice_Publish(s->nineSlice);
  return s->nineSlice;
}

bool Sprite_SetNineSlice(int32_t index, CNineSliceData* n) {
  CSprite* s = Sprite_Get(index);
  if (s == nullptr) return false;
  // A null struct passes through here unharmed and goes on to SetNineSlice.
  NineSlice_Publish(n);
  s->SetNineSlice(n);
  return true;
}

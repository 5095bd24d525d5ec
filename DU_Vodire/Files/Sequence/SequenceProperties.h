// The script-visible properties of sequence objects: the accessor tables each
// class registers on its prototype, and the helpers the built-ins share.
#pragma once

#include <cstdint>
#include <vector>

#include "DU_Vodire/Platform/ObjectBase.h"

extern const NativeProperty kSequenceProperties[];
extern const int32_t kSequencePropertyCount;
extern const NativeProperty kTrackProperties[];
extern const int32_t kTrackPropertyCount;
extern const NativeProperty kCurveProperties[];
extern const int32_t kCurvePropertyCount;
extern const NativeProperty kChannelProperties[];
extern const int32_t kChannelPropertyCount;
extern const NativeProperty kEvalNodeProperties[];
extern const int32_t kEvalNodePropertyCount;
extern const NativeProperty kInstanceProperties[];
extern const int32_t kInstancePropertyCount;
extern const NativeProperty kKeyframeProperties[];
extern const int32_t kKeyframePropertyCount;
extern const NativeProperty kParameterTrackProperties[];
extern const int32_t kParameterTrackPropertyCount;
extern const NativeProperty kClipMaskTrackProperties[];
extern const int32_t kClipMaskTrackPropertyCount;
// A keyframe store's one property, "keyframes", as a member holding its accessor.
void SequenceKeyframeStore_AddProperty(ZRObjectBase* store);
// Registers a key's class (by the track type whose keys it holds) on the key.
void SequenceKey_InitClass(ZRObjectBase* key, int32_t keyType);
extern const NativeProperty kPointProperties[];
extern const int32_t kPointPropertyCount;

// A value holding the object as a struct (no reference taken).
void SequenceValue_SetObject(RValue* result, ZRObjectBase* object);
// A new script array of the objects, in order, each as a struct value.
void SequenceObjects_ToArrayList(RValue* result, const std::vector<ZRObjectBase*>& objects);
template <typename T>
void SequenceObjects_ToArray(RValue* result, const std::vector<T*>& objects) {
  SequenceObjects_ToArrayList(result, std::vector<ZRObjectBase*>(objects.begin(), objects.end()));
}

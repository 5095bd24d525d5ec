// The skeleton built-ins: tracks and frames, skins, attachments, bones and slots
// of the calling instance's skeleton state; lists of what a skeleton sprite
// holds; bounds; and the draw_skeleton family. Each is a thin layer over
// Sprite_Skeleton.h; an instance without a skeleton state keeps the default
// result.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_PaddedArgs.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/BuiltinVars_Common.h"
#include "DU_Vodire/Platform/Instance.h"

using builtinvars::kRefSprite;
using builtinvars::SetReal;
using builtinvars::SetString;

namespace {

const char kNoStructure[] = "Data structure with index does not exist.";

class Args : public PaddedArgs {
 public:
  using PaddedArgs::PaddedArgs;
  CSprite* Sprite(int i) { return Sprite_Get(ZRGetRefIndex(v(), i, kRefSprite, Sprite_Count(), nullptr, false, false)); }
  // A name argument, or null for a value that is not a string.
  const char* Name(int i) { return RValue_Kind((*this)[i]) == VALUE_STRING ? S(i) : nullptr; }
};

void Bool(RValue& r, bool b) { RValue_FromBool(&r, b ? 1 : 0); }

// The calling instance's skeleton state; null (after the context check) without.
CSkeletonInstance* State(CInstance* self) {
  if (!ZRCheckInstanceContext(self)) return nullptr;
  return self->GetSkeletonAnimation();
}

void Reals(RValue& result, const std::vector<double>& values) {
  RefCountedArray* array = Array_NewWithLength(static_cast<int32_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) RValue_FromReal(&array->items[i], values[i]);
  RValue_SetArray(&result, array);
}

// A ds_list argument that must exist.
bool List(Args& a, int i, int32_t* out) {
  *out = a.I(i);
  if (DS_GetList(*out) != nullptr) return true;
  ZRError(kNoStructure);
  return false;
}

// The restart of an animation set without a mix: frame 0 from the next step.
void Restart(CInstance* self, CSkeletonInstance* st) {
  self->m_imageIndex = 0;
  self->m_wrappedFrames = 0.0f;
  st->SetAnimationFrame(0, 0);
}

#define BUILTIN(name, need)                                                             \
  void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* argv) { \
    (void)result;                                                                       \
    (void)self;                                                                         \
    (void)other;                                                                        \
    Args a(argv, argc, need);

// ---------------------------------------------------------------- tracks

BUILTIN(F_AnimationSet, 2)
  SetReal(&result, 0);
  CSkeletonInstance* st = State(self);
  if (st == nullptr) return;
  const bool loop = argc > 1 ? a.B(1) : true;
  if (!st->SetAnimation(a.Name(0), loop, self)) Restart(self, st);
  SetReal(&result, 1);
}
BUILTIN(F_AnimationSetExt, 3)
  SetReal(&result, -1);
  CSkeletonInstance* st = State(self);
  if (st == nullptr) return;
  const int32_t track = a.I(1);
  const bool loop = argc > 2 ? a.B(2) : true;
  if (!st->SetAnimationOnTrack(a.Name(0), track, loop, self) && track == 0) Restart(self, st);
  SetReal(&result, 1);
}
BUILTIN(F_AnimationGet, 1)
  CSkeletonInstance* st = State(self);
  SetString(&result, st != nullptr ? st->GetAnimationName(argc >= 1 ? a.I(0) : 0).c_str() : "");
}
BUILTIN(F_AnimationClear, 3)
  SetReal(&result, 0);
  CSkeletonInstance* st = State(self);
  if (st != nullptr) st->ClearTrack(a.I(0), argc > 1 && a.B(1), argc > 2 ? a.F(2) : 0.0f);
}
BUILTIN(F_AnimationMix, 3)
  SetReal(&result, -1);
  CSkeletonInstance* st = State(self);
  if (st == nullptr) return;
  st->SetMix(a.S(0), a.S(1), a.F(2));
  SetReal(&result, 1);
}
BUILTIN(F_AnimationGetFrame, 1)
  SetReal(&result, -1);
  CSkeletonInstance* st = State(self);
  if (st == nullptr) return;
  st->SyncToInstance(self);
  SetReal(&result, st->GetCurrentFrame(a.I(0)));
}
BUILTIN(F_AnimationSetFrame, 2)
  SetReal(&result, 0);
  CSkeletonInstance* st = State(self);
  if (st != nullptr) st->SetAnimationFrame(a.I(0), a.F(1));
}
BUILTIN(F_AnimationGetPosition, 1)
  SetReal(&result, -1);
  CSkeletonInstance* st = State(self);
  if (st == nullptr) return;
  st->SyncToInstance(self);
  const int32_t track = a.I(0);
  const int32_t n = static_cast<int32_t>(st->GetFrameCount(nullptr, track));
  const int32_t c = static_cast<int32_t>(st->GetCurrentFrame(track));
  if (n != 0) SetReal(&result, std::fmin(1.0, std::fmax(0.0, static_cast<double>(c) / n)));
}
BUILTIN(F_AnimationSetPosition, 2)
  SetReal(&result, 0);
  CSkeletonInstance* st = State(self);
  if (st == nullptr) return;
  const int32_t track = a.I(0);
  double p = a.R(1);
  p -= std::trunc(p);
  if (p < 0) p += 1;
  const int32_t n = static_cast<int32_t>(st->GetFrameCount(nullptr, track));
  if (n != 0) st->SetAnimationFrame(track, static_cast<float>(std::min(std::max(static_cast<int32_t>(std::trunc(n * p)), 0), n - 1)));
}
BUILTIN(F_AnimationIsLooping, 1)
  CSkeletonInstance* st = State(self);
  Bool(result, st != nullptr && st->IsLooping(a.I(0)));
}
BUILTIN(F_AnimationIsFinished, 1)
  CSkeletonInstance* st = State(self);
  if (st != nullptr) st->SyncToInstance(self);
  Bool(result, st != nullptr && st->IsFinished(a.I(0)));
}
BUILTIN(F_AnimationGetDuration, 1)
  SetReal(&result, 0);
  CSkeletonInstance* st = State(self);
  if (st != nullptr) SetReal(&result, st->GetAnimationDuration(a.S(0)));
}
BUILTIN(F_AnimationGetFrames, 1)
  SetReal(&result, 0);
  CSkeletonInstance* st = State(self);
  if (st != nullptr) SetReal(&result, st->GetAnimationFrames(a.S(0)));
}
BUILTIN(F_AnimationGetEventFrames, 2)
  CSkeletonInstance* st = State(self);
  std::vector<double> frames;
  if (st != nullptr) frames = st->GetEventFrames(a.S(0), a.S(1));
  if (frames.empty()) frames.push_back(-1);
  Reals(result, frames);
}

// ---------------------------------------------------------------- skins and attachments

BUILTIN(F_SkinGet, 0)
  CSkeletonInstance* st = State(self);
  SetString(&result, st != nullptr ? st->GetSkinName().c_str() : "");
}
BUILTIN(F_SkinSet, 1)
  SetReal(&result, -1);
  CSkeletonInstance* st = State(self);
  if (st == nullptr) return;
  if (CSkeletonSkin* skin = SkeletonSkin_Of(&a[0])) st->SetSkinObject(skin);
  else st->SetSkinByName(a.S(0));
  SetReal(&result, 1);
}
BUILTIN(F_SkinCreate, 2)
  RValue_SetUndefined(&result);
  CSkeletonInstance* st = State(self);
  if (st == nullptr || st->data == nullptr) return;
  if (RValue_Kind(a[1]) != VALUE_ARRAY) {
    ZRError("skeleton_skin_create argument 2 incorrect type (%s) expecting an Array", RValue_KindName(&a[1]));
    return;
  }
  const char* name = a.S(0);
  std::vector<std::string> names;
  const int32_t n = a[1].pRefArray != nullptr ? a[1].pRefArray->length : 0;
  for (int32_t i = 0; i < n; ++i) {
    RValue* e = &a[1].pRefArray->items[i];
    if (RValue_Kind(*e) != VALUE_STRING) {
      ZRError("skeleton_skin_create argument 2 [array element %d] incorrect type (%s) expecting a String", i,
              RValue_KindName(e));
      return;
    }
    names.emplace_back(ZRGetString(e, 0));
  }
  RValue_FromObject(&result, st->CreateSkin(name, names));
}
BUILTIN(F_AttachmentGet, 1)
  CSkeletonInstance* st = State(self);
  SetString(&result, st != nullptr ? st->GetSlotAttachment(a.S(0)).c_str() : "");
}
BUILTIN(F_AttachmentSet, 2)
  SetReal(&result, -1);
  CSkeletonInstance* st = State(self);
  if (st == nullptr) return;
  const char* slot = a.S(0);
  const uint32_t kind = RValue_Kind(a[1]);
  if (kind == VALUE_STRING) {
    st->SetSlotAttachment(slot, a.S(1), false);
  } else if ((kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64) && a.R(1) == -1) {
    st->SetSlotAttachment(slot, nullptr, false);
  } else {
    CSprite* s = a.Sprite(1);
    if (s == nullptr || s->name == nullptr) return;
    if (!st->FindAttachment(slot, s->name, false))
      st->CreateAttachment(s->name, s, 0, static_cast<float>(s->xorigin), static_cast<float>(s->yorigin), 1, 1, 0,
                           0xFFFFFF, 1, false);
    st->SetSlotAttachment(slot, s->name, false);
  }
  SetReal(&result, 1);
}
template <bool kReplace, bool kColour>
void F_AttachmentCreate(RValue& result, CInstance* self, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, kColour ? 10 : 8);
  SetReal(&result, -1);
  CSkeletonInstance* st = State(self);
  if (st == nullptr) return;
  SetReal(&result, 1);
  CSprite* s = a.Sprite(1);
  const int32_t frame = a.I(2);
  if (s == nullptr || frame < 0) return;
  if (s->kind != kSpriteKindBitmap) {
    g_MainConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                          s->name ? s->name : "");
    return;
  }
  st->CreateAttachment(a.S(0), s, frame, a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), kColour ? a.C(8) : 0xFFFFFF,
                       kColour ? a.F(9) : 1.0f, kReplace);
}
BUILTIN(F_AttachmentDestroy, 1)
  RValue_SetUndefined(&result);
  CSkeletonInstance* st = State(self);
  if (st == nullptr) return;
  if (!st->DestroyAttachment(a.S(0)))
    g_MainConsole->Output("skeleton_attachment_destroy: Attempted to destroy non-existant attachment '%s'\n", a.S(0));
}
BUILTIN(F_AttachmentExists, 1)
  RValue_SetUndefined(&result);
  CSkeletonInstance* st = State(self);
  if (st != nullptr) Bool(result, st->HasCustomAttachment(a.S(0)));
}

// ---------------------------------------------------------------- bones and slots

template <int kWhich>
void F_Bone(RValue& result, CInstance* self, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  SetReal(&result, -1);
  CSkeletonInstance* st = State(self);
  if (st == nullptr) return;
  const char* bone = a.S(0);
  const int32_t map = a.I(1);
  bool ok = false;
  switch (kWhich) {
    case 0: ok = st->GetBoneData(bone, map); break;
    case 1: ok = st->SetBoneData(bone, map); break;
    case 2: ok = st->GetBoneState(self, bone, map); break;
    default: ok = st->SetBoneState(self, bone, map); break;
  }
  SetReal(&result, ok ? 1 : 0);
}
BUILTIN(F_SlotColourGet, 1)
  SetReal(&result, -1);
  CSkeletonInstance* st = State(self);
  if (st != nullptr) SetReal(&result, static_cast<double>(st->GetSlotColour(a.S(0))));
}
BUILTIN(F_SlotAlphaGet, 1)
  SetReal(&result, -1);
  CSkeletonInstance* st = State(self);
  if (st != nullptr) SetReal(&result, st->GetSlotAlpha(a.S(0)));
}
BUILTIN(F_SlotColourSet, 3)
  SetReal(&result, -1);
  CSkeletonInstance* st = State(self);
  if (st == nullptr) return;
  st->SetSlotColour(a.S(0), a.C(1));
  st->SetSlotAlpha(a.S(0), a.F(2));
  SetReal(&result, 1);
}

void SlotMaps(const sk::SkeletonData& data, const sk::Skeleton* posed, int32_t list) {
  for (size_t i = 0; i < data.slots.size(); ++i) {
    const sk::SlotData& s = data.slots[i];
    std::string attachment = s.attachment.empty() ? "(none)" : s.attachment;
    if (posed != nullptr) {
      const sk::Attachment* a = posed->slots[i].attachment;
      attachment = a != nullptr ? a->name : "(none)";
    }
    const DsMapTriple pairs[3] = {{"name", 0, s.name.c_str()},
                                  {"bone", 0, data.bones[static_cast<size_t>(s.bone)].name.c_str()},
                                  {"attachment", 0, attachment.c_str()}};
    const int32_t map = DsMap_CreateFromPairs(3, pairs);
    DsList_AddMap(list, map);
  }
}

BUILTIN(F_SlotDataInstance, 1)
  SetReal(&result, -1);
  CSkeletonInstance* st = State(self);
  if (st == nullptr || st->skeleton == nullptr) return;
  int32_t list = 0;
  if (!List(a, 0, &list)) return;
  SlotMaps(*st->data, st->skeleton.get(), list);
  SetReal(&result, 1);
}
BUILTIN(F_CollisionDrawSet, 1)
  SetReal(&result, -1);
  CSkeletonInstance* st = State(self);
  if (st == nullptr) return;
  st->drawCollision = a.B(0);
  SetReal(&result, 1);
}
BUILTIN(F_FindSlot, 3)
  CSkeletonInstance* st = State(self);
  if (st == nullptr) return;
  int32_t list = 0;
  if (!List(a, 2, &list)) return;
  const CSprite* s = Sprite_Get(self->m_spriteIndex);
  float frame = self->GetImageIndex();
  const float n = st->GetFrameCount(s, 0);
  if (n > 0) frame = std::fmod(std::fmod(frame, n) + n, n);
  Skeleton_FindSlotsAt(st, self, frame, self->m_x, self->m_y, self->m_xscale, self->m_yscale, self->m_angle, a.F(0),
                       a.F(1), list);
}

// ---------------------------------------------------------------- bounds

BUILTIN(F_GetMinMax, 0)
  CSkeletonInstance* st = State(self);
  float b[4] = {0, 0, 0, 0};
  if (st != nullptr && !st->GetBoundsBox(&b[0], &b[1], &b[2], &b[3])) b[0] = b[1] = b[2] = b[3] = 0;
  Reals(result, {b[0], b[1], b[2], b[3]});
}
BUILTIN(F_GetNumBounds, 0)
  CSkeletonInstance* st = State(self);
  SetReal(&result, st != nullptr ? st->GetBoundsCount() : 0);
}
BUILTIN(F_GetBounds, 1)
  CSkeletonInstance* st = State(self);
  std::string name;
  std::vector<float> points;
  if (st == nullptr || !st->GetBoundsPolygon(a.I(0), &name, &points)) points.clear(), name.clear();
  const int32_t count = static_cast<int32_t>(points.size() / 2);
  RefCountedArray* array = Array_NewWithLength(2 + 2 * count);
  RValue_FromReal(&array->items[0], count);
  RValue_SetStringCopy(&array->items[1], name.c_str());
  for (int32_t i = 0; i < 2 * count; ++i) RValue_FromReal(&array->items[2 + i], points[static_cast<size_t>(i)]);
  RValue_SetArray(&result, array);
}

// ---------------------------------------------------------------- sprites

// The skeleton sprite of argument 0; a script error (with the message) otherwise.
const CSkeletonSprite* SkeletonArg(Args& a, const char* refusal) {
  CSprite* s = a.Sprite(0);
  if (s == nullptr || s->kind != kSpriteKindSkeleton || s->skeleton == nullptr || !s->skeleton->IsValid()) {
    ZRError("%s", refusal);
    return nullptr;
  }
  return s->skeleton;
}

template <int kWhat>
void F_SpriteList(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  SetReal(&result, -1);
  static const char* const kRefusals[] = {"skeleton_animation_list: Sprite is not a Skeleton",
                                          "skeleton_skin_list: Sprite is not a Skeleton",
                                          "skeleton_bone_list: Sprite is not a Skeleton",
                                          "skeleton_slot_list: Sprite is not a Skeleton",
                                          "skeleton_slot_map: Sprite is not a Skeleton"};
  const CSkeletonSprite* r = SkeletonArg(a, kRefusals[kWhat]);
  if (r == nullptr) return;
  int32_t list = 0;
  if (!List(a, 1, &list)) return;
  CDS_List* l = DS_GetList(list);
  auto add = [&](const std::string& text) {
    RValue v;
    RValue_SetUndefined(&v);  // the copy releases what the value held first
    RValue_SetStringCopy(&v, text.c_str());
    l->Add(&v);
    RValue_Free(&v);
  };
  const sk::SkeletonData& d = *r->data;
  switch (kWhat) {
    case 0: for (const auto& x : d.animations) add(x.name); break;
    case 1: for (const auto& x : d.skins) add(x->name); break;
    case 2: for (const auto& x : d.bones) add(x.name); break;
    case 3: for (const auto& x : d.slots) add(x.name); break;
    default: SlotMaps(d, nullptr, list); SetReal(&result, 1); break;
  }
}

const char* OptionalName(Args& a, int i) { return RValue_Kind(a[i]) == VALUE_STRING && *a.S(i) != 0 ? a.S(i) : nullptr; }

BUILTIN(F_DrawSkeleton, 11)
  SetReal(&result, -1);
  CSprite* s = a.Sprite(0);
  if (s == nullptr || s->kind != kSpriteKindSkeleton) return;
  CInstance* own = self != nullptr && self->m_objectKind == OBJECT_KIND_INSTANCE && Sprite_Get(self->m_spriteIndex) == s
                       ? self
                       : nullptr;
  Skeleton_DrawTemporary(s, OptionalName(a, 1), OptionalName(a, 2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8),
                         a.C(9), a.F(10), own);
}
BUILTIN(F_DrawSkeletonTime, 11)
  SetReal(&result, -1);
  CSprite* s = a.Sprite(0);
  if (s == nullptr || s->kind != kSpriteKindSkeleton) return;
  Skeleton_DrawAtTime(s, OptionalName(a, 1), OptionalName(a, 2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.C(9),
                      a.F(10));
}
BUILTIN(F_DrawSkeletonCollision, 9)
  SetReal(&result, -1);
  CSprite* s = a.Sprite(0);
  if (s == nullptr || s->kind != kSpriteKindSkeleton) return;
  Skeleton_DrawCollisionAt(s, OptionalName(a, 1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7));
}
BUILTIN(F_DrawSkeletonInstance, 11)
  SetReal(&result, -1);
  const int32_t id = a.I(0);
  CInstance* inst = Instance_Find(id);
  if (inst == nullptr) {
    g_MainConsole->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
    return;
  }
  CSkeletonInstance* st = inst->GetSkeletonAnimation();
  if (st == nullptr) {
    g_MainConsole->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
    return;
  }
  const CSprite* s = Sprite_Get(inst->m_spriteIndex);
  if (s == nullptr || s->skeleton == nullptr) return;
  Skeleton_DrawInstanceCopy(s, *st, OptionalName(a, 1), OptionalName(a, 2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7),
                            a.F(8), a.C(9), a.F(10));
}

#undef BUILTIN

}  // namespace

const BuiltinFunction kSkeleton_Builtins[] = {
    {"skeleton_animation_set", F_AnimationSet, 1},
    {"skeleton_animation_get", F_AnimationGet, 0},
    {"skeleton_animation_mix", F_AnimationMix, 3},
    {"skeleton_animation_set_ext", F_AnimationSetExt, 2},
    {"skeleton_animation_get_ext", F_AnimationGet, 1},
    {"skeleton_animation_get_duration", F_AnimationGetDuration, 1},
    {"skeleton_animation_get_frames", F_AnimationGetFrames, 1},
    {"skeleton_animation_clear", F_AnimationClear, 1},
    {"skeleton_skin_set", F_SkinSet, 2},
    {"skeleton_skin_get", F_SkinGet, 2},
    {"skeleton_skin_create", F_SkinCreate, 2},
    {"skeleton_attachment_set", F_AttachmentSet, 2},
    {"skeleton_attachment_get", F_AttachmentGet, 2},
    {"skeleton_attachment_create", F_AttachmentCreate<false, false>, 8},
    {"skeleton_attachment_create_colour", F_AttachmentCreate<false, true>, 10},
    {"skeleton_attachment_create_color", F_AttachmentCreate<false, true>, 10},
    {"skeleton_attachment_replace", F_AttachmentCreate<true, false>, 8},
    {"skeleton_attachment_replace_colour", F_AttachmentCreate<true, true>, 10},
    {"skeleton_attachment_replace_color", F_AttachmentCreate<true, true>, 10},
    {"skeleton_attachment_destroy", F_AttachmentDestroy, 1},
    {"skeleton_attachment_exists", F_AttachmentExists, 1},
    {"skeleton_collision_draw_set", F_CollisionDrawSet, 1},
    {"skeleton_bone_data_get", F_Bone<0>, 2},
    {"skeleton_bone_data_set", F_Bone<1>, 2},
    {"skeleton_bone_state_get", F_Bone<2>, 2},
    {"skeleton_bone_state_set", F_Bone<3>, 2},
    {"draw_skeleton", F_DrawSkeleton, 11},
    {"draw_skeleton_time", F_DrawSkeletonTime, 11},
    {"draw_skeleton_instance", F_DrawSkeletonInstance, 4},
    {"draw_skeleton_collision", F_DrawSkeletonCollision, 9},
    {"skeleton_animation_list", F_SpriteList<0>, 2},
    {"skeleton_skin_list", F_SpriteList<1>, 2},
    {"skeleton_bone_list", F_SpriteList<2>, 2},
    {"skeleton_slot_list", F_SpriteList<3>, 2},
    {"skeleton_slot_data", F_SpriteList<4>, 2},
    {"skeleton_slot_data_instance", F_SlotDataInstance, 1},
    {"skeleton_slot_colour_set", F_SlotColourSet, 3},
    {"skeleton_slot_color_set", F_SlotColourSet, 3},
    {"skeleton_slot_colour_get", F_SlotColourGet, 1},
    {"skeleton_slot_color_get", F_SlotColourGet, 1},
    {"skeleton_slot_alpha_get", F_SlotAlphaGet, 1},
    {"skeleton_animation_get_frame", F_AnimationGetFrame, 1},
    {"skeleton_animation_set_frame", F_AnimationSetFrame, 2},
    {"skeleton_animation_is_looping", F_AnimationIsLooping, 1},
    {"skeleton_animation_is_finished", F_AnimationIsFinished, 1},
    {"skeleton_animation_get_position", F_AnimationGetPosition, 1},
    {"skeleton_animation_set_position", F_AnimationSetPosition, 2},
    {"skeleton_animation_get_event_frames", F_AnimationGetEventFrames, 2},
    {"skeleton_get_minmax", F_GetMinMax, 0},
    {"skeleton_get_num_bounds", F_GetNumBounds, 0},
    {"skeleton_get_bounds", F_GetBounds, 1},
    {"skeleton_find_slot", F_FindSlot, 3},
};
const int32_t kSkeleton_BuiltinCount = static_cast<int32_t>(sizeof kSkeleton_Builtins / sizeof kSkeleton_Builtins[0]);

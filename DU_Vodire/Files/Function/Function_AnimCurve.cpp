// The animation-curve built-ins over the curve table.
#include "DU_Vodire/Files/Function/Function_AnimCurve.h"

#include <cstring>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Files/Sequence/SequenceProperties.h"

namespace {

// Implements the script functions that look up, create, evaluate and remove animation curves held
// by g_AnimCurveManager. A script may name a curve by its struct or by a reference or number, and
// CurveArg turns most such arguments into a curve pointer. Functions that can fail first store a
// default result, -1 or 0, and replace it only after their checks, so an early return still leaves
// a defined value. AnimCurve_RegisterFunctions ties the handlers to their script names.
constexpr uint32_t kAnimCurveRef = 0x0100000Au;

// The old value is freed before the new one is written, because the handlers set the result twice:
// first the default, then the answer.
void SetReal(RValue& r, double d) {
  RValue_Free(&r);
  RValue_FromReal(&r, d);
}
void SetObject(RValue& r, ZRObjectBase* o) {
  RValue_Free(&r);
  SequenceValue_SetObject(&r, o);
}

ZRObjectBase* StructOf(const RValue& v) { return RValue_Kind(v) == VALUE_OBJECT ? v.pObj : nullptr; }

// A curve struct gives itself; any other value is a curve reference or number,
// which must name a slot of the table ("invalid reference" otherwise).
CAnimCurve* CurveArg(RValue* args, int i) {
  // A null struct or one of another kind gives null without an error here, and the caller raises
  // its own. Whether the curve is in the table is not checked, so F_Destroy has to ask that
  // itself.
  if (RValue_Kind(args[i]) == VALUE_OBJECT) {
    ZRObjectBase* o = args[i].pObj;
    return o != nullptr && o->m_objectKind == OBJECT_KIND_ANIMCURVE ? static_cast<CAnimCurve*>(o) : nullptr;
  }
  const int32_t index = ZRGetRefIndex(args, i, kAnimCurveRef, 0, nullptr, true, false);
  // The table's length, not its count of curves, bounds the slots: with a slot
  // freed below them, the last curves would otherwise be out of reach.
  const int32_t length = g_AnimCurveManager.Length();
  if (index < 0 || index >= length) {
    // Arguments are counted from one in the message, and the maximum shown is the table length: in
    // a table of 3 slots the highest usable index is 2.
    ZRError("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), i + 1,
            RefType_Name(kAnimCurveRef), index, length);
    return nullptr;
  }
  // An index within the length may still belong to a freed slot, so callers test the result for
  // null.
  return g_AnimCurveManager.GetCurve(index);
}

// The index of the first channel called exactly `name` (unnamed channels skipped), or -1.
int32_t ChannelByName(const CAnimCurve* c, const char* name) {
  // The comparison is case-sensitive and the first match wins.
  for (size_t i = 0; i < c->channels.size(); ++i) {
    const CAnimCurveChannel* ch = c->channels[i];
    if (ch != nullptr && ch->name && std::strcmp(ch->name->c_str(), name) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

void F_Get(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  SetReal(r, -1);
  if (argc != 1) return ZRError("animcurve_get() - requires a curve ID");
  CAnimCurve* c = CurveArg(args, 0);
  if (c == nullptr) return ZRError("animcurve_get() - specified curve not valid");
  SetObject(r, c);
}

void F_GetChannel(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  SetReal(r, -1);
  if (argc != 2) return ZRError("animcurve_get_channel() - wrong number of arguments");
  CAnimCurve* c;
  if (RValue_Kind(args[0]) == VALUE_OBJECT) {
    ZRObjectBase* o = args[0].pObj;
    if (o == nullptr || o->m_objectKind != OBJECT_KIND_ANIMCURVE)
      return ZRError("animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
    c = static_cast<CAnimCurve*>(o);
  } else {
    // Unlike CurveArg, this path raises no error when the number names no curve: the result just
    // stays -1.
    c = g_AnimCurveManager.GetCurve(ZRGetInt32(args, 0));
    if (c == nullptr) return;
  }
  // An unknown name quietly leaves -1, while an index out of range below is an error. A channel
  // found by name needs no null test, since ChannelByName skips null entries.
  if (RValue_Kind(args[1]) == VALUE_STRING) {
    const int32_t i = ChannelByName(c, ZRGetString(args, 1));
    if (i >= 0) SetObject(r, c->channels[static_cast<size_t>(i)]);
    return;
  }
  const int32_t i = ZRGetInt32(args, 1);
  if (i < 0 || i >= static_cast<int32_t>(c->channels.size()))
    return ZRError("animcurve_get_channel() - specified channel index out of range");
  CAnimCurveChannel* ch = c->channels[static_cast<size_t>(i)];
  // An index within range can still lead to an empty entry, which gets an error of its own.
  if (ch == nullptr) return ZRError("animcurve_get_channel() - specified channel is invalid");
  SetObject(r, ch);
}

void F_GetChannelIndex(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  SetReal(r, -1);
  if (argc != 2) return ZRError("animcurve_get_channel_index() - wrong number of arguments");
  CAnimCurve* c = CurveArg(args, 0);
  if (c == nullptr) return ZRError("animcurve_get_channel_index() - specified curve not valid");
  if (RValue_Kind(args[1]) != VALUE_STRING)
    return ZRError("animcurve_get_channel_index() - second parameter must be channel name");
  // The -1 of a failed search is passed on as the result. With channels "x" and "y", the name "y"
  // gives 1 and "z" gives -1.
  SetReal(r, ChannelByName(c, ZRGetString(args, 1)));
}

void F_ChannelEvaluate(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  SetReal(r, 0);
  if (argc != 2) return ZRError("animcurvechannel_evaluate() - wrong number of arguments");
  ZRObjectBase* o = StructOf(args[0]);
  // The kind has to be checked before the cast, which itself checks nothing. A number or string
  // has already become null in StructOf.
  if (o == nullptr || o->m_objectKind != OBJECT_KIND_ANIMCURVE_CHANNEL)
    return ZRError("animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
  SetReal(r, static_cast<CAnimCurveChannel*>(o)->Evaluate(ZRGetFloat(args, 1)));
}

void F_Create(RValue& r, CInstance*, CInstance*, int, RValue*) {
  SetReal(r, -1);
  CAnimCurve* c = g_AnimCurveManager.NewCurve();
  if (c == nullptr) return ZRError("animcurve_create() - could not create new curve");
  SetObject(r, c);
}

void F_Destroy(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  SetReal(r, -1);
  if (argc != 1) return ZRError("animcurve_destroy() - requires a curve ID or object");
  CAnimCurve* c = CurveArg(args, 0);
  // CurveArg accepts any curve struct, also one that is no longer in the table, so membership is
  // tested before removal.
  if (c == nullptr || !g_AnimCurveManager.Contains(c)) return ZRError("animcurve_destroy() - specified curve not valid");
  if (c->fromGameData) return ZRError("animcurve_destroy() - can't delete a curve created in the IDE");
  // The result stays -1 after a successful removal too, so a script cannot tell success from it.
  g_AnimCurveManager.RemoveCurve(c);
}

void F_Exists(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  SetReal(r, -1);
  if (argc != 1) return ZRError("animcurve_exists() - requires an animcurve ID or struct");
  const RValue& v = args[0];
  if (RValue_Kind(v) == VALUE_OBJECT) {
    ZRObjectBase* o = v.pObj;
    // A struct counts as existing only while the table contains it. A removed curve that a script
    // still holds gives 0.
    SetReal(r, o != nullptr && o->m_objectKind == OBJECT_KIND_ANIMCURVE &&
                       g_AnimCurveManager.Contains(static_cast<CAnimCurve*>(o))
                   ? 1
                   : 0);
    return;
  }
  // Stays -1 for strings, undefined and references to other kinds of resource, so these are
  // answered with 0 instead of an error.
  int32_t index = -1;
  switch (RValue_Kind(v)) {
    case VALUE_REF:
      // A reference carries its type in the upper 32 bits and the index in the lower:
      // 0x0100000A00000003 is curve 3.
      if (static_cast<uint32_t>(static_cast<uint64_t>(v.v64) >> 32) == kAnimCurveRef) index = static_cast<int32_t>(v.v64);
      break;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: index = ZRGetInt32(args, 0); break;
    default: break;
  }
  SetReal(r, g_AnimCurveManager.GetCurve(index) != nullptr ? 1 : 0);
}

// The new channel is handed to the script only. It is not attached to a curve or entered in the
// table.
void F_ChannelNew(RValue& r, CInstance*, CInstance*, int, RValue*) { SetObject(r, new CAnimCurveChannel()); }
void F_PointNew(RValue& r, CInstance*, CInstance*, int, RValue*) { SetObject(r, new CCurvePoint()); }

}  // namespace

void AnimCurve_RegisterFunctions() {
  // The number after each handler matches the argument count it tests for, with 0 for those that
  // ignore their arguments.
  Function_Add("animcurve_get", F_Get, 1, false);
  Function_Add("animcurve_get_channel", F_GetChannel, 2, false);
  Function_Add("animcurve_get_channel_index", F_GetChannelIndex, 2, false);
  Function_Add("animcurve_channel_evaluate", F_ChannelEvaluate, 2, false);
  Function_Add("animcurve_create", F_Create, 0, false);
  Function_Add("animcurve_destroy", F_Destroy, 1, false);
  Function_Add("animcurve_exists", F_Exists, 1, false);
  Function_Add("animcurve_channel_new", F_ChannelNew, 0, false);
  Function_Add("animcurve_point_new", F_PointNew, 0, false);
}

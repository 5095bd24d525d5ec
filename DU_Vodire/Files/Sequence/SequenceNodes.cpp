// Evaluation nodes (the objects a playing sequence instance evaluates its
// tracks into) and the transform they build.
#include <cmath>

#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Sequence/SequenceMatrix.h"
#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Files/Sequence/SequenceProperties.h"

namespace {
ZRObjectBase* g_NodePrototype = nullptr;
}

TrackEvalNode::TrackEvalNode() : CSequenceBaseClass(OBJECT_KIND_SEQUENCE_EVAL_NODE) {
  InitNativeClass(&g_NodePrototype, "SequenceEvalNode", "SequenceEvalNodePrototype", kEvalNodeProperties,
                  kEvalNodePropertyCount);
}

TrackEvalNode::~TrackEvalNode() {
  delete textEffects;
  textEffects = nullptr;
}

bool TrackEvalNode::MarkForGC(uint32_t* bits, int32_t bitCount) {
  if (!ZRObjectBase::MarkForGC(bits, bitCount)) return false;
  MarkChild(track);
  MarkChild(sequence);
  MarkChild(next);
  // A node a script holds keeps its parent, which it reads and composes with.
  MarkChild(parent);
  MarkChild(activeTracks);
  return true;
}

TextEffectValues* TrackEvalNode::Effects() {
  if (textEffects == nullptr) textEffects = new TextEffectValues();
  return textEffects;
}

void Sequence_BuildNodeTransform(float* m, float x, float y, float xscale, float yscale, float rotation,
                                 float xorigin, float yorigin) {
  // T(-origin) x S x Rz x T(pos) written out: the rotation's rows scaled, the
  // origin carried through them.
  float rz[16];
  Matrix_BuildRotationZ(rz, rotation);
  float t[16];
  std::memcpy(t, kSequenceIdentity, sizeof t);
  t[0] = xscale * rz[0];
  t[1] = xscale * rz[1];
  t[4] = yscale * rz[4];
  t[5] = yscale * rz[5];
  t[12] = -xorigin * t[0] - yorigin * t[4] + x;
  t[13] = -xorigin * t[1] - yorigin * t[5] + y;
  SequenceMatrix_MulAffine(m, m, t);
}

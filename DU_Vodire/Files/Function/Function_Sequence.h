// The sequence built-ins: the resource family's sequence members (assets,
// tracks, keyframes and keyframe data, the objects of a sequence, instance-track
// overrides) and the layer family's sequence elements (layer_sequence_*,
// sequence_instance_exists).
#pragma once

#include "DU_Vodire/Files/Sequence/SequenceObjects.h"

struct RValue;

// The sequence an argument names: a sequence struct, a name (the first in index
// order), or a sequence reference or index (range-checked by the reader).
CSequence* Sequence_FromArg(RValue* args, int index);

// The resource family's sequence members, in the family's order.
void Sequence_RegisterFunctions();
// The sequence-element members of the layer family.
void SequenceLayer_RegisterFunctions();

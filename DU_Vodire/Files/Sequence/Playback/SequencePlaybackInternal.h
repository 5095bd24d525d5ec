// What the playback files share among themselves.
#pragma once

#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Sequence/Playback/SequencePlayback.h"

// What one evaluation walk carries down the tree.
struct SeqEvalContext {
  CLayer* layer;
  CLayerSequenceElement* element;
  CSequence* sequence;  // the sequence whose tracks are being walked
  CSequenceInstance* instance;
};

// Parameter sub-tracks into a node (inherited: the parameters the parent leaves
// open). True when the track's list also holds enabled tracks of other kinds
// (which the walk makes nodes of).
bool SequenceEval_Parameters(CSequenceBaseTrack* track, float head, float length, TrackEvalNode* node,
                             uint64_t inherited);
// Whether an object is on the current path (a sequence nested in itself).
bool SeqEval_OnPath(const ZRObjectBase* object);

// Sequence playback: a sequence element of the running room owns one sequence
// instance; once a step its head advances by the sequence's speed, wraps by the
// sequence's playback mode, and its tracks are evaluated into a tree of nodes
// (one per drawable, audible or container track) whose values follow the
// parameter sub-tracks and whose transforms compose down the tree. The
// evaluation moves and styles the game instances of instance tracks, plays the
// sounds of audio tracks, steps particle systems, and queues the messages and
// moments the head passed; the step's sequence phases deliver them to scripts.
//
// Main thread only: the queues, the path stack and the evaluation are global.
#pragma once

#include <cstdint>
#include <vector>

#include "DU_Vodire/Files/Sequence/SequenceObjects.h"

struct CLayer;
struct CLayerSequenceElement;
struct CRoom;

// ---------------------------------------------------------------- playhead and events

// Applies the sequence's playback mode at the ends; *finished is set false on entry.
void Sequence_WrapPlayhead(const CSequence* sequence, float* head, float* direction, bool* finished, bool* wrapped);
float Sequence_PositiveFMod(float x, float y);

struct SequenceQueueEntry {
  Keyframe* keyframe;
  int32_t elementId;               // messages
  CSequenceInstance* instance;     // moments
};
struct SequenceEventQueues {
  std::vector<SequenceQueueEntry> messages, moments, spriteMessages;
};
extern SequenceEventQueues g_SequenceQueues;

void SequenceInstance_CollectMessages(CSequenceInstance* instance, CSequence* sequence, int32_t elementId,
                                      double frameRate);
void SequenceInstance_CollectMoments(CSequenceInstance* instance, CSequence* sequence, double frameRate);
// The message keyframes a sprite's sequence passed, to the sprite message queue.
void Sequence_CollectPassedEvents(CSequence* sequence, int32_t elementId, double frameRate, float speedMultiplier,
                                  float direction, float from, float to);

// The image index of the sprite-frames key at `head` in the sequence's first
// track; -1 when that track is no sprite-frames track or no key covers the head.
float Sequence_SpriteFramesIndexAt(const CSequence* sequence, float head);

// ---------------------------------------------------------------- playback

// The frame rate sequences play at (the game clock's; tests set it).
extern double (*g_SequenceFrameRate)();

// One step (draw false) or the draw pass's look (draw true) of an element.
void Sequence_EvaluateElement(CLayer* layer, CLayerSequenceElement* element, bool draw);
// Evaluates a track list into a node chain (the tree walk); `parentNode` may be null.
void Sequence_EvaluateTracks(CLayer* layer, CLayerSequenceElement* element, CSequence* sequence,
                             CSequenceInstance* instance, TrackEvalNode** slot, ZRObjectBase* container,
                             TrackEvalNode* parentNode, const float* accumulated, CSequenceBaseTrack* parentTrack,
                             CSequenceBaseTrack* first, float head, float previous, float direction, bool force);

// Lifecycle: 0 create, 1 destroy, 12 clean up; 3 with 0, 1, 2 the step variants.
void Sequence_PerformElementEvent(CSequenceInstance* instance, int32_t type, int32_t number);
// The step phases: a sequence event on every playing instance of the room
// ((3, 1), (3, 0), (3, 2), (7, 75), (7, 76)); the update of every element; the
// delivery of the queues.
void Sequence_PerformRoomEvent(CRoom* room, int32_t type, int32_t number);
void Sequence_UpdateRoom(CRoom* room);
void Sequence_DispatchMessages();
void Sequence_DispatchSpriteMessages();
void Sequence_ClearSpriteMessages();

// Pause and resume of an instance (its sounds with it); the release of its sounds.
void SequenceInstance_Pause(CSequenceInstance* instance);
void SequenceInstance_Resume(CSequenceInstance* instance);
void SequenceInstance_ReleaseSounds(CSequenceInstance* instance);
// The walks that keep an instance's own game instances and emitters.
void SequenceInstance_SyncInstanceTracks(CSequenceInstance* instance, CSequenceBaseTrack* first, int32_t replace,
                                         int32_t replacement, int32_t layerId);
void SequenceInstance_CreateAudioEmitters(CSequenceInstance* instance, CSequenceBaseTrack* first);
void SequenceInstance_SetInstancesDriven(CSequenceInstance* instance, bool driven);
// Ends an instance: its sounds stop, its emitters and particle systems go, its
// game instances are let go, its slot is emptied.
void SequenceInstance_Destroy(CSequenceInstance* instance);

// Starting and stopping a sequence element with its room (the rooms library's plug-in).
bool Sequence_StartElement(CRoom* room, CLayer* layer, CLayerSequenceElement* element);
void Sequence_StopElement(CRoom* room, CLayerSequenceElement* element);

// Installs the plug-ins: the rooms library's element start and stop and the
// room loader's sequence list, and the step's sequence phases.
void Sequence_InstallPlayback();

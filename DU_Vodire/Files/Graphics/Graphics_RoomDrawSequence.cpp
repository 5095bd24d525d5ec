// Sequence elements in the layer walk: the evaluated node tree of the element's
// sequence instance drawn track by track under the world matrix, each node's
// transform on top of its parent's: sprites of graphic tracks, nested
// sequences, texts and particle systems.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "DU_Vodire/Files/Font/Font_Effects.h"
#include "DU_Vodire/Files/Graphics/Graphics_RoomDraw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Text.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Particle/Particle_Draw.h"
#include "DU_Vodire/Files/Particle/Particle_Main.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Sequence/Playback/SequencePlayback.h"
#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Platform/Instance.h"

namespace {

// The context is handed down unchanged through nested sequences, so the blend colour, alpha, layer
// offset and particle bookkeeping come from the outermost element at any depth. The pointers are
// borrowed for the length of one Layer_DrawSequence call.
struct DrawContext {
  CLayer* layer;
  CLayerSequenceElement* element;
  CSequenceInstance* instance;
};

// Puts m in front of the current world matrix: a point goes through m first, then through what was
// set before, which is how a child's transform ends up inside its parent's. No copy of the old
// matrix is kept here, so each caller reads it beforehand and sets it back after drawing.
void MultiplyWorld(const float* m) {
  float world[16], out[16];
  GR_D3D_GetMatrix(kMatrixWorld, world);
  Matrix_Multiply(out, m, world);
  GR_D3D_SetMatrix(kMatrixWorld, out);
}

// The node colour (multiply plus add) under the element's blend colour and alpha.
void NodeColour(const DrawContext& cx, const TrackEvalNode* node, uint32_t* colour, float* alpha) {
  const uint32_t blend = cx.element->m_blend;
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) {
    // Multiply and add are summed before the blend is applied: a channel of 200 with multiply 0.5
    // and add 0.25 gives 200 * 0.75 = 150. A blend channel of 0 therefore stays 0 whatever the add
    // is.
    const float c = static_cast<float>((blend >> (8 * i)) & 0xFFu) * (node->colormultiply[i] + node->coloradd[i]);
    // The clamp has to come before the shift, as a channel of 300 would carry into its neighbour.
    // The cast drops the fraction, so 127.5 becomes 127.
    out |= static_cast<uint32_t>(std::clamp(c, 0.0f, 255.0f)) << (8 * i);
  }
  *colour = out;
  *alpha = std::clamp(cx.element->m_alpha * (node->colormultiply[3] + node->coloradd[3]), 0.0f, 1.0f);
}

// DrawTrackList uses this set to step through tracks and nodes together, so it must match the
// types the evaluation gives no node. A type listed wrongly would shift the pairing, and the later
// tracks of that list would go undrawn.
bool IsParameter(int32_t type) {
  return type == kTrackReal || type == kTrackColour || type == kTrackBool || type == kTrackString ||
         type == kTrackAudioEffect;
}

void DrawTrackList(const DrawContext& cx, CSequenceBaseTrack* first, TrackEvalNode* nodes, float head, float previous,
                   CSequence* sequence);

void DrawTracks(const DrawContext& cx, TrackEvalNode* nodes, float head, float previous, CSequence* sequence,
                bool nested) {
  float world[16];
  GR_D3D_GetMatrix(kMatrixWorld, world);
  // Takes the origin off so that the sequence's origin point lands on the element's position: with
  // origin (100, 50), local (100, 50) moves to (0, 0). DrawNested passes nested as true, and a
  // nested sequence gets no such shift here.
  if (!nested && (sequence->xorigin != 0 || sequence->yorigin != 0)) {
    float t[16];
    Matrix_Identity(t);
    t[12] = -sequence->xorigin;
    t[13] = -sequence->yorigin;
    MultiplyWorld(t);
  }
  DrawTrackList(cx, sequence->tracks, nodes, head, previous, sequence);
  GR_D3D_SetMatrix(kMatrixWorld, world);
}

void DrawGraphic(const DrawContext& cx, TrackEvalNode* node, CSequenceBaseTrack* track, float head, float previous,
                 CSequence* sequence) {
  CKeyFrameStore* store = track->GetLinkedKeyframeStore();
  // Each early return here skips the sprite alone; DrawTrackList still walks the track's
  // sub-tracks afterwards.
  if (store == nullptr) return;
  const int32_t k = store->GetKeyframeIndexAt(head, sequence->length);
  if (k < 0) return;
  const Keyframe* kf = store->keyframes[static_cast<size_t>(k)];
  const CTrackKey* key = kf->GetFirstKey();
  CSprite* sprite = key != nullptr ? Sprite_Get(key->index) : nullptr;
  if (sprite == nullptr) return;
  float frame = 0;
  if (sprite->frameCount >= 2) {
    if ((node->overrideFlags & kNodeImageIndexSet) != 0) {
      // An image index set on the node wins over the time in the key. It is held at the ends, not
      // wrapped: in a five-image sprite 7.9 shows image 4 and -2 shows image 0.
      frame = std::clamp(std::trunc(node->imageindex), 0.0f, static_cast<float>(sprite->frameCount - 1));
    } else {
      const float length = store->GetKeyframeLength(k, sequence->length);
      // Sequence frames since the key began, held within the key: head 25 on a key at 10 with
      // length 10 clamps to 20 and gives 10.
      float t = std::clamp(head, kf->frame, kf->frame + length) - kf->frame;
      // An image speed set on the track gives the time its integration reached.
      if ((node->overrideFlags & kNodeImageSpeedSet) != 0 && node->integratedImageIndex >= 0)
        t = node->integratedImageIndex;
      if (CSequence* own = sprite->sequence) {
        // A sprite that plays by its own sequence shows the frame its frames
        // track names at the time, wrapped by that sequence's playback rules
        // (-1, nothing drawn, where no key covers it).
        float time = t;
        if (sequence->playbackSpeed != 0) {
          // Converts frames of the outer sequence to frames of the sprite's own: at speeds 30 and
          // 60, 20 outer frames become 10. With a nonzero speed type the sprite's speed is first
          // brought to the same base through the frame rate.
          time *= own->playbackSpeed / sequence->playbackSpeed;
          if (own->playbackSpeedType != 0) time *= static_cast<float>(g_SequenceFrameRate());
        }
        float direction = previous > head ? -1.0f : 1.0f;
        bool finished = false, wrapped = false;
        Sequence_WrapPlayhead(own, &time, &direction, &finished, &wrapped);
        frame = Sequence_SpriteFramesIndexAt(own, time);
      } else {
        float speed = 1;
        if (sprite->playbackSpeed != 0) {
          speed = sprite->playbackSpeed;
          // Images per sequence frame: a sprite at 15 in a sequence at 60 gives 0.25, so 10 frames
          // in shows trunc(2.5) = image 2. A nonzero speed type is used undivided, and a sprite
          // speed of 0 leaves the factor at 1.
          if (sprite->playbackSpeedType == 0 && sequence->playbackSpeed != 0) speed /= sequence->playbackSpeed;
        }
        const int32_t n = sprite->frameCount;
        int32_t f = static_cast<int32_t>(std::trunc(t * speed)) % n;
        // The remainder keeps the sign of a negative time: -1 in a four-image sprite gives -1,
        // which this turns into image 3.
        if (f < 0) f += n;
        frame = static_cast<float>(f);
      }
    }
  }
  uint32_t colour;
  float alpha;
  NodeColour(cx, node, &colour, &alpha);
  // Scale 1 and angle 0 are passed because the node's scaling and turning are already in the world
  // matrix that DrawTrackList set.
  sprite->Draw(frame, static_cast<float>(sprite->xorigin) + cx.layer->m_xoffset,
               static_cast<float>(sprite->yorigin) + cx.layer->m_yoffset, 1, 1, 0, colour, alpha);
}

void DrawNested(const DrawContext& cx, TrackEvalNode* node, CSequenceBaseTrack* track, float head, float previous,
                CSequence* sequence) {
  CKeyFrameStore* store = track->GetLinkedKeyframeStore();
  if (store == nullptr) return;
  const int32_t k = store->GetKeyframeIndexAt(head, sequence->length);
  if (k < 0) return;
  const Keyframe* kf = store->keyframes[static_cast<size_t>(k)];
  const CTrackKey* key = kf->GetFirstKey();
  CSequence* nested = key != nullptr ? g_SequenceManager.GetSequence(key->index) : nullptr;
  if (nested == nullptr) return;
  float span = kf->length;
  // A stretched key lasts until the next key starts, or to the end of the sequence when it is the
  // last one; its stored length is not used.
  if (kf->stretch)
    span = static_cast<size_t>(k) + 1 < store->keyframes.size() ? store->keyframes[static_cast<size_t>(k) + 1]->frame - kf->frame
                                                                : sequence->length - kf->frame;
  const float th = std::trunc(head);
  // The test is on whole frames: a key at 10 with span 20 covers 10 to 29. Head 29.5 still passes,
  // and the clamp below then holds it at 29, so the nested time stops at 19.
  if (!(kf->frame <= th && th < kf->frame + span)) return;
  const float t = std::clamp(head, kf->frame, kf->frame + span - 1) - kf->frame;
  const float tp = std::clamp(previous, kf->frame, kf->frame + span - 1) - kf->frame;
  float scale = 1;
  if (sequence->playbackSpeed != 0) {
    // Nested frames per outer frame: a nested speed of 30 under an outer speed of 60 gives 0.5, so
    // 20 frames into the key is nested frame 10. An image speed set on the node multiplies this,
    // and 2 would bring it to frame 20.
    scale = nested->playbackSpeed;
    if (sequence->playbackSpeedType == 0) scale /= sequence->playbackSpeed;
  }
  if ((node->overrideFlags & kNodeImageSpeedSet) != 0) scale *= node->imagespeed;
  float nestedHead = t * scale;
  float direction = previous > head ? -1.0f : 1.0f;
  bool finished, wrapped;
  Sequence_WrapPlayhead(nested, &nestedHead, &direction, &finished, &wrapped);
  // The node's active tracks are the evaluated nodes of the nested sequence, so they are paired
  // with that sequence's own track list. Its head has been wrapped by its own playback rules,
  // while the previous head is just scaled.
  DrawTracks(cx, node->activeTracks, nestedHead, tp * scale, nested, true);
}

void DrawText(const DrawContext& cx, TrackEvalNode* node, CSequenceBaseTrack* track, float head, CSequence* sequence) {
  CKeyFrameStore* store = track->GetLinkedKeyframeStore();
  if (store == nullptr) return;
  const int32_t k = store->GetKeyframeIndexAt(head, sequence->length);
  if (k < 0) return;
  const CTrackKey* key = store->keyframes[static_cast<size_t>(k)]->GetFirstKey();
  if (key == nullptr || !key->text) return;
  uint32_t colour;
  float alpha;
  NodeColour(cx, node, &colour, &alpha);
  // A parameter counts as given when either mask has its bit. Without a frame size the width and
  // height go out as -1, and spacings that were not given as 0.
  const uint64_t mask = node->valueMask | node->scriptMask;
  const bool frame = (mask & ParamBit(kParamFrameSize)) != 0;
  const float width = frame ? std::trunc(node->frameSizeX) : -1.0f;
  const float height = frame ? std::trunc(node->frameSizeY) : -1.0f;
  const float chars = (mask & ParamBit(kParamCharacterSpacing)) != 0 ? node->characterSpacing : 0.0f;
  const float lines = (mask & ParamBit(kParamLineSpacing)) != 0 ? node->lineSpacing : 0.0f;
  const float paragraphs = (mask & ParamBit(kParamParagraphSpacing)) != 0 ? node->paragraphSpacing : 0.0f;
  // Declared outside the block below because fx may point at it until the text has been drawn. A
  // node without text effects leaves fx null.
  FontEffectSettings effects;
  const FontEffectSettings* fx = nullptr;
  if (const TextEffectValues* v = node->textEffects) {
    effects.enabled = v->effectsEnabled;
    effects.thickness = v->thickness;
    effects.coreColour = v->coreColour;
    effects.coreAlpha = v->coreAlpha;
    effects.glowEnable = v->glowEnabled;
    effects.glowStart = v->glowStart;
    effects.glowEnd = v->glowEnd;
    effects.glowColour = v->glowColour;
    effects.glowAlpha = v->glowAlpha;
    effects.outlineEnable = v->outlineEnabled;
    effects.outlineDistance = v->outlineDist;
    effects.outlineColour = v->outlineColour;
    effects.outlineAlpha = v->outlineAlpha;
    effects.dropShadowEnable = v->dropShadowEnabled;
    effects.dropShadowSoftness = v->shadowSoftness;
    effects.dropShadowOffsetX = v->shadowOffsetX;
    effects.dropShadowOffsetY = v->shadowOffsetY;
    effects.dropShadowColour = v->shadowColour;
    effects.dropShadowAlpha = v->shadowAlpha;
    fx = &effects;
  }
  // The text's frame hangs from the node's origin.
  float world[16], t[16];
  GR_D3D_GetMatrix(kMatrixWorld, world);
  Matrix_Identity(t);
  t[12] = node->xorigin;
  t[13] = node->yorigin;
  MultiplyWorld(t);
  GR_Text_DrawFramed(key->text->c_str(), key->fontIndex, colour, alpha, width, height, key->alignment, key->wrap, chars,
                     lines, paragraphs, fx, true);
  GR_D3D_SetMatrix(kMatrixWorld, world);
}

void DrawParticle(const DrawContext& cx, TrackEvalNode* node, CSequenceBaseTrack* track, float head,
                  CSequence* sequence) {
  CKeyFrameStore* store = track->GetLinkedKeyframeStore();
  // A missing store, key or asset becomes asset -1 and the function carries on: a system left over
  // from an earlier key still has to be destroyed below.
  const int32_t k = store != nullptr ? store->GetKeyframeIndexAt(head, sequence->length) : -1;
  const CTrackKey* key = k >= 0 ? store->keyframes[static_cast<size_t>(k)]->GetFirstKey() : nullptr;
  const int32_t asset = key != nullptr ? key->index : -1;
  CSequenceInstance* si = cx.instance;
  // The asset a track showed when last drawn is kept as asset + 2 (1: none shown).
  void** shown = IntHashMap_Find(&si->trackStates, track->trackId);
  void** systemEntry = IntHashMap_Find(&si->particleSystems, track->trackId);
  int32_t system = systemEntry != nullptr ? static_cast<int32_t>(reinterpret_cast<intptr_t>(*systemEntry)) : -1;
  // The maps hold plain integers in pointer-sized slots. Asset 5 is kept as 7, so when the head
  // reaches a key for asset 8 the comparison 5 != 8 destroys the old system and a new one is made
  // further down. On a track's first draw there is no entry and nothing to compare.
  if (shown != nullptr && static_cast<int32_t>(reinterpret_cast<intptr_t>(*shown)) - 2 != asset) {
    if (system >= 0 && ParticleSystem_Exists(system)) ParticleSystem_Destroy(system);
    system = -1;
    IntHashMap_Insert(&si->particleSystems, track->trackId, reinterpret_cast<void*>(intptr_t{-1}));
  }
  uint32_t colour;
  float alpha;
  NodeColour(cx, node, &colour, &alpha);
  if (system < 0 && asset >= 0) {
    system = ParticleSystem_CreateFromAsset(asset, -1, true, nullptr);
    if (system >= 0) {
      // The sequence draws the system itself, at this place in the track order and under the
      // node's matrix. With automatic drawing left on it would appear a second time.
      ParticleSystem_SetAutoDraw(system, false);
      ParticleSystem_SetAutoUpdate(system, false);
    }
    // A failed creation is stored as -1, so the next draw with the same asset tries again.
    IntHashMap_Insert(&si->particleSystems, track->trackId, reinterpret_cast<void*>(static_cast<intptr_t>(system)));
  }
  if (system >= 0 && ParticleSystem_Exists(system)) ParticleSystem_Draw(system, colour, alpha);
  IntHashMap_Insert(&si->trackStates, track->trackId, reinterpret_cast<void*>(static_cast<intptr_t>(asset + 2)));
}

// The clip masks being drawn (the stencil value their marks stand on).
int32_t g_ClipMaskDepth = 0;

// The sub-track of a clip mask of a type, with its node (null when either is missing).
CSequenceBaseTrack* ClipPart(CSequenceBaseTrack* track, TrackEvalNode* node, int32_t type, TrackEvalNode** out) {
  *out = nullptr;
  for (CSequenceBaseTrack* sub = track->tracks; sub != nullptr; sub = sub->next) {
    if (sub->type != type) continue;
    for (TrackEvalNode* n = node->activeTracks; n != nullptr; n = n->next)
      if (n->track == sub) *out = n;
    // Only the first sub-track of the type is considered. If it has no node, as when it is
    // disabled, the result is null even if a later one of the same type has one.
    return *out != nullptr ? sub : nullptr;
  }
  return nullptr;
}

void SetState(uint32_t id, uint32_t value) { g_RenderStateManager.SetRenderState(id, value); }

// The mask's shape into the stencil only: its opaque pixels step the mark by `op`.
void StencilMaskPass(uint32_t op) {
  SetState(eRS_AlphaTestEnable, 1);
  SetState(eRS_AlphaRef, 0);
  SetState(eRS_AlphaFunc, 5);  // greater: clear pixels leave no mark
  SetState(eRS_StencilEnable, 1);
  SetState(eRS_StencilFunc, 3);  // equal
  SetState(eRS_ColourWriteMask, 0);
  SetState(eRS_DepthWriteEnable, 0);
  // The depth is read at the moment of the call, so where a caller steps g_ClipMaskDepth around
  // this function decides which stencil value is matched.
  SetState(eRS_StencilRef, static_cast<uint32_t>(g_ClipMaskDepth));
  SetState(eRS_StencilPass, op);
}

// Colour writes, depth writes and the alpha test back as they stood below the outermost mask.
void RestoreBelowMask() {
  // The stencil states are left out on purpose of this list: the subject is drawn next and still
  // needs the stencil test on. The values are read from the pushed states without popping them, so
  // this must run between PushStates and PopStates.
  for (uint32_t id : {static_cast<uint32_t>(eRS_ColourWriteMask), static_cast<uint32_t>(eRS_DepthWriteEnable),
                      static_cast<uint32_t>(eRS_AlphaTestEnable), static_cast<uint32_t>(eRS_AlphaRef),
                      static_cast<uint32_t>(eRS_AlphaFunc)})
    SetState(id, g_RenderStateManager.PeekPrevState(id));
}

void DrawMaskShape(const DrawContext& cx, CSequenceBaseTrack* mask, TrackEvalNode* maskNode, float head,
                   float previous, CSequence* sequence) {
  float world[16];
  GR_D3D_GetMatrix(kMatrixWorld, world);
  MultiplyWorld(maskNode->matrix);
  DrawTrackList(cx, mask->tracks, maskNode->activeTracks, head, previous, sequence);
  // The batch has to go out before the matrix and the mask states change, or vertices still
  // waiting in it would be drawn with the subject's states.
  GR_D3D_FlushBatch();
  GR_D3D_SetMatrix(kMatrixWorld, world);
}

// The subject drawn only where the mask's opaque pixels are: the mask marks the
// stencil, the subject draws on the mark, the mask takes its mark out again.
void DrawClipMask(const DrawContext& cx, TrackEvalNode* node, CSequenceBaseTrack* track, float head, float previous,
                  CSequence* sequence) {
  TrackEvalNode* maskNode;
  TrackEvalNode* subjectNode;
  CSequenceBaseTrack* mask = ClipPart(track, node, kTrackClipMaskMask, &maskNode);
  CSequenceBaseTrack* subject = ClipPart(track, node, kTrackClipMaskSubject, &subjectNode);
  // Both parts are needed: a clip mask whose mask is disabled draws no unclipped subject but
  // nothing at all. The return comes before PushStates, so the state stack stays balanced.
  if (mask == nullptr || subject == nullptr) return;
  // Whatever was batched before the mask must be drawn with the states it was batched under. The
  // states are pushed for an outermost mask, and the matching pop at the end also tests for depth
  // 0.
  GR_D3D_FlushBatch();
  if (g_ClipMaskDepth == 0) g_RenderStateManager.PushStates();
  // For an outermost mask the depth is still 0 here, so pixels standing at 0 under the mask's
  // opaque parts go to 1.
  StencilMaskPass(7);  // increment
  ++g_ClipMaskDepth;
  DrawMaskShape(cx, mask, maskNode, head, previous, sequence);
  if (--g_ClipMaskDepth == 0) RestoreBelowMask();
  // The compare function is still equal, so after an outermost mask the subject passes where the
  // stencil reads 1. The keep operation leaves the marks alone while the subject draws over them.
  SetState(eRS_StencilRef, static_cast<uint32_t>(g_ClipMaskDepth + 1));
  SetState(eRS_StencilPass, 1);  // keep
  {
    float world[16];
    GR_D3D_GetMatrix(kMatrixWorld, world);
    MultiplyWorld(subjectNode->matrix);
    DrawTrackList(cx, subject->tracks, subjectNode->activeTracks, head, previous, sequence);
    GR_D3D_FlushBatch();
    GR_D3D_SetMatrix(kMatrixWorld, world);
  }
  StencilMaskPass(8);  // decrement
  ++g_ClipMaskDepth;
  DrawMaskShape(cx, mask, maskNode, head, previous, sequence);
  if (--g_ClipMaskDepth == 0) g_RenderStateManager.PopStates(true);
}

// The instance of an instance track's key under the head, when it is drawn by
// the sequence (drawn_by_sequence; the layer walk passes it over then): its Draw
// event, or its sprite by default, in room space.
void DrawInstance(const DrawContext& cx, const TrackEvalNode* node) {
  if (cx.instance == nullptr || node->instanceID < 0) return;
  CInstance* inst = Instance_Find(node->instanceID);
  if (inst == nullptr || !inst->HasFlag(INSTANCE_FLAG_DRAWN_BY_SEQUENCE) || !RoomDraw_TakesPart(inst)) return;
  float world[16], identity[16];
  GR_D3D_GetMatrix(kMatrixWorld, world);
  Matrix_Identity(identity);
  // An instance draws at its own room position, so the element's and the tracks' transforms are
  // taken off for it and set back at the end. The track's sub-tracks are drawn afterwards under
  // the node's matrix again.
  GR_D3D_SetMatrix(kMatrixWorld, identity);
  if (inst->m_object != nullptr && inst->m_object->HasEvent(8, 0)) {
    // Saved and put back, not cleared, because this draw can itself run while another instance is
    // set as the drawing one.
    CInstance* const saved = g_SkeletonDrawingInstance;
    g_SkeletonDrawingInstance = inst;
    Instance_PerformEvent(inst, inst, 8, 0);
    g_SkeletonDrawingInstance = saved;
  } else if (CSprite* sprite = Sprite_Get(inst->m_spriteIndex)) {
    if (inst->HasFlag(INSTANCE_FLAG_SIMPLE_DRAW)) {
      sprite->DrawInstanceSimple(inst);
    } else {
      sprite->DrawInstance(inst);
    }
  }
  GR_D3D_SetMatrix(kMatrixWorld, world);
}

void DrawTrackList(const DrawContext& cx, CSequenceBaseTrack* first, TrackEvalNode* nodes, float head, float previous,
                   CSequence* sequence) {
  TrackEvalNode* node = nodes;
  for (CSequenceBaseTrack* track = first; track != nullptr; track = track->next) {
    // Parameter tracks and disabled tracks took no node when evaluated.
    if (IsParameter(track->type) || !track->IsEnabled()) continue;
    // The node is taken before the visibility test, so a hidden track still uses up its own. With
    // tracks graphic, real, hidden graphic, text there are three nodes: the real track takes none,
    // the hidden one takes the second and is skipped, and the text gets the third.
    TrackEvalNode* own = node;
    if (node != nullptr) node = node->next;
    if (own == nullptr || own->track != track || !track->IsVisible()) continue;
    // These two are drawn by DrawClipMask, which finds them by type; drawn from here as well they
    // would show unclipped.
    if (track->type == kTrackClipMaskMask || track->type == kTrackClipMaskSubject) continue;
    float world[16];
    GR_D3D_GetMatrix(kMatrixWorld, world);
    MultiplyWorld(own->matrix);
    switch (track->type) {
      case kTrackGraphic: DrawGraphic(cx, own, track, head, previous, sequence); break;
      case kTrackSequence: DrawNested(cx, own, track, head, previous, sequence); break;
      case kTrackText: DrawText(cx, own, track, head, sequence); break;
      case kTrackParticle: DrawParticle(cx, own, track, head, sequence); break;
      case kTrackClipMask: DrawClipMask(cx, own, track, head, previous, sequence); break;
      case kTrackInstance: DrawInstance(cx, own); break;
      default: break;  // audio and groups draw nothing themselves
    }
    // Sub-tracks are drawn before the world matrix is set back, so they inherit this node's
    // transform, and after the track itself, so they lie over it. A sequence track's active nodes
    // belong to the nested sequence, not to its sub-tracks, and a clip mask has already drawn its
    // own parts.
    if (track->tracks != nullptr && track->type != kTrackSequence && track->type != kTrackClipMask)
      DrawTrackList(cx, track->tracks, own->activeTracks, head, previous, sequence);
    GR_D3D_SetMatrix(kMatrixWorld, world);
  }
}

}  // namespace

void Layer_DrawSequence(const RoomCullRect& cull, CLayer* layer, CLayerSequenceElement* element) {
  (void)cull;
  if (layer == nullptr || element == nullptr) return;
  // Runs before the instance is looked up, so that the nodes and head positions read below are
  // those the evaluation left.
  Sequence_EvaluateElement(layer, element, true);
  CSequenceInstance* si = g_SequenceManager.GetSequenceInstance(element->m_instanceId);
  if (si == nullptr || si->activeTracks == nullptr) return;
  CSequence* sequence = g_SequenceManager.GetSequence(si->sequence);
  if (sequence == nullptr) return;
  float world[16];
  GR_D3D_GetMatrix(kMatrixWorld, world);
  if (element->m_x != 0 || element->m_y != 0 || element->m_angle != 0 || element->m_xscale != 1 ||
      element->m_yscale != 1) {
    float m[16];
    Matrix_BuildRotationZ(m, element->m_angle);
    // Scaling the first two rows of the rotation scales along the element's own axes before the
    // turn: with x scale 2 and angle 90, local (1, 0) becomes a vector of length 2 in the turned
    // direction. The position goes into the last row afterwards and is not scaled.
    m[0] *= element->m_xscale;
    m[1] *= element->m_xscale;
    m[4] *= element->m_yscale;
    m[5] *= element->m_yscale;
    m[12] = element->m_x;
    m[13] = element->m_y;
    MultiplyWorld(m);
  }
  DrawTracks(DrawContext{layer, element, si}, si->activeTracks, si->headPosition, si->lastHeadPosition, sequence,
             false);
  GR_D3D_SetMatrix(kMatrixWorld, world);
}

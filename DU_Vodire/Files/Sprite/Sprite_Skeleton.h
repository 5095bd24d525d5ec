// Skeleton sprites (sprite kind 2) on our skeleton runtime (libs/skeleton): the
// data a sprite shares between its instances (CSkeletonSprite: atlas, skeleton
// data, page textures, clipper) loaded from the game data or from a pair of
// files; the state each instance owns (CSkeletonInstance: posed skeleton,
// animation state with tracks and mixes, bounds, custom attachments) turning the
// instance's image index into animation time; delivering animation events as
// Other events 58 and 59; drawing into the vertex batch; bounds and the
// collision tests on the bounding polygons.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Platform/ObjectBase.h"
#include "libs/skeleton/AnimationState.h"

struct CInstance;
class CSprite;
struct TexturePageEntry;

constexpr int32_t kEventOtherAnimationUpdate = 58;
constexpr int32_t kEventOtherAnimationEvent = 59;

struct CSkeletonSprite {
  struct Page {
    TexturePageEntry* entry = nullptr;  // game data: the sprite's page entry
    int32_t texture = -1;               // files: a texture page of its own
    bool ownsTexture = true;            // false: the caller's page (texts with a page)
  };
  sk::Atlas atlas;
  std::unique_ptr<sk::SkeletonData> data;
  std::vector<Page> pages;
  sk::SkeletonClipping clipper;
  bool premultiplied = false;

  CSkeletonSprite() = default;
  CSkeletonSprite(const CSkeletonSprite&) = delete;
  CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;
  ~CSkeletonSprite();
  bool IsValid() const { return data != nullptr; }
  int32_t GetAtlasPageCount() const { return static_cast<int32_t>(pages.size()); }
  // The texture page of atlas page n (the first page's for an index past the end); -1 without.
  int32_t GetAtlasPageTexture(int32_t n) const;
};

// Game data: the texts (already unscrambled) and the sprite's page entries, one
// per atlas page (surplus pages share the last entry). Null with *error.
std::unique_ptr<CSkeletonSprite> SkeletonSprite_FromTexts(const char* json, size_t jsonSize, const char* atlas,
                                                          size_t atlasSize, const std::vector<TexturePageEntry*>& entries,
                                                          std::string* error);
// Files: "<folder><name>.json" and "<folder><name>.atlas" (save area first, then
// the bundle) and the page images the atlas names, each made a texture.
std::unique_ptr<CSkeletonSprite> SkeletonSprite_FromFiles(const std::string& jsonPath, std::string* error);
// A skeleton sprite added to the table from the file pair; -1 (the reason on the
// runner console) when it does not load.
int32_t Sprite_AddSkeletonFromFile(const char* jsonPath, int32_t xorigin, int32_t yorigin);
// The same from texts and a page texture (tests, tools); -1 with *error.
int32_t Sprite_AddSkeletonFromTexts(const std::string& json, const std::string& atlas, int32_t pageTexture,
                                    std::string* error);

// A skin made by skeleton_skin_create, held by scripts as a value. While any
// skeleton state shows it (refs above 0) the global container keeps it alive;
// after the last state lets it go it lives as long as a script value holds it.
struct CSkeletonSkin : ZRObjectBase {
  explicit CSkeletonSkin(std::shared_ptr<sk::Skin> skin);
  ~CSkeletonSkin() override;
  void Free(bool keepSmallMap) override;
  void FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) override;

  std::shared_ptr<sk::Skin> skin;
  uint32_t refs = 0;  // skeleton states showing it
};
// The skin object a value holds, or null.
CSkeletonSkin* SkeletonSkin_Of(const RValue* value);

struct CSkeletonInstance {
  struct Custom {
    std::string name;
    std::shared_ptr<sk::Attachment> attachment;
    std::unique_ptr<sk::Atlas> atlas;
    int32_t texture = -1;
  };

  explicit CSkeletonInstance(const CSkeletonSprite* sprite);
  ~CSkeletonInstance();
  CSkeletonInstance(const CSkeletonInstance&) = delete;
  CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

  const CSkeletonSprite* sprite = nullptr;
  const sk::SkeletonData* data = nullptr;
  float lastFrame = 0;
  int32_t direction = 0;
  bool drawCollision = false;
  bool needsUpdate = false;
  float lastAngle = 0;
  // Above 0 while an update runs the instance's Other events: scripts there must
  // not make the state go away under it.
  int32_t busy = 0;
  std::vector<Custom> custom;
  std::unique_ptr<sk::Skeleton> skeleton;
  sk::SkeletonBounds bounds;
  const sk::Animation* current = nullptr;
  std::unique_ptr<sk::AnimationStateData> stateData;
  std::unique_ptr<sk::AnimationState> state;

  // Makes this fresh state show what `source` shows: its animation, skin, custom
  // attachments, slot attachments, mixes and pose. Both must be of one sprite.
  void CopyFrom(const CSkeletonInstance& source);

  // Tracks and frames.
  bool SetAnimation(const char* name, bool loop, CInstance* instance);
  bool SetAnimationOnTrack(const char* name, int32_t track, bool loop, CInstance* instance);
  void ClearTrack(int32_t track, bool mixOut, float duration);
  bool SetMix(const char* from, const char* to, float duration);
  std::string GetAnimationName(int32_t track) const;
  bool IsLooping(int32_t track) const;
  bool IsFinished(int32_t track) const;
  float GetFrameCount(const CSprite* sprite, int32_t track) const;
  float GetCurrentFrame(int32_t track) const;
  void SetAnimationFrame(int32_t track, float frame);
  bool UpdateToFrame(float frame, float x, float y, float xscale, float yscale, float angle, CInstance* instance,
                     const CSprite* sprite);
  void SyncToInstance(CInstance* instance);
  void UpdateWorldAndBounds();
  void RunAnimationUpdate(CInstance* instance);

  // Skins, slots and attachments.
  // The skin object shown, or null (the skin then comes from the data by name).
  CSkeletonSkin* skinObject = nullptr;
  // A new skin object named `name` holding copies of the data's skins of the
  // given names ("Skin %s not found in skeleton" for each missing one).
  CSkeletonSkin* CreateSkin(const char* name, const std::vector<std::string>& skins);
  void SetSkinObject(CSkeletonSkin* skin);
  // Lets any skin object go and shows the data's skin of that name (the default
  // skin for null).
  void SetSkinByName(const char* name);
  std::string GetSkinName() const;
  void SetSlotsToSetupPose();
  void SetSlotAttachment(const char* slot, const char* name, bool customOnly);
  std::string GetSlotAttachment(const char* slot) const;
  bool FindAttachment(const char* slot, const char* name, bool customOnly) const;
  bool HasCustomAttachment(const char* name) const;
  // A region attachment from a sprite frame (custom attachments); false when the
  // sprite cannot give one. A name in use raises a script error unless replacing.
  bool CreateAttachment(const char* name, const CSprite* from, int32_t frame, float xorigin, float yorigin,
                        float xscale, float yscale, float angle, uint32_t colour, float alpha, bool replace);
  bool DestroyAttachment(const char* name);
  uint32_t GetSlotColour(const char* slot) const;
  float GetSlotAlpha(const char* slot) const;
  void SetSlotColour(const char* slot, uint32_t colour);
  void SetSlotAlpha(const char* slot, float alpha);

  // Bones.
  bool GetBoneState(CInstance* instance, const char* bone, int32_t map);
  bool SetBoneState(CInstance* instance, const char* bone, int32_t map);
  bool GetBoneData(const char* bone, int32_t map) const;
  bool SetBoneData(const char* bone, int32_t map);

  // Animation queries of the data.
  float GetAnimationDuration(const char* name) const;
  int32_t GetAnimationFrames(const char* name) const;
  // Frames (game speed) of the named event's keys; empty with a warning when none.
  std::vector<double> GetEventFrames(const char* animation, const char* event) const;

  // Bounds and collisions on the turned bounding polygons.
  bool GetBoundsBox(float* minX, float* minY, float* maxX, float* maxY);
  int32_t GetBoundsCount();
  bool GetBoundsPolygon(int32_t n, std::string* name, std::vector<float>* points);
  bool GetBoundingBox(float box[4], float frame, float x, float y, float xscale, float yscale, float angle);
  bool CollidePoint(float frame, float x, float y, float xscale, float yscale, float angle, float px, float py);
  bool CollideSegment(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                      float x2, float y2);
  bool CollideRectangle(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                        float x2, float y2);
  bool CollideEllipse(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                      float x2, float y2);
  bool CollideSkeleton(float frame, float x, float y, float xscale, float yscale, float angle, CSkeletonInstance* other,
                       float oframe, float ox, float oy, float oxscale, float oyscale, float oangle);
  bool CollideMask(float frame, float x, float y, float xscale, float yscale, float angle, const CSprite* other,
                   const float otherBox[4], float oframe, float ox, float oy, float oxscale, float oyscale,
                   float oangle);

 private:
  bool Setup();
  void ReleaseSkinObject();
  sk::Attachment* CustomNamed(const std::string& name) const;
};

// The box (left, top, right, bottom) of the region and mesh attachments a posed
// skeleton shows, each limit cut to a whole number; false when it shows none.
bool Skeleton_AttachmentBounds(const sk::Skeleton& skeleton, float box[4]);
// The box of a skeleton sprite in its setup pose: the default skin's first, else
// that of the first skin that shows an attachment; false when none does.
bool Skeleton_SetupBounds(const CSkeletonSprite& record, float box[4]);
// The size of that box: trunc(right - left + 0.5) x trunc(bottom - top + 0.5).
bool Skeleton_SetupSize(const CSkeletonSprite& record, int32_t* width, int32_t* height);

// The instance being drawn (or brought up to date); animation events go to it.
extern CInstance* g_SkeletonDrawingInstance;
// The skeleton blend-mode switch (draw_enable_skeleton_blendmodes).
extern bool g_SkeletonBlendModes;
// The game speed in frames per second (frames of skeleton animations).
double Skeleton_GameSpeed();

// Instances make, drop and pose their states through these.
CSkeletonInstance* Skeleton_Create(const void* skeletonSprite);
void Skeleton_Destroy(CSkeletonInstance* skeleton);
// True while the state is inside its own update (events running).
bool Skeleton_IsBusy(const CSkeletonInstance* skeleton);
const void* Skeleton_DataOf(const CSkeletonInstance* skeleton);
bool Skeleton_UpdateToFrame(CSkeletonInstance* skeleton, float frame, float x, float y, float xscale, float yscale,
                            float angle, int32_t spriteIndex);

// Drawing.
void Skeleton_Draw(const CSkeletonSprite* record, sk::Skeleton& skeleton, uint32_t colour, float alpha, float angle,
                   float px, float py);
void Skeleton_DrawSpriteFrame(const CSprite* sprite, float frame, float x, float y, float xscale, float yscale,
                              float angle, uint32_t colour, float alpha);
// Draws a copy of an instance's state with the given animation, skin and pose;
// the instance's own state is left as it was.
void Skeleton_DrawInstanceCopy(const CSprite* sprite, const CSkeletonInstance& source, const char* animation,
                               const char* skin, float frame, float x, float y, float xscale, float yscale,
                               float angle, uint32_t colour, float alpha);
void Skeleton_DrawTemporary(const CSprite* sprite, const char* animation, const char* skin, float frame, float x,
                            float y, float xscale, float yscale, float angle, uint32_t colour, float alpha,
                            CInstance* instance);
void Skeleton_DrawAtTime(const CSprite* sprite, const char* animation, const char* skin, float time, float x, float y,
                         float xscale, float yscale, float angle, uint32_t colour, float alpha);
void Skeleton_DrawCollisionAt(const CSprite* sprite, const char* animation, float frame, float x, float y,
                              float xscale, float yscale, float angle);
void Skeleton_DrawBounds(const sk::SkeletonBounds& bounds);
// One line of the collision drawing: an ordinary line, or with a shader set a
// textured line on the white pixel (nothing without one).
void Skeleton_DrawLine(float x1, float y1, float x2, float y2);
// The slots whose attachments cover a point, topmost first, appended to a ds_list.
void Skeleton_FindSlotsAt(CSkeletonInstance* state, CInstance* instance, float frame, float x, float y, float xscale,
                          float yscale, float angle, float px, float py, int32_t list);

// The skeleton built-ins by name with their argument counts; Function_Graphics
// puts them at their places in the graphics table.
struct BuiltinFunction;
extern const BuiltinFunction kSkeleton_Builtins[];
extern const int32_t kSkeleton_BuiltinCount;

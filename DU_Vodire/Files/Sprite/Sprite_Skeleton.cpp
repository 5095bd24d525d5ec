// Skeleton sprites and skeleton states (see Sprite_Skeleton.h): loading, the
// frame-driven animation update with its events, skins, slots, attachments,
// bones and the collision tests. Drawing is in Sprite_SkeletonDraw.cpp.
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectGC.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/ValueOps.h"
#include "DU_Vodire/Win32/Clock.h"

// Receives the animation events that Listener raises while a state is applied, and lends its
// sprite to GetBoundingBox for the frame rate. It is null outside a drawing or updating scope, and
// events passed then are dropped.
CInstance* g_SkeletonDrawingInstance = nullptr;
bool g_SkeletonBlendModes = false;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Both strings are handed on whether or not the format uses them, so a format may hold one or two
// string fields but no third and no other kind of field.
void Log(const char* format, const char* a = "", const char* b = "") { g_MainConsole->Output(format, a, b); }

// The instance being drawn, for the span of a scope.
struct DrawingInstance {
  // Keeping the previous instance lets scopes nest: an event run inside one may update another
  // skeleton, and the outer instance is back in place when the inner scope ends.
  CInstance* saved;
  explicit DrawingInstance(CInstance* i) : saved(g_SkeletonDrawingInstance) { g_SkeletonDrawingInstance = i; }
  ~DrawingInstance() { g_SkeletonDrawingInstance = saved; }
};

// Result lies from 0 up to but not including y, also for negative x: -1 with y 10 gives 9. A y of
// zero or less gives 0. The last test is for a tiny negative remainder, where adding y rounds to y
// itself in float; that would name the position one past the end, so it becomes 0.
float PositiveMod(float x, float y) {
  if (y <= 0) return 0;
  float r = std::fmod(x, y);
  if (r < 0) r += y;
  return r >= y ? 0 : r;
}

// Installed by Setup as the animation state's listener. It turns an event key passed during Apply
// into the instance's animation event, with the details in a map that exists just for the span of
// that event. Without a current instance there is no one to tell, and no map is made.
void Listener(sk::AnimationState* state, int32_t type, int32_t track, const sk::Event* event) {
  if (type != sk::kEventKey || event == nullptr) return;
  CInstance* inst = g_SkeletonDrawingInstance;
  if (inst == nullptr) return;
  const auto* data = state->data->skeletonData;
  const sk::EventData& ed = data->events[static_cast<size_t>(event->data)];
  // A string set on the key itself wins over the default text of the event it refers to.
  const std::string& text = event->hasString ? event->stringValue : ed.stringValue;
  const DsMapTriple pairs[5] = {{"name", 0, ed.name.c_str()},
                                {"track", static_cast<double>(track), nullptr},
                                {"integer", static_cast<double>(event->intValue), nullptr},
                                {"float", static_cast<double>(event->floatValue), nullptr},
                                {"string", 0, text.c_str()}};
  g_BuiltinEventState.eventData = DsMap_CreateFromPairs(5, pairs);
  Instance_PerformEvent(inst, inst, kEventOther, kEventOtherAnimationEvent);
  // The lock is taken for the destruction alone and not across the event, which runs game code. A
  // negative index means there is no map to destroy.
  if (g_BuiltinEventState.eventData >= 0) {
    DsLockGuard lock;
    DsMap_Destroy(g_BuiltinEventState.eventData);
  }
  g_BuiltinEventState.eventData = -1;
}

// The save area is tried before the bundle, so a saved file of the same name replaces the bundled
// one. Null means neither has it. The caller frees the returned buffer with MemoryManager::Free.
uint8_t* ReadFile(const std::string& path, uint32_t* size) {
  uint8_t* data = LoadSave_ReadSaveFile(path.c_str(), size);
  if (data == nullptr) data = LoadSave_ReadBundleFile(path.c_str(), size);
  return data;
}

// World point (x, y) turned by `degrees` about (px, py), in double precision.
void Turn(float degrees, float px, float py, float* x, float* y) {
  const double a = degrees * kPi / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  // Both offsets are taken before x is written, since the new y needs the old x as well. With y
  // pointing down, a positive angle turns clockwise on screen: (1, 0) about (0, 0) by 90 degrees
  // gives (0, 1).
  const double dx = *x - px, dy = *y - py;
  *x = static_cast<float>(px + c * dx - s * dy);
  *y = static_cast<float>(py + s * dx + c * dy);
}

// Tests a pixel in the sprite's own coordinates. The box limits are inclusive, and a sprite
// without mask data is solid over its whole box.
bool MaskHit(const CSprite* s, const uint8_t* mask, int32_t x, int32_t y) {
  if (x < s->bboxLeft || x > s->bboxRight || y < s->bboxTop || y > s->bboxBottom) return false;
  if (mask == nullptr) return true;
  const int32_t rowBytes = s->MaskRowBytes();
  const int32_t cx = x - static_cast<int32_t>(s->bboxLeft), cy = y - static_cast<int32_t>(s->bboxTop);
  // The mask begins at the box's corner, not the image's, and has one bit per pixel with the
  // leftmost pixel in the highest bit. Column 10 of the box is in byte 1 of its row, under 0x80 >>
  // 2 = 0x20.
  return (mask[static_cast<size_t>(cy) * rowBytes + (cx >> 3)] & (0x80 >> (cx & 7))) != 0;
}

// The found flag tells a key that is absent from one that holds 0, so callers can leave a value
// alone when the map does not name it. The pair found points into the map, which is why callers
// hold the data structure lock.
double MapNumber(CDS_Map* map, const char* key, bool* found) {
  RValue k;
  RValue_FromStaticString(&k, key);
  DsMapPair* p = map->Find(&k);
  RValue_Free(&k);
  *found = p != nullptr;
  return p != nullptr ? RValue_ToReal(&p->value) : 0.0;
}

}  // namespace

double Skeleton_GameSpeed() { return g_GameClock.GetFPS(); }

// ---------------------------------------------------------------- skeleton sprites

CSkeletonSprite::~CSkeletonSprite() {
  // A page that takes its image from a texture page entry has no texture of its own to free, and
  // one given a shared texture is marked as not owning it.
  for (const Page& p : pages)
    if (p.texture >= 0 && p.ownsTexture) GR_Texture_Free(p.texture);
}

// A page number out of range falls back to page 0 instead of failing; -1 is returned just when
// there are no pages. A texture page entry takes precedence over a texture of the page's own.
int32_t CSkeletonSprite::GetAtlasPageTexture(int32_t n) const {
  if (pages.empty()) return -1;
  if (n < 0 || n >= static_cast<int32_t>(pages.size())) n = 0;
  const Page& p = pages[static_cast<size_t>(n)];
  return p.entry != nullptr ? p.entry->page : p.texture;
}

std::unique_ptr<CSkeletonSprite> SkeletonSprite_FromTexts(const char* json, size_t jsonSize, const char* atlas,
                                                          size_t atlasSize, const std::vector<TexturePageEntry*>& entries,
                                                          std::string* error) {
  auto r = std::make_unique<CSkeletonSprite>();
  // The atlas has to be parsed first because the skeleton reader is given it. On either failure
  // the half-built record is dropped and the reason is left in error.
  if (!sk::Atlas_Parse(atlas, atlasSize, &r->atlas, error)) return nullptr;
  r->pages.resize(r->atlas.pages.size());
  // When there are fewer entries than atlas pages, the last entry serves the rest: three pages
  // with two entries get entries 0, 1 and 1. With no entries the pages are left without one.
  for (size_t i = 0; i < r->pages.size() && !entries.empty(); ++i)
    r->pages[i].entry = entries[std::min(i, entries.size() - 1)];
  r->data = sk::SkeletonData_ReadJson(json, jsonSize, r->atlas, error);
  if (r->data == nullptr) return nullptr;
  return r;
}

// Only the folder and stem of the path matter: "a/b/hero.json" reads hero.json and hero.atlas in
// a/b/, and then the page images by the names the atlas gives them, in the same folder. The
// extension is looked for after the last slash, so a dot in a folder name does not cut the path.
std::unique_ptr<CSkeletonSprite> SkeletonSprite_FromFiles(const std::string& jsonPath, std::string* error) {
  const size_t slash = jsonPath.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : jsonPath.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? jsonPath : jsonPath.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  uint32_t jsonSize = 0, atlasSize = 0;
  uint8_t* json = ReadFile(folder + name + ".json", &jsonSize);
  uint8_t* atlas = ReadFile(folder + name + ".atlas", &atlasSize);
  std::unique_ptr<CSkeletonSprite> r;
  if (json == nullptr || atlas == nullptr) {
    *error = "cannot read " + folder + name + (json == nullptr ? ".json" : ".atlas");
  } else {
    r = std::make_unique<CSkeletonSprite>();
    if (!sk::Atlas_Parse(reinterpret_cast<const char*>(atlas), atlasSize, &r->atlas, error)) {
      // Failures clear the record instead of returning, so that control reaches the freeing of
      // both text buffers below.
      r.reset();
    } else {
      // The atlas is told before the skeleton is read, whether that succeeds or not.
      if (!r->atlas.regions.empty()) {
        const sk::AtlasRegion& first = r->atlas.regions.front();
        g_MainConsole->Output("First region name: %s, x: %d, y: %d\n", first.name.c_str(), first.x, first.y);
      }
      if (!r->atlas.pages.empty()) {
        const sk::AtlasPage& first = r->atlas.pages.front();
        g_MainConsole->Output("First page name: %s, size: %d, %d\n", first.name.c_str(), first.width, first.height);
      }
      r->pages.resize(r->atlas.pages.size());
      r->data = sk::SkeletonData_ReadJson(reinterpret_cast<const char*>(json), jsonSize, r->atlas, error);
      if (r->data == nullptr) r.reset();
    }
  }
  // Either buffer may be null here, as one file can be read while the other is missing.
  if (json != nullptr) MemoryManager::Free(json, false);
  if (atlas != nullptr) MemoryManager::Free(atlas, false);
  if (r == nullptr) return nullptr;
  for (size_t i = 0; i < r->atlas.pages.size(); ++i) {
    uint32_t size = 0;
    uint8_t* image = ReadFile(folder + r->atlas.pages[i].name, &size);
    if (image == nullptr) continue;  // a page without image draws nothing
    int32_t w = -1, h = -1;
    // The decoder takes a signed size, so an image too large for one is not decoded and its page
    // stays without a texture.
    uint8_t* px = size <= 0x7fffffff ? Image_Decode(image, static_cast<int32_t>(size), &w, &h, false) : nullptr;
    MemoryManager::Free(image, false);
    if (px == nullptr) continue;
    // The decoded pixels take four bytes each. They are freed after this whether or not a texture
    // was made, and a page that fails does not stop the others from loading.
    if (w > 0 && h > 0)
      r->pages[i].texture = GR_Texture_CreateFromMemory(w, h, px, static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4, 6);
    MM_FREE(px);
  }
  return r;
}

// Measures what the slots show at present, in world coordinates; regions and meshes count, other
// attachment kinds do not. The result is false when nothing was measured, and box then holds the
// inverted starting limits and must not be used.
bool Skeleton_AttachmentBounds(const sk::Skeleton& k, float box[4]) {
  float l = 2147483648.0f, t = 2147483648.0f, r = -2147483648.0f, b = -2147483648.0f;
  bool seen = false;
  std::vector<float> world;
  for (int32_t slotIndex : k.drawOrder) {
    const sk::Slot& slot = k.slots[static_cast<size_t>(slotIndex)];
    const sk::Attachment* a = slot.attachment;
    if (a == nullptr) continue;
    if (a->type == sk::AttachmentType::kRegion) {
      // Four corners as x, y pairs. The buffer is shared between slots, so its size has to be set
      // exactly for each attachment; leftover vertices of a larger one would otherwise be measured
      // again.
      world.resize(8);
      sk::RegionAttachment_ComputeWorldVertices(*a, k.bones[static_cast<size_t>(slot.bone)], world.data(), 0, 2);
    } else if (a->type == sk::AttachmentType::kMesh) {
      // A negative length would turn into an enormous size in the unsigned conversion, so it
      // counts as no vertices.
      world.resize(static_cast<size_t>(std::max(0, a->worldVerticesLength)));
      sk::VertexAttachment_ComputeWorldVertices(*a, k, slot, 0, a->worldVerticesLength, world.data(), 0, 2);
    } else {
      continue;
    }
    for (size_t i = 0; i + 1 < world.size(); i += 2) {
      const float x = world[i], y = world[i + 1];
      // Limits are kept cut toward zero: vertices from -3.7 to 10.7 give a box from -3 to 10.
      if (x < l) l = std::trunc(x);
      if (x > r) r = std::trunc(x);
      if (y < t) t = std::trunc(y);
      if (y > b) b = std::trunc(y);
      seen = true;
    }
  }
  box[0] = l;
  box[1] = t;
  box[2] = r;
  box[3] = b;
  return seen;
}

// Poses a temporary skeleton, so no live state is disturbed. It is measured first as the setup
// pose leaves it, then with the data's skins in turn, and the first one that shows something
// decides the box.
bool Skeleton_SetupBounds(const CSkeletonSprite& record, float box[4]) {
  if (record.data == nullptr) return false;
  // This is a setting of the skeleton library as a whole, not of one skeleton, and must be in
  // place before the world transform is computed.
  sk::SetYDown(true);
  sk::Skeleton k(record.data.get());
  k.SetToSetupPose();
  k.UpdateWorldTransform();
  if (Skeleton_AttachmentBounds(k, box)) return true;
  // Each skin shows its own setup attachments: switching from one skin to the
  // next alone would only swap the attachments already shown.
  for (const std::shared_ptr<sk::Skin>& skin : record.data->skins) {
    k.SetSkin(skin);
    k.SetSlotsToSetupPose();
    k.UpdateWorldTransform();
    if (Skeleton_AttachmentBounds(k, box)) return true;
  }
  return false;
}

// The box limits are whole numbers, so -3 to 10 gives a width of 13. The outputs are left
// untouched on failure, which lets the caller apply its own fallback.
bool Skeleton_SetupSize(const CSkeletonSprite& record, int32_t* width, int32_t* height) {
  float box[4];
  if (!Skeleton_SetupBounds(record, box)) return false;
  *width = static_cast<int32_t>(box[2] - box[0] + 0.5f);
  *height = static_cast<int32_t>(box[3] - box[1] + 0.5f);
  return true;
}

namespace {

// A skeleton sprite from files: sized by its setup pose (the size the skeleton's
// data gives when no skin shows an attachment), the whole image as its box.
int32_t AddSkeletonSprite(std::unique_ptr<CSkeletonSprite> r, int32_t xorigin, int32_t yorigin) {
  auto* s = new CSprite();
  s->kind = kSpriteKindSkeleton;
  // The skeleton's own shapes as its mask, not the bounding box alone: the
  // instances take this mask kind as the sign of a skeleton mask.
  s->maskKind = kSpriteMaskSkeleton;
  s->frameCount = kSkeletonFrameCount;
  s->xorigin = xorigin;
  s->yorigin = yorigin;
  int32_t w = 0, h = 0;
  if (!Skeleton_SetupSize(*r, &w, &h)) {
    w = static_cast<int32_t>(r->data->width);
    h = static_cast<int32_t>(r->data->height);
  }
  // A skeleton with no extent still gets a size of one pixel each way.
  s->width = std::max(1, w);
  s->height = std::max(1, h);
  // The sprite takes over the record here and r is empty afterwards, so everything read through r
  // has to come before this line.
  s->skeleton = r.release();
  s->bboxMode = 1;
  s->ComputeBoundingBox();
  return Sprite_Add(s, nullptr);
}

}  // namespace

// Returns the new sprite's index, or -1 after writing the reason to the console. A null path is
// treated as an empty one.
int32_t Sprite_AddSkeletonFromFile(const char* jsonPath, int32_t xorigin, int32_t yorigin) {
  std::string error;
  std::unique_ptr<CSkeletonSprite> r = SkeletonSprite_FromFiles(jsonPath != nullptr ? jsonPath : "", &error);
  if (r == nullptr) {
    g_MainConsole->Output("Error: %s\n", error.c_str());
    return -1;
  }
  g_MainConsole->Output("Default skin name: %s\n",
                        r->data->defaultSkin >= 0 ? r->data->skins[static_cast<size_t>(r->data->defaultSkin)]->name.c_str() : "");
  return AddSkeletonSprite(std::move(r), xorigin, yorigin);
}

int32_t Sprite_AddSkeletonFromTexts(const std::string& json, const std::string& atlas, int32_t pageTexture,
                                    std::string* error) {
  // The empty entry list leaves the pages without texture page entries, so GetAtlasPageTexture
  // gives the texture assigned below. Errors go back to the caller here and are not written to the
  // console.
  std::unique_ptr<CSkeletonSprite> r =
      SkeletonSprite_FromTexts(json.data(), json.size(), atlas.data(), atlas.size(), {}, error);
  if (r == nullptr) return -1;
  // The one texture serves every page; the sprite does not own it.
  for (size_t i = 0; i < r->atlas.pages.size(); ++i) r->atlas.pages[i].texture = pageTexture;
  for (CSkeletonSprite::Page& p : r->pages) {
    p.texture = pageTexture;
    p.ownsTexture = false;
  }
  return AddSkeletonSprite(std::move(r), 0, 0);
}

// ---------------------------------------------------------------- skin objects

namespace {

// The skin objects alive: a state letting its object go at the end of the game
// finds it gone when the collector freed it first.
std::vector<CSkeletonSkin*> s_liveSkins;

// The pointer is compared but not followed, so it may be asked about an object that has already
// been freed.
bool SkinAlive(const CSkeletonSkin* skin) {
  return std::find(s_liveSkins.begin(), s_liveSkins.end(), skin) != s_liveSkins.end();
}

}  // namespace

// Registers the object with the collector and in the live list. The kind set here is what
// SkeletonSkin_Of relies on before it casts.
CSkeletonSkin::CSkeletonSkin(std::shared_ptr<sk::Skin> s) : ZRObjectBase(0, VALUE_UNSET), skin(std::move(s)) {
  m_objectKind = OBJECT_KIND_SKELETON_SKIN;
  InitNativeClass(nullptr, "SkeletonSkin", nullptr, nullptr, 0);
  ObjectGC_Register(this);
  s_liveSkins.push_back(this);
}

CSkeletonSkin::~CSkeletonSkin() { s_liveSkins.erase(std::remove(s_liveSkins.begin(), s_liveSkins.end(), this), s_liveSkins.end()); }

// The object deletes itself, so the caller must not touch it afterwards. The variant for the
// collector's thread differs just in passing on the batch that its releases are gathered in.
void CSkeletonSkin::Free(bool keepSmallMap) {
  FreeMembers(keepSmallMap, nullptr);
  delete this;
}

void CSkeletonSkin::FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) {
  FreeMembers(keepSmallMap, batch);
  delete this;
}

// Gives null for a null value, a value that is not an object and an object of another kind, so
// callers can pass script arguments directly.
CSkeletonSkin* SkeletonSkin_Of(const RValue* v) {
  ZRObjectBase* o = v != nullptr ? RValue_ObjectOf(v) : nullptr;
  return o != nullptr && o->m_objectKind == OBJECT_KIND_SKELETON_SKIN ? static_cast<CSkeletonSkin*>(o) : nullptr;
}

void CSkeletonInstance::ReleaseSkinObject() {
  CSkeletonSkin* object = skinObject;
  skinObject = nullptr;
  // Liveness must be tested before the count is read, since the collector may have freed the
  // object already.
  if (object == nullptr || !SkinAlive(object) || object->refs == 0) return;
  // The count is the number of states showing the object, and the collector keeps it as a global
  // object while that is above zero. With two states, the first release leaves 1 and the object
  // stays held; the second reaches 0 and lets it go.
  if (--object->refs == 0) GC_RemoveGlobalObject(object);
}

// ---------------------------------------------------------------- states

CSkeletonInstance::CSkeletonInstance(const CSkeletonSprite* s) : sprite(s) {
  if (s != nullptr && s->data != nullptr) Setup();
}

CSkeletonInstance::~CSkeletonInstance() { ReleaseSkinObject(); }

// Builds the parts in order of dependence: the animation state needs its mix data, and starting an
// animation needs both. The data pointer is borrowed from the sprite's record, so the record must
// outlive this state.
bool CSkeletonInstance::Setup() {
  data = sprite->data.get();
  skeleton = std::make_unique<sk::Skeleton>(data);
  stateData = std::make_unique<sk::AnimationStateData>(data);
  state = std::make_unique<sk::AnimationState>(stateData.get());
  state->rendererObject = this;
  state->listener = Listener;
  // A null name stands for the data's first animation here, and for its default skin in the call
  // after it.
  if (!data->animations.empty()) SetAnimation(nullptr, true, nullptr);
  SetSkinByName(nullptr);
  // A fresh state is posed at its first update, animations or not.
  needsUpdate = true;
  return true;
}

// Both states must share the same skeleton data, because slots are matched by index and mixes
// refer to animations by pointer. Track 0's animation is the one carried over; it is started
// afresh as a loop and then moved to the source's frame by the update at the end.
void CSkeletonInstance::CopyFrom(const CSkeletonInstance& source) {
  if (skeleton == nullptr || source.skeleton == nullptr || data != source.data) return;
  const std::string animation = source.GetAnimationName(0);
  if (!animation.empty()) SetAnimation(animation.c_str(), true, nullptr);
  // The source's skin object is shown too; without one its skin by name (a
  // source showing none leaves the copy's as it is).
  if (source.skinObject != nullptr) {
    SetSkinObject(source.skinObject);
  } else if (source.skeleton->skin != nullptr && GetSkinName() != source.skeleton->skin->name) {
    SetSkinByName(source.skeleton->skin->name.c_str());
  }
  // Each custom region attachment is made again with an atlas of its own, so
  // the copy keeps it when the source goes.
  for (const Custom& c : source.custom) {
    const sk::Attachment* from = c.attachment.get();
    if (from == nullptr || from->type != sk::AttachmentType::kRegion || from->atlas == nullptr) continue;
    Custom made;
    made.name = c.name;
    made.texture = c.texture;
    made.atlas = std::make_unique<sk::Atlas>(*from->atlas);
    auto a = std::make_shared<sk::Attachment>(*from);
    a->atlas = made.atlas.get();
    // The region pointer is carried over as an index, since it points into the source's atlas. A
    // region at position 0 there becomes position 0 of the copied atlas; an attachment without a
    // region gives -1 and stays without one.
    const std::ptrdiff_t region = from->region != nullptr ? from->region - from->atlas->regions.data() : -1;
    a->region = region >= 0 && region < static_cast<std::ptrdiff_t>(made.atlas->regions.size())
                    ? &made.atlas->regions[static_cast<size_t>(region)]
                    : nullptr;
    made.attachment = std::move(a);
    // Moving the record keeps the atlas at its heap address, so the attachment's pointers into it
    // stay valid.
    custom.push_back(std::move(made));
  }
  // Slots come after the custom attachments, because SetSlotAttachment finds those by name in this
  // state's own list. A slot that is empty in the source is passed over and keeps what the copy
  // already shows.
  for (size_t i = 0; i < data->slots.size() && i < source.skeleton->slots.size(); ++i) {
    const sk::Attachment* shown = source.skeleton->slots[i].attachment;
    if (shown == nullptr) continue;
    const std::string& slot = data->slots[i].name;
    SetSlotAttachment(slot.c_str(), shown->name.empty() ? nullptr : shown->name.c_str(), false);
  }
  if (stateData != nullptr && source.stateData != nullptr) {
    for (const auto& m : source.stateData->mixes) stateData->SetMix(m.from, m.to, m.duration);
    stateData->defaultMix = source.stateData->defaultMix;
  }
  drawCollision = source.drawCollision;
  // A changed x makes the next update pose the copy whatever the frame.
  skeleton->x = -source.skeleton->x;
  UpdateToFrame(source.lastFrame, source.skeleton->x, source.skeleton->y, source.skeleton->scaleX,
                source.skeleton->scaleY, source.lastAngle, nullptr, nullptr);
  // Forgetting the direction keeps the move to the source's frame from affecting the next step. If
  // the copy stands at frame 10 and is next given frame 2, that is a step back, not a forward run
  // past the end.
  direction = 0;
  needsUpdate = false;
}

// The result tells of mixing, not of success: it is true just when track 0 starts an animation
// that fades in over a non-zero time. A failed lookup, a hard cut and a start on another track all
// return false. A null name picks the first animation, on track 0 alone.
bool CSkeletonInstance::SetAnimationOnTrack(const char* name, int32_t track, bool loop, CInstance* instance) {
  if (data == nullptr || track < 0 || track > 1000) return false;
  const sk::Animation* anim = name != nullptr ? data->FindAnimation(name)
                              : (track == 0 && !data->animations.empty() ? &data->animations[0] : nullptr);
  if (anim == nullptr) return false;
  sk::TrackEntry* cur = state->GetCurrent(track);
  // With no mix time between the two, the track is put on the empty animation before the new one
  // starts. For an instance whose image speed is 0 a thousandth of a second is run as well, so the
  // state moves on although the instance's frames do not.
  if (cur != nullptr && cur->animation != nullptr && stateData->GetMix(cur->animation, anim) == 0) {
    state->SetEmptyAnimation(track, 0);
    if (instance != nullptr && instance->m_imageSpeed == 0) state->Update(0.001f);
  }
  sk::TrackEntry* e = state->SetAnimation(track, anim, loop);
  if (track != 0) return false;
  // A hard cut restarts the frame count and forces a pose at the next update. During a mix
  // lastFrame is kept, so the next step is still measured from the frame the old animation had
  // reached.
  if (e->mixDuration == 0) {
    lastFrame = 0;
    needsUpdate = true;
  }
  current = anim;
  return e->mixDuration != 0;
}

bool CSkeletonInstance::SetAnimation(const char* name, bool loop, CInstance* instance) {
  return SetAnimationOnTrack(name, 0, loop, instance);
}

// Mixing out puts the empty animation on the track for the given time, and GetAnimationName
// reports no name meanwhile; otherwise the track is cleared at once. Track numbers that are not in
// use are ignored.
void CSkeletonInstance::ClearTrack(int32_t track, bool mixOut, float duration) {
  if (state == nullptr || track < 0 || track >= static_cast<int32_t>(state->tracks.size())) return;
  if (mixOut) state->SetEmptyAnimation(track, duration);
  else state->ClearTrack(track);
}

bool CSkeletonInstance::SetMix(const char* from, const char* to, float duration) {
  return stateData != nullptr && stateData->SetMixByName(from, to, duration);
}

std::string CSkeletonInstance::GetAnimationName(int32_t track) const {
  const sk::TrackEntry* e = state != nullptr ? state->GetCurrent(track) : nullptr;
  // The empty animation (a track mixing out) has no name for scripts.
  if (e == nullptr || e->animation == nullptr || e->animation == sk::EmptyAnimation()) return std::string();
  return e->animation->name;
}

bool CSkeletonInstance::IsLooping(int32_t track) const {
  const sk::TrackEntry* e = state != nullptr ? state->GetCurrent(track) : nullptr;
  return e != nullptr && e->loop;
}

// A looping track does not finish. For the others the track time is compared with the length
// without wrapping, so a 2 second animation is finished from 2.0 on.
bool CSkeletonInstance::IsFinished(int32_t track) const {
  const sk::TrackEntry* e = state != nullptr ? state->GetCurrent(track) : nullptr;
  return e != nullptr && !e->loop && e->trackTime >= e->animation->duration;
}

float CSkeletonInstance::GetFrameCount(const CSprite* s, int32_t track) const {
  const sk::TrackEntry* e = state != nullptr ? state->GetCurrent(track) : nullptr;
  if (e == nullptr || e->animation == nullptr) return 0;
  // The sprite's own speed is used as frames per second unless its speed type is 1; in that case,
  // or with no sprite, the game speed is used. Two seconds at a speed of 30 make 60 frames.
  const double fps = s != nullptr && s->playbackSpeedType != 1 ? s->playbackSpeed : Skeleton_GameSpeed();
  return static_cast<float>(e->animation->duration * fps);
}

// Frames here are counted at the game speed cut to a whole number, not at the sprite's speed. At
// 60, a track time of 2.5 in a 2 second animation is 150 wrapped by 120, frame 30.
float CSkeletonInstance::GetCurrentFrame(int32_t track) const {
  const sk::TrackEntry* e = state != nullptr ? state->GetCurrent(track) : nullptr;
  const float f = static_cast<float>(static_cast<int32_t>(Skeleton_GameSpeed()));
  if (e == nullptr || e->animation == nullptr || f < 1) return 0;
  return PositiveMod(f * e->trackTime, f * e->animation->duration);
}

// The reverse of GetCurrentFrame: at 60, frame 130 of a 2 second animation wraps to 10 and sets
// the track time to 10 / 60 of a second. A speed below 1 is turned away, as it would divide by
// zero.
void CSkeletonInstance::SetAnimationFrame(int32_t track, float frame) {
  sk::TrackEntry* e = state != nullptr ? state->GetCurrent(track) : nullptr;
  const float f = static_cast<float>(static_cast<int32_t>(Skeleton_GameSpeed()));
  if (e == nullptr || f < 1) return;
  e->trackTime = PositiveMod(frame, f * e->animation->duration) / f;
  // The instance's image index has not moved, so without this the next update would see nothing
  // changed and skip the new pose.
  needsUpdate = true;
}

namespace {

// Moves the chain of animations being mixed out, the oldest first. Their track times follow the
// sign of delta and stop at 0, while the mix time grows by its size: a delta of -0.1 plays them
// backwards, yet the fade still advances by 0.1.
void AdvanceMixingFrom(sk::TrackEntry* e, float delta) {
  sk::TrackEntry* m = e->mixingFrom.get();
  if (m == nullptr) return;
  AdvanceMixingFrom(m, delta);
  m->trackTime = std::max(0.0f, m->trackTime + delta * m->timeScale);
  e->mixTime += std::fabs(delta);
}

}  // namespace

// Brings the pose to an image frame and placement by turning the frame difference since the last
// call into seconds. Returns false when nothing had to change. Key events are raised while the
// state is applied, and the animation update event after it if an instance is given.
bool CSkeletonInstance::UpdateToFrame(float frame, float x, float y, float sx, float sy, float angle,
                                      CInstance* instance, const CSprite* s) {
  if (skeleton == nullptr) return false;
  float last = lastFrame;
  const bool changed = std::fabs(static_cast<double>(last) - frame) > g_MathEpsilon;
  // Even when nothing moved, a given instance still has its update event run. The bounds are
  // rebuilt after it, because the event may have changed bones.
  if (!needsUpdate && !changed && skeleton->x == x && skeleton->y == y && skeleton->scaleX == sx &&
      skeleton->scaleY == sy && lastAngle == angle) {
    if (instance != nullptr) {
      RunAnimationUpdate(instance);
      UpdateWorldAndBounds();
    }
    return false;
  }
  if (s == nullptr && instance != nullptr) s = Sprite_Get(instance->m_spriteIndex);
  const double fps = s != nullptr && s->playbackSpeedType != 1 && s->playbackSpeed > 0 ? s->playbackSpeed
                                                                                        : Skeleton_GameSpeed();
  const float p = fps > 0 ? static_cast<float>(1.0 / fps) : 0.0f;
  const sk::TrackEntry* t0 = state->GetCurrent(0);
  // p is the length of one frame in seconds and n the number of frames in track 0's animation: 2
  // seconds at 30 per second give n = 60. n is 0 when there is no animation or it has no length.
  const float n = t0 != nullptr && t0->animation != nullptr && p > 0 ? t0->animation->duration / p : 0.0f;
  // With no length there are no frames to measure a step by, so one second is run, and lastFrame
  // is left as it was.
  if (needsUpdate && n == 0) {
    state->Update(1.0f);
  } else if (changed && frame != last) {
    int32_t d = 0;
    // The direction is remembered for the next call if the step is under half the animation; a
    // larger jump, a wrap included, leaves it at 0. The unshifted last is needed here, so this
    // comes before the wrap below.
    if (n * 0.5f > std::fabs(frame - last)) d = frame > last ? 1 : -1;
    float target = frame;
    // While playing forward, a smaller frame means the end was passed: with n = 60, going from 58
    // to 2 aims at 62 and advances 4 frames. Backwards, going from 2 to 58 counts from 62 and so
    // steps back 4.
    if (direction > 0 && last > frame) target = frame + n;
    if (direction < 0 && frame > last) last = last + n;
    float delta = (target - last) * p;
    if (delta < 0) {
      // Backward steps are made on the track times directly, and delta is then set to 0 so the
      // Update below does not move them a second time.
      for (auto& track : state->tracks) {
        sk::TrackEntry* e = track.get();
        if (e == nullptr) continue;
        e->trackTime += delta;
        AdvanceMixingFrom(e, delta);
        if (e->trackTime < 0) {
          const float dur = e->animation->duration;
          // A looping track re-enters from its end: a time of -0.25 in a 2 second animation
          // becomes 1.75. One that does not loop stops at 0.
          e->trackTime = e->loop && dur > 0 ? dur - std::fmod(-e->trackTime, dur) : 0.0f;
        }
        // Stepping back passes no event keys.
        for (sk::TrackEntry* f = e; f != nullptr; f = f->mixingFrom.get()) f->trackLast = f->trackTime;
      }
      delta = 0;
    }
    state->Update(delta);
    // Frames may arrive beyond the end, as from SyncToInstance; wrapping keeps the stored frame
    // below n, so 62 of 60 is kept as 2.
    lastFrame = PositiveMod(frame, n);
    direction = d;
  } else if (needsUpdate && frame == last) {
    state->Update(0);
  }
  {
    // The instance brought up to date (the slot search's, the draw's) gets the
    // animation events passed on the way, as it gets the update event; without
    // one they go to the instance being drawn, if any.
    DrawingInstance scope(instance != nullptr ? instance : g_SkeletonDrawingInstance);
    // Apply can run game events through Listener. The count lets Skeleton_IsBusy report that this
    // state is in use meanwhile, and being a count it stays right when such calls nest.
    ++busy;
    state->Apply(*skeleton);
    --busy;
  }
  skeleton->x = x;
  skeleton->y = y;
  skeleton->scaleX = sx;
  skeleton->scaleY = sy;
  // The angle is kept beside the skeleton and not given to it; the bounds and the bone queries
  // turn their points by it afterwards.
  lastAngle = angle;
  // Cleared before the update event, so that an event which changes the animation or its frame can
  // set it again for the next update.
  needsUpdate = false;
  if (instance != nullptr) RunAnimationUpdate(instance);
  // Bounds come last so that they include the new placement and whatever the event did to the
  // bones.
  UpdateWorldAndBounds();
  return true;
}

// The animation update (Other 58) of the instance being brought up to date;
// records of any other kind have no events to run.
void CSkeletonInstance::RunAnimationUpdate(CInstance* instance) {
  if (instance->m_objectKind != OBJECT_KIND_INSTANCE) return;
  ++busy;
  Instance_PerformEvent(instance, instance, kEventOther, kEventOtherAnimationUpdate);
  --busy;
}

// Wrapped frames are added to the image index, so an image at frame 2 that has just passed 60
// frames counts as 62 and the animation runs through its end. They are cleared at once so they
// count a single time. Key events reach the instance through the scope, but the animation update
// event is not run.
void CSkeletonInstance::SyncToInstance(CInstance* instance) {
  const float frame = instance->GetImageIndex() + instance->m_wrappedFrames;
  instance->m_wrappedFrames = 0.0f;
  DrawingInstance scope(instance);
  UpdateToFrame(frame, instance->m_x, instance->m_y, instance->m_xscale, instance->m_yscale, instance->m_angle,
                nullptr, Sprite_Get(instance->m_spriteIndex));
}

void CSkeletonInstance::UpdateWorldAndBounds() {
  if (skeleton == nullptr) return;
  sk::SetYDown(true);
  skeleton->UpdateWorldTransform();
  bounds.Update(*skeleton, false);
  // The box is refreshed without polygons too, so that it does not keep the extents of an earlier
  // pose.
  if (bounds.count == 0) {
    bounds.UpdateBox();
    return;
  }
  // Angles run anticlockwise on screen while y points down, hence the sign: at 90 degrees, a point
  // 10 to the right of the origin ends 10 above it. The box is made after the turning, since
  // turned polygons have other extents.
  const float a = -lastAngle;
  for (int32_t i = 0; i < bounds.count; ++i) {
    std::vector<float>& poly = bounds.polygons[static_cast<size_t>(i)];
    for (size_t k = 0; k + 1 < poly.size(); k += 2) Turn(a, skeleton->x, skeleton->y, &poly[k], &poly[k + 1]);
  }
  bounds.UpdateBox();
}

// ---------------------------------------------------------------- skins, slots, attachments

void CSkeletonInstance::SetSlotsToSetupPose() {
  if (skeleton != nullptr) skeleton->SetSlotsToSetupPose();
}

// A null name means the data's default skin, and does nothing more if there is none.
void CSkeletonInstance::SetSkinByName(const char* name) {
  if (skeleton == nullptr) return;
  if (skinObject != nullptr) {
    // The object's attachments leave the slots with it: they show the setup
    // pose of the data's default skin until a skin of the data is shown.
    ReleaseSkinObject();
    // Dropping the skin also empties the name that GetSkinName returns, so an object's skin that
    // shares its name with a data skin does not make the comparison below stop the change.
    skeleton->SetSkin(nullptr);
    SetSlotsToSetupPose();
  }
  std::string n;
  if (name != nullptr) {
    n = name;
  } else {
    if (data->defaultSkin < 0) return;
    n = data->skins[static_cast<size_t>(data->defaultSkin)]->name;
  }
  // Asking for the skin already shown changes nothing, so attachments set on slots by hand
  // survive. An unknown name leaves the slots alone as well.
  if (GetSkinName() == n) return;
  if (skeleton->SetSkinByName(n)) SetSlotsToSetupPose();
}

// Gathers the named skins of the data into one new skin. Unknown names are reported and passed
// over, so the result may be empty but is not null. It is not shown until SetSkinObject is given
// it.
CSkeletonSkin* CSkeletonInstance::CreateSkin(const char* name, const std::vector<std::string>& skins) {
  auto skin = std::make_shared<sk::Skin>();
  skin->name = name != nullptr ? name : "";
  for (const std::string& n : skins) {
    const sk::Skin* from = data != nullptr ? data->FindSkin(n) : nullptr;
    if (from == nullptr) g_MainConsole->Output("Skin %s not found in skeleton\n", n.c_str());
    else skin->CopyFrom(*from);
  }
  return new CSkeletonSkin(std::move(skin));
}

void CSkeletonInstance::SetSkinObject(CSkeletonSkin* object) {
  if (skeleton == nullptr || object == nullptr || skeleton->skin == object->skin) return;
  ReleaseSkinObject();
  // The first state to show the object registers it with the collector as a global object, which
  // ReleaseSkinObject undoes when the last one lets go.
  if (object->refs++ == 0) GC_AddGlobalObject(object);
  skinObject = object;
  skeleton->SetSkin(object->skin);
  SetSlotsToSetupPose();
}

std::string CSkeletonInstance::GetSkinName() const {
  return skeleton != nullptr && skeleton->skin != nullptr ? skeleton->skin->name : std::string();
}

sk::Attachment* CSkeletonInstance::CustomNamed(const std::string& name) const {
  for (const Custom& c : custom)
    if (c.name == name) return c.attachment.get();
  return nullptr;
}

bool CSkeletonInstance::HasCustomAttachment(const char* name) const { return name != nullptr && CustomNamed(name) != nullptr; }

// Looks the name up in the skeleton's own skins first, then in the other skins of the data, then
// among the custom attachments; customOnly goes straight to the last. A null name empties the
// slot, while a name found nowhere leaves it as it was.
void CSkeletonInstance::SetSlotAttachment(const char* slotName, const char* name, bool customOnly) {
  if (skeleton == nullptr) {
    Log("Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n", name ? name : "", slotName);
    return;
  }
  // This applies to custom attachments and to emptying a slot too: a state with no skin, in data
  // with no default one, has its slots left alone.
  if (skeleton->skin == nullptr && data->defaultSkin < 0) {
    Log("Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n", name ? name : "", slotName);
    return;
  }
  const int32_t slot = data->FindSlot(slotName);
  if (slot < 0) return;
  sk::Slot& s = skeleton->slots[static_cast<size_t>(slot)];
  if (name == nullptr) {
    s.attachment = nullptr;
    return;
  }
  const std::string n = name;
  if (!customOnly) {
    if (sk::Attachment* a = skeleton->GetAttachment(slot, n)) {
      s.attachment = a;
      return;
    }
    for (const auto& skin : data->skins) {
      if (sk::Attachment* a = skin->Get(slot, n)) {
        s.attachment = a;
        return;
      }
    }
  }
  if (sk::Attachment* a = CustomNamed(n)) s.attachment = a;
}

// A missing or unknown slot name widens the search to the entries of every slot. Custom
// attachments belong to no slot and match by name alone.
bool CSkeletonInstance::FindAttachment(const char* slotName, const char* name, bool customOnly) const {
  if (skeleton == nullptr || name == nullptr) return false;
  const std::string n = name;
  if (!customOnly) {
    const int32_t slot = slotName != nullptr ? data->FindSlot(slotName) : -1;
    for (const auto& skin : data->skins) {
      for (const sk::Skin::Entry& e : skin->entries)
        if ((slot < 0 || e.slot == slot) && e.name == n) return true;
    }
  }
  return CustomNamed(n) != nullptr;
}

std::string CSkeletonInstance::GetSlotAttachment(const char* slotName) const {
  if (skeleton == nullptr) return std::string();
  const int32_t slot = data->FindSlot(slotName);
  if (slot < 0) return std::string();
  const sk::Attachment* a = skeleton->slots[static_cast<size_t>(slot)].attachment;
  if (a == nullptr) return std::string();
  // The key the attachment is filed under in the skins (or its custom name).
  for (const auto& skin : data->skins)
    for (const sk::Skin::Entry& e : skin->entries)
      if (e.attachment.get() == a) return e.name;
  for (const Custom& c : custom)
    if (c.attachment.get() == a) return c.name;
  return a->name;
}

// Makes a region attachment from one frame of a sprite, with a small atlas of its own for that
// image. It is not put on a slot here; SetSlotAttachment does that by name, except that slots
// showing a replaced attachment switch to the new one.
bool CSkeletonInstance::CreateAttachment(const char* name, const CSprite* from, int32_t frame, float xorigin,
                                         float yorigin, float xscale, float yscale, float angle, uint32_t colour,
                                         float alpha, bool replace) {
  if (skeleton == nullptr || name == nullptr || from == nullptr) return false;
  if (from->entries.empty() || from->frameCount < 1) {
    g_MainConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", from->name ? from->name : "");
    return false;
  }
  // Frames wrap both ways: with 4 frames, 5 gives 1 and -1 gives 3.
  int32_t f = frame % from->frameCount;
  if (f < 0) f += from->frameCount;
  const TexturePageEntry* e = from->FrameEntry(f);
  const TexturePage* page = e != nullptr ? GR_Texture_Lookup(e->page) : nullptr;
  if (e == nullptr || page == nullptr || page->width == 0 || page->height == 0) {
    g_MainConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", from->name ? from->name : "");
    return false;
  }
  if (e->sourceWidth != e->boundingWidth || e->sourceHeight != e->boundingHeight)
    g_MainConsole->Output("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n",
                          from->name ? from->name : "");
  // An index equal to the list's size means the name is new.
  size_t index = custom.size();
  for (size_t i = 0; i < custom.size(); ++i)
    if (custom[i].name == name) index = i;
  if (index < custom.size() && !replace) {
    ZRError("Custom attachment with name '%s' already exists", name);
    return false;
  }
  Custom c;
  c.name = name;
  c.texture = e->page;
  c.atlas = std::make_unique<sk::Atlas>();
  sk::AtlasPage p;
  p.name = from->name ? from->name : "";
  p.width = page->width;
  p.height = page->height;
  p.texture = e->page;
  c.atlas->pages.push_back(p);
  sk::AtlasRegion r;
  r.name = name;
  r.x = e->sourceX, r.y = e->sourceY, r.width = e->sourceWidth, r.height = e->sourceHeight;
  r.originalWidth = e->sourceWidth, r.originalHeight = e->sourceHeight;
  c.atlas->regions.push_back(r);
  c.atlas->UpdateUVs();
  auto a = std::make_shared<sk::Attachment>();
  a->type = sk::AttachmentType::kRegion;
  a->name = name;
  a->path = name;
  // The pointer is taken after the region has been added, as adding another could move the
  // vector's storage. The atlas itself is on the heap and stays put when the record is moved into
  // the list.
  a->region = &c.atlas->regions[0];
  a->atlas = c.atlas.get();
  // The frame's offset inside its untrimmed image is taken off the requested origin.
  a->x = xorigin - e->targetX;
  a->y = yorigin - e->targetY;
  a->scaleX = xscale;
  a->scaleY = yscale;
  a->rotation = angle;
  a->width = e->sourceWidth;
  a->height = e->sourceHeight;
  // Red is in the lowest byte: 0x0000FF gives red 1 and green and blue 0. Alpha comes from its own
  // argument.
  a->color = {static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
              static_cast<float>((colour >> 16) & 0xFF) / 255.0f, alpha};
  // Has to follow the placement, scale, rotation and size set above, which the corner offsets are
  // worked out from.
  a->UpdateOffset();
  c.attachment = a;
  if (index < custom.size()) {
    // Slots hold plain pointers, so those showing the old attachment are moved to the new one
    // before the assignment below releases the old.
    sk::Attachment* old = custom[index].attachment.get();
    for (sk::Slot& s : skeleton->slots)
      if (s.attachment == old) s.attachment = a.get();
    custom[index] = std::move(c);
  } else {
    custom.push_back(std::move(c));
  }
  return true;
}

// Slots showing the attachment are emptied before it is erased, because their plain pointers would
// be left dangling. False means no attachment has that name.
bool CSkeletonInstance::DestroyAttachment(const char* name) {
  if (name == nullptr) return false;
  for (size_t i = 0; i < custom.size(); ++i) {
    if (custom[i].name != name) continue;
    if (skeleton != nullptr)
      for (sk::Slot& s : skeleton->slots)
        if (s.attachment == custom[i].attachment.get()) s.attachment = nullptr;
    custom.erase(custom.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
  }
  return false;
}

// The top byte is set to 0xFF whatever the slot's alpha, which GetSlotAlpha reports. Components
// are clamped and cut, not rounded: red 1, green 0.5, blue 0 give 0xFF007FFF. An unknown slot
// counts as opaque white.
uint32_t CSkeletonInstance::GetSlotColour(const char* slotName) const {
  const int32_t slot = skeleton != nullptr ? data->FindSlot(slotName) : -1;
  if (slot < 0) return 0xFFFFFFFFu;
  const sk::Color& c = skeleton->slots[static_cast<size_t>(slot)].color;
  auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
  return 0xFF000000u | byte(c.b) << 16 | byte(c.g) << 8 | byte(c.r);
}

float CSkeletonInstance::GetSlotAlpha(const char* slotName) const {
  const int32_t slot = skeleton != nullptr ? data->FindSlot(slotName) : -1;
  return slot < 0 ? 1.0f : skeleton->slots[static_cast<size_t>(slot)].color.a;
}

// The top byte of the colour is ignored and the slot's alpha is left as it is; SetSlotAlpha
// changes that.
void CSkeletonInstance::SetSlotColour(const char* slotName, uint32_t colour) {
  const int32_t slot = skeleton != nullptr ? data->FindSlot(slotName) : -1;
  if (slot < 0) return;
  sk::Color& c = skeleton->slots[static_cast<size_t>(slot)].color;
  c.r = static_cast<float>(colour & 0xFF) / 255.0f;
  c.g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  c.b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
}

void CSkeletonInstance::SetSlotAlpha(const char* slotName, float alpha) {
  const int32_t slot = skeleton != nullptr ? data->FindSlot(slotName) : -1;
  if (slot >= 0) skeleton->slots[static_cast<size_t>(slot)].color.a = alpha;
}

// ---------------------------------------------------------------- bones

bool CSkeletonInstance::GetBoneState(CInstance* instance, const char* boneName, int32_t mapIndex) {
  const int32_t b = skeleton != nullptr ? data->FindBone(boneName) : -1;
  if (b < 0) return false;
  DsLockGuard lock;
  if (DS_GetMap(mapIndex) == nullptr) return false;
  DsMap_Clear(mapIndex);
  const sk::Bone& bone = skeleton->bones[static_cast<size_t>(b)];
  // The skeleton is posed without the instance's angle, so the world position is turned by it here
  // and the world rotations have it subtracted.
  const float angle = instance != nullptr ? instance->m_angle : lastAngle;
  float wx = bone.worldX, wy = bone.worldY;
  Turn(-angle, skeleton->x, skeleton->y, &wx, &wy);
  DsMap_AddReal(mapIndex, "x", bone.x);
  DsMap_AddReal(mapIndex, "y", bone.y);
  DsMap_AddReal(mapIndex, "angle", bone.rotation);
  DsMap_AddReal(mapIndex, "xscale", bone.scaleX);
  DsMap_AddReal(mapIndex, "yscale", bone.scaleY);
  DsMap_AddReal(mapIndex, "worldX", wx);
  DsMap_AddReal(mapIndex, "worldY", wy);
  DsMap_AddReal(mapIndex, "worldAngleX", bone.WorldRotationX() - angle);
  DsMap_AddReal(mapIndex, "worldAngleY", bone.WorldRotationY() - angle);
  DsMap_AddReal(mapIndex, "worldScaleX", bone.WorldScaleX());
  DsMap_AddReal(mapIndex, "worldScaleY", bone.WorldScaleY());
  DsMap_AddReal(mapIndex, "appliedAngle", bone.arotation);
  // A root bone has no parent key at all here, whereas GetBoneData writes an empty string for it.
  if (bone.parent >= 0) DsMap_AddString(mapIndex, "parent", data->bones[static_cast<size_t>(bone.parent)].name.c_str());
  return true;
}

// Keys that are missing from the map leave their values unchanged. A position can be given in the
// room's or the parent's space, and the room's wins if it differs from where the bone now is.
bool CSkeletonInstance::SetBoneState(CInstance* instance, const char* boneName, int32_t mapIndex) {
  const int32_t b = skeleton != nullptr ? data->FindBone(boneName) : -1;
  if (b < 0) return false;
  DsLockGuard lock;
  CDS_Map* map = DS_GetMap(mapIndex);
  if (map == nullptr) return false;
  sk::Bone& bone = skeleton->bones[static_cast<size_t>(b)];
  bool has = false;
  double v = MapNumber(map, "angle", &has);
  if (has) bone.rotation = static_cast<float>(v);
  v = MapNumber(map, "xscale", &has);
  if (has) bone.scaleX = static_cast<float>(v);
  v = MapNumber(map, "yscale", &has);
  if (has) bone.scaleY = static_cast<float>(v);
  const float angle = instance != nullptr ? instance->m_angle : lastAngle;
  // The present position is turned into the room's space, replaced by what the map gives, and
  // turned back. A map holding just worldX thus keeps the bone's current room y.
  float wx = bone.worldX, wy = bone.worldY;
  Turn(-angle, skeleton->x, skeleton->y, &wx, &wy);
  v = MapNumber(map, "worldX", &has);
  if (has) wx = static_cast<float>(v);
  v = MapNumber(map, "worldY", &has);
  if (has) wy = static_cast<float>(v);
  Turn(angle, skeleton->x, skeleton->y, &wx, &wy);
  // A room position within 0.01 counts as unmoved, which absorbs the rounding of the two turns. So
  // a map filled by GetBoneState in which x alone was edited takes the new x, although it still
  // carries worldX and worldY.
  if (std::fabs(wx - bone.worldX) < 0.01f && std::fabs(wy - bone.worldY) < 0.01f) {
    v = MapNumber(map, "x", &has);
    if (has) bone.x = static_cast<float>(v);
    v = MapNumber(map, "y", &has);
    if (has) bone.y = static_cast<float>(v);
    return true;
  }
  const sk::Bone& space = bone.parent >= 0 ? skeleton->bones[static_cast<size_t>(bone.parent)] : bone;
  if (bone.parent >= 0) {
    space.WorldToLocal(wx, wy, &bone.x, &bone.y);
  } else {
    // The root's parent space is the skeleton's own (position and scale).
    const float sy = sk::IsYDown() ? -skeleton->scaleY : skeleton->scaleY;
    // With the skeleton at x 100 and scale 2, a target of 120 gives a local x of 10. A scale of 0
    // cannot be undone, so it gives 0.
    bone.x = skeleton->scaleX != 0 ? (wx - skeleton->x) / skeleton->scaleX : 0;
    bone.y = sy != 0 ? (wy - skeleton->y) / sy : 0;
  }
  return true;
}

bool CSkeletonInstance::GetBoneData(const char* boneName, int32_t mapIndex) const {
  const int32_t b = data != nullptr ? data->FindBone(boneName) : -1;
  if (b < 0) return false;
  DsLockGuard lock;
  if (DS_GetMap(mapIndex) == nullptr) return false;
  DsMap_Clear(mapIndex);
  const sk::BoneData& d = data->bones[static_cast<size_t>(b)];
  DsMap_AddReal(mapIndex, "length", d.length);
  DsMap_AddReal(mapIndex, "x", d.x);
  DsMap_AddReal(mapIndex, "y", d.y);
  DsMap_AddReal(mapIndex, "angle", d.rotation);
  DsMap_AddReal(mapIndex, "xscale", d.scaleX);
  DsMap_AddReal(mapIndex, "yscale", d.scaleY);
  DsMap_AddString(mapIndex, "parent", d.parent >= 0 ? data->bones[static_cast<size_t>(d.parent)].name.c_str() : "");
  return true;
}

// Writes the setup values, not the current pose: the bones of this state are not touched here.
// Keys that are missing leave their values unchanged.
bool CSkeletonInstance::SetBoneData(const char* boneName, int32_t mapIndex) {
  const int32_t b = data != nullptr ? data->FindBone(boneName) : -1;
  if (b < 0) return false;
  DsLockGuard lock;
  CDS_Map* map = DS_GetMap(mapIndex);
  if (map == nullptr) return false;
  // Setup values are shared by every state of the data.
  auto& d = const_cast<sk::BoneData&>(data->bones[static_cast<size_t>(b)]);
  bool has = false;
  double v = MapNumber(map, "length", &has);
  if (has) d.length = static_cast<float>(v);
  v = MapNumber(map, "x", &has);
  if (has) d.x = static_cast<float>(v);
  v = MapNumber(map, "y", &has);
  if (has) d.y = static_cast<float>(v);
  v = MapNumber(map, "angle", &has);
  if (has) d.rotation = static_cast<float>(v);
  v = MapNumber(map, "xscale", &has);
  if (has) d.scaleX = static_cast<float>(v);
  v = MapNumber(map, "yscale", &has);
  if (has) d.scaleY = static_cast<float>(v);
  return true;
}

// ---------------------------------------------------------------- animation queries

float CSkeletonInstance::GetAnimationDuration(const char* name) const {
  const sk::Animation* a = data != nullptr && name != nullptr ? data->FindAnimation(name) : nullptr;
  if (a == nullptr) {
    Log("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return 0;
  }
  return a->duration;
}

// Rounded to the nearest whole frame at the game speed cut to a whole number: 1.99 seconds at 30
// is 59.7, so 60.
int32_t CSkeletonInstance::GetAnimationFrames(const char* name) const {
  const sk::Animation* a = data != nullptr && name != nullptr ? data->FindAnimation(name) : nullptr;
  if (a == nullptr) {
    Log("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return 0;
  }
  const double fps = static_cast<double>(static_cast<int32_t>(Skeleton_GameSpeed()));
  return static_cast<int32_t>(a->duration * fps + 0.5);
}

// Gives the times of the named event's keys in frames at the game speed, in timeline order and
// unrounded: a key at 0.51 seconds at 50 is frame 25.5. An unknown animation or event gives an
// empty list and a warning.
std::vector<double> CSkeletonInstance::GetEventFrames(const char* animation, const char* event) const {
  std::vector<double> out;
  const sk::Animation* a = data != nullptr && animation != nullptr ? data->FindAnimation(animation) : nullptr;
  if (a == nullptr) {
    Log("WARNING: Could not find animation \"%s\"\n", animation ? animation : "");
    return out;
  }
  if (a->timelines.empty()) {
    Log("WARNING: Animation \"%s\" has no timelines\n", animation);
    return out;
  }
  const sk::Timeline* events = nullptr;
  for (const sk::Timeline& t : a->timelines)
    if (t.kind == sk::TimelineKind::kEvent) events = &t;
  if (events == nullptr) {
    Log("WARNING: Could not find any events in animation \"%s\"\n", animation);
    return out;
  }
  const double fps = Skeleton_GameSpeed();
  for (const sk::Event& e : events->events)
    if (event != nullptr && data->events[static_cast<size_t>(e.data)].name == event) out.push_back(e.time * fps);
  if (out.empty()) Log("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n", event ? event : "", animation);
  return out;
}

// ---------------------------------------------------------------- bounds and collisions

bool CSkeletonInstance::GetBoundsBox(float* minX, float* minY, float* maxX, float* maxY) {
  UpdateWorldAndBounds();
  if (bounds.count == 0) return false;
  *minX = bounds.minX, *minY = bounds.minY, *maxX = bounds.maxX, *maxY = bounds.maxY;
  return true;
}

int32_t CSkeletonInstance::GetBoundsCount() {
  UpdateWorldAndBounds();
  return bounds.count;
}

bool CSkeletonInstance::GetBoundsPolygon(int32_t n, std::string* name, std::vector<float>* points) {
  UpdateWorldAndBounds();
  if (n < 0 || n >= bounds.count) return false;
  *name = bounds.boxes[static_cast<size_t>(n)]->name;
  if (points != nullptr) *points = bounds.polygons[static_cast<size_t>(n)];
  return true;
}

// Frames are measured at the speed of the drawing instance's sprite when there is one, otherwise
// at the game speed. Like the collision tests, this moves the state itself to the given frame and
// place.
bool CSkeletonInstance::GetBoundingBox(float box[4], float frame, float x, float y, float xscale, float yscale,
                                       float angle) {
  UpdateToFrame(frame, x, y, xscale, yscale, angle, nullptr,
                g_SkeletonDrawingInstance != nullptr ? Sprite_Get(g_SkeletonDrawingInstance->m_spriteIndex) : nullptr);
  if (bounds.count == 0) return false;
  box[0] = bounds.minX, box[1] = bounds.minY, box[2] = bounds.maxX, box[3] = bounds.maxY;
  return true;
}

// Testing poses this state at the given frame and placement and leaves it there, so it is not a
// read-only question. Key events passed on the way go to the current drawing instance, if there is
// one.
bool CSkeletonInstance::CollidePoint(float frame, float x, float y, float xs, float ys, float angle, float px,
                                     float py) {
  UpdateToFrame(frame, x, y, xs, ys, angle, nullptr, nullptr);
  return bounds.ContainsPoint(px, py) != nullptr;
}

bool CSkeletonInstance::CollideSegment(float frame, float x, float y, float xs, float ys, float angle, float x1,
                                       float y1, float x2, float y2) {
  UpdateToFrame(frame, x, y, xs, ys, angle, nullptr, nullptr);
  return bounds.IntersectsSegment(x1, y1, x2, y2) != nullptr;
}

bool CSkeletonInstance::CollideRectangle(float frame, float x, float y, float xs, float ys, float angle, float x1,
                                         float y1, float x2, float y2) {
  UpdateToFrame(frame, x, y, xs, ys, angle, nullptr, nullptr);
  const float segs[5][4] = {{x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
  for (const auto& s : segs)
    if (bounds.IntersectsSegment(s[0], s[1], s[2], s[3]) != nullptr) return true;
  return false;
}

bool CSkeletonInstance::CollideEllipse(float frame, float x, float y, float xs, float ys, float angle, float x1,
                                       float y1, float x2, float y2) {
  UpdateToFrame(frame, x, y, xs, ys, angle, nullptr, nullptr);
  if (bounds.count == 0) return false;
  // The corners have to come in order, as the loops below run from x1 to x2 and from y1 to y2. An
  // ellipse without width or height hits nothing, which also keeps the divisions by its radii
  // valid.
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
  if (rx == 0 || ry == 0) return false;
  const int32_t i0 = static_cast<int32_t>(std::max(bounds.minX, x1)), i1 = static_cast<int32_t>(std::min(bounds.maxX, x2));
  const int32_t j0 = static_cast<int32_t>(std::max(bounds.minY, y1)), j1 = static_cast<int32_t>(std::min(bounds.maxY, y2));
  // Whole pixels of the overlap inside the ellipse that a polygon holds. An
  // unturned, unscaled skeleton also keeps each pixel inside its box taken as an
  // image placed at the box's corner (a half pixel up and left): the last column
  // and row of the box are outside that image. A turned or scaled skeleton's
  // pixels would have to be measured against its unturned box, which the bounds
  // do not keep; the polygons alone decide for it.
  const bool plain = xs == 1 && ys == 1 && std::fabs(angle) < 0.0001f;
  const float w = bounds.maxX - bounds.minX, h = bounds.maxY - bounds.minY;
  // Both expressions come down to the box's corner less a half. For a box from 10 to 30, u0 is 9
  // and w is 20, so column 28 (u = 19) is the last one kept.
  const int32_t u0 = static_cast<int32_t>(x - (x - bounds.minX) - 0.5f), v0 = static_cast<int32_t>(y - (y - bounds.minY) - 0.5f);
  for (int32_t i = i0; i <= i1; ++i) {
    for (int32_t j = j0; j <= j1; ++j) {
      // Distances are in units of the radii: 6 across with a radius of 10 and 7 down with a radius
      // of 10 give 0.36 + 0.49 = 0.85, which is inside.
      const float dx = (i - cx) / rx, dy = (j - cy) / ry;
      if (dx * dx + dy * dy > 1) continue;
      if (plain) {
        const int32_t u = i - u0, v = j - v0;
        if (u < 0 || static_cast<float>(u) >= w || v < 0 || static_cast<float>(v) >= h) continue;
      }
      if (bounds.ContainsPoint(static_cast<float>(i), static_cast<float>(j)) != nullptr) return true;
    }
  }
  return false;
}

// Both states are posed first, then the edges of the other's polygons are tested against this
// one's. Both are left at the tested frame and place.
bool CSkeletonInstance::CollideSkeleton(float frame, float x, float y, float xs, float ys, float angle,
                                        CSkeletonInstance* other, float oframe, float ox, float oy, float oxs,
                                        float oys, float oangle) {
  if (other == nullptr) return false;
  UpdateToFrame(frame, x, y, xs, ys, angle, nullptr, nullptr);
  other->UpdateToFrame(oframe, ox, oy, oxs, oys, oangle, nullptr, nullptr);
  for (int32_t p = 0; p < other->bounds.count; ++p) {
    const std::vector<float>& poly = other->bounds.polygons[static_cast<size_t>(p)];
    const size_t n = poly.size();
    for (size_t k = 0; k + 1 < n; k += 2) {
      // The wrap joins the last point to the first: with 8 values, the edge starting at 6 ends at
      // 0.
      const size_t m = (k + 2) % n;
      if (bounds.IntersectsSegment(poly[k], poly[k + 1], poly[m], poly[m + 1]) != nullptr) return true;
    }
  }
  return false;
}

// Goes over the whole pixels where the polygons' box and the given box overlap, and looks for one
// that is both set in the other sprite's mask and inside a polygon. A scale of 0 is refused since
// the mask lookup divides by it.
bool CSkeletonInstance::CollideMask(float frame, float x, float y, float xs, float ys, float angle, const CSprite* other,
                                    const float box[4], float oframe, float ox, float oy, float oxs, float oys,
                                    float oangle) {
  if (other == nullptr || other->frameCount < 1) return false;
  UpdateToFrame(frame, x, y, xs, ys, angle, nullptr, nullptr);
  if (bounds.count == 0 || oxs == 0 || oys == 0) return false;
  const uint8_t* mask = other->GetMaskData(static_cast<int32_t>(oframe));
  const float a = -oangle * 0.017453292f;
  const float c = std::cos(a), s = std::sin(a);
  const int32_t i0 = static_cast<int32_t>(std::max(bounds.minX, box[0])), i1 = static_cast<int32_t>(std::min(bounds.maxX, box[2]));
  const int32_t j0 = static_cast<int32_t>(std::max(bounds.minY, box[1])), j1 = static_cast<int32_t>(std::min(bounds.maxY, box[3]));
  for (int32_t i = i0; i <= i1; ++i) {
    for (int32_t j = j0; j <= j1; ++j) {
      const float dx = i - ox, dy = j - oy;
      // Undoes the other sprite's placement: turn back, unscale, then add the origin. At 90
      // degrees and scale 1, a pixel 10 above the sprite's position lands 10 to the right of its
      // origin in the image.
      const int32_t mx = static_cast<int32_t>((dy * s + dx * c) / oxs + other->xorigin);
      const int32_t my = static_cast<int32_t>((dy * c - dx * s) / oys + other->yorigin);
      if (MaskHit(other, mask, mx, my) && bounds.ContainsPoint(static_cast<float>(i), static_cast<float>(j)) != nullptr)
        return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- what instances call

CSkeletonInstance* Skeleton_Create(const void* skeletonSprite) {
  const auto* r = static_cast<const CSkeletonSprite*>(skeletonSprite);
  if (r == nullptr || !r->IsValid()) return nullptr;
  return new CSkeletonInstance(r);
}

void Skeleton_Destroy(CSkeletonInstance* skeleton) { delete skeleton; }

// True while an event started by this state's update is still running, when deleting the state
// would pull it from under that update.
bool Skeleton_IsBusy(const CSkeletonInstance* skeleton) { return skeleton != nullptr && skeleton->busy > 0; }

const void* Skeleton_DataOf(const CSkeletonInstance* skeleton) { return skeleton != nullptr ? skeleton->sprite : nullptr; }

// No instance is passed on, so the animation update event is not run; key events still go to the
// current drawing instance. The sprite is used for its playback speed.
bool Skeleton_UpdateToFrame(CSkeletonInstance* skeleton, float frame, float x, float y, float xscale, float yscale,
                            float angle, int32_t spriteIndex) {
  return skeleton != nullptr &&
         skeleton->UpdateToFrame(frame, x, y, xscale, yscale, angle, nullptr, Sprite_Get(spriteIndex));
}

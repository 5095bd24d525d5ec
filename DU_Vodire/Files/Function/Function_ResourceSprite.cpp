// The sprite built-ins of the resource family: queries of size, origin, box and
// speed; changes of origin, box, mask settings and speed (instances using the
// sprite are measured again); and making, replacing, copying, merging, deleting
// and saving sprites at run time over the sprite table's operations.
#include <cstring>
#include <strings.h>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Function/Function_Resource.h"
#include "DU_Vodire/Files/Graphics/Graphics_TextureImages.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Networking/Http.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/Instance.h"

// Script calls reach the sprite table through handlers bound to script names by the two
// registration functions at the end. A handler typically wraps its arguments, resolves the sprite,
// reads the remaining values, and then works on the CSprite or passes its index to a table
// operation. Handlers that change the origin, box or mask finish by calling the function below,
// which marks the running room's instances so that boxes measured from the old sprite are not
// kept. Images from web addresses or the background loader arrive after the call: the script gets
// an index at once, and the later completion works on that same index.
void Instance_SpriteChanged(int32_t spriteIndex) {
  CRoom* room = g_RunRoom;
  if (room == nullptr) return;
  // Both lists are walked so that a deactivated instance using the sprite gets the same dirty mark
  // as an active one.
  for (const RoomInstanceList* list : {&room->m_active, &room->m_deactivated})
    for (CInstance* i = list->m_first; i != nullptr; i = i->m_roomNext) {
      if (i->m_spriteIndex != spriteIndex) continue;
      // No box is measured here. The flag leaves that for later, so several changes to one sprite
      // in a row cost only repeated marking, and the second call tells the collision side that
      // this instance is out of date.
      i->m_instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
      Collision_MarkDirty(i);
    }
}

namespace {

using resource::Args;
using resource::SetReal;

// Shared by the argument checks and by the references handed back, so a value returned by one of
// the making functions passes the type check of the others.
const uint32_t kSpriteRef = Asset_RefCode(kAssetSprite);

// Two kinds count as vector. The functions that need pixels compare with kSpriteKindBitmap instead
// of calling this, which turns skeleton sprites away as well.
bool IsVector(const CSprite* s) { return s->kind == kSpriteKindVector || s->kind == kSpriteKindVector2; }

// The sprite of argument i with the range and presence check; null when missing.
CSprite* SpriteArg(Args& a, int i) {
  return Sprite_Get(resource::CheckedIndex(a.v(), i, kSpriteRef, Sprite_Count(), Sprite_Exists));
}
// Without the range and presence check (the type error stays).
CSprite* SpriteUnchecked(Args& a, int i) { return Sprite_Get(resource::UncheckedIndex(a.v(), i, kSpriteRef)); }

void F_SpriteExists(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  // The index goes straight to Sprite_Exists and not through SpriteArg, because a missing sprite
  // is a proper question here and gives 0.
  SetReal(r, Sprite_Exists(resource::LenientIndex(a.v(), 0, kSpriteRef)) ? 1 : 0);
}
void F_SpriteGetName(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  resource::SetText(r, Sprite_GetName(resource::UncheckedIndex(a.v(), 0, kSpriteRef)));
}

// One body serves all the plain getters. The field reader is a template argument, so each
// instantiation is a separate function with the handler signature that Function_Add takes. Checked
// picks the lookup at compile time: the frame count and the width use the unchecked one, the other
// registered queries the checked one.
template <bool Checked, double (*Get)(const CSprite&)>
void F_Query(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  // Set before the lookup so that a missing sprite leaves -1 as the answer; for example, the width
  // of an index with no sprite is -1.
  SetReal(r, -1);
  const CSprite* s = Checked ? SpriteArg(a, 0) : SpriteUnchecked(a, 0);
  if (s != nullptr) SetReal(r, Get(*s));
}
// These readers supply the Get argument of F_Query. They all return double, which lets fields of
// different types share one signature and matches what SetReal takes.
double Number(const CSprite& s) { return s.frameCount; }
double Width(const CSprite& s) { return s.width; }
double Height(const CSprite& s) { return s.height; }
double XOffset(const CSprite& s) { return s.xorigin; }
double YOffset(const CSprite& s) { return s.yorigin; }
double BboxMode(const CSprite& s) { return s.bboxMode; }
double BboxLeft(const CSprite& s) { return s.bboxLeft; }
double BboxRight(const CSprite& s) { return s.bboxRight; }
double BboxTop(const CSprite& s) { return s.bboxTop; }
double BboxBottom(const CSprite& s) { return s.bboxBottom; }

// The speed getters and setter tell the console about a missing sprite.
template <int Field>  // 0 speed, 1 speed type
void F_GetSpeed(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, -1);
  // The index is kept in a variable, where other handlers call SpriteArg, because the console
  // message has to name it after the lookup has failed.
  const int32_t index = resource::CheckedIndex(a.v(), 0, kSpriteRef, Sprite_Count(), Sprite_Exists);
  const CSprite* s = Sprite_Get(index);
  if (s == nullptr) {
    g_MainConsole->Output("Sprite id %d not found\n", index);
    return;
  }
  // A sprite with a sequence of its own is timed by the sequence.
  if (s->sequence != nullptr)
    SetReal(r, Field == 0 ? static_cast<double>(s->sequence->playbackSpeed) : s->sequence->playbackSpeedType);
  else
    SetReal(r, Field == 0 ? static_cast<double>(s->playbackSpeed) : s->playbackSpeedType);
}
void F_SetSpeed(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 3);
  const int32_t index = resource::CheckedIndex(a.v(), 0, kSpriteRef, Sprite_Count(), Sprite_Exists);
  // The remaining arguments are read before the sprite is tested, so whatever checks the reading
  // makes apply even when the sprite is missing. Other setters here keep the same order.
  const float speed = a.F(1);
  const int32_t type = a.I(2);
  CSprite* s = Sprite_Get(index);
  if (s == nullptr) {
    g_MainConsole->Output("Sprite id %d not found\n", index);
    return;
  }
  // The speed is written to the sprite and, if there is one, to its sequence. F_GetSpeed prefers
  // the sequence, so writing only the sprite's fields would make a speed of 15 set here read back
  // as the old value.
  s->playbackSpeed = speed;
  s->playbackSpeedType = type;
  if (s->sequence != nullptr) {
    s->sequence->playbackSpeed = speed;
    s->sequence->playbackSpeedType = type;
  }
}

void F_SetOffset(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 3);
  CSprite* s = SpriteArg(a, 0);
  const int32_t x = a.I(1), y = a.I(2);
  if (s == nullptr) return;
  s->xorigin = x;
  s->yorigin = y;
  // The cull radius is derived again because it depends on where the origin lies. Moving the
  // origin from 0,0 to 16,16 shifts an unscaled, unrotated instance's picture 16 pixels left and
  // up, so the instances' boxes have to follow too.
  s->ComputeCullRadius();
  Instance_SpriteChanged(s->index);
}
void F_SetBbox(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 5);
  CSprite* s = SpriteArg(a, 0);
  // The order is left, top, right, bottom, the same layout F_CollisionMask hands to
  // SetBoundingBoxRect.
  const float box[4] = {a.F(1), a.F(2), a.F(3), a.F(4)};
  if (s == nullptr) return;
  s->SetBoundingBoxRect(box);
  Instance_SpriteChanged(s->index);
}
void F_SetBboxMode(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  CSprite* s = SpriteArg(a, 0);
  const int32_t mode = a.I(1);
  if (s == nullptr) return;
  // Mode 0 is the automatic one. The test comes before any change, so a refused call leaves the
  // sprite's box and its instances as they were.
  if (s->kind == kSpriteKindSkeleton && mode == 0)
    return ZRError("sprite_set_bbox_mode: bboxmode_automatic cannot be set on Spine sprites (except via the IDE)");
  s->SetBoundingBoxMode(mode);
  Instance_SpriteChanged(s->index);
}

// sprite_collision_mask(sprite, separate, mode, left, top, right, bottom, kind, tolerance)
void F_CollisionMask(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 9);
  CSprite* s = SpriteArg(a, 0);
  const bool separate = a.I(1) >= 1;
  const int32_t mode = a.I(2);
  float box[4] = {a.F(3), a.F(4), a.F(5), a.F(6)};
  const int32_t kind = a.I(7), tolerance = a.I(8);
  // The corners are put in order so that left is not above right and top is not above bottom. A
  // box given as 40, 10, 8, 30 has its first and third values exchanged and goes on as 8, 10, 40,
  // 30.
  if (box[1] > box[3]) std::swap(box[1], box[3]);
  if (box[0] > box[2]) std::swap(box[0], box[2]);
  // Without a frame there is no image to build a mask from, so the call ends quietly, as it does
  // for a missing sprite.
  if (s == nullptr || s->frameCount < 1) return;
  if (s->kind == kSpriteKindBitmap) {
    // This kind value selects the skeleton mask further down, so it is refused for bitmaps before
    // anything on the sprite has changed.
    if (kind == kFigurePrecisePerFrame)
      return ZRError("sprite_collision_mask: kind cannot be bboxkind_spine for bitmap sprites");
    // The sprite itself records only rectangle or precise: every kind other than the rectangle
    // counts as precise here. The exact shape is left to SetCollisionMask, which receives the kind
    // unchanged.
    s->maskKind = kind == kFigureRectangle ? kSpriteMaskRectangle : kSpriteMaskPrecise;
    // The mask code compares alpha bytes with the tolerance directly.
    s->SetCollisionMask(separate, mode, box, kind, tolerance);
    // New masks may move the box: as after every other change of the box, the
    // instances using the sprite are measured again.
    Instance_SpriteChanged(s->index);
    return;
  }
  if (s->kind == kSpriteKindSkeleton) {
    // Full image and manual are modes 1 and 2. Automatic is turned down here just as F_SetBboxMode
    // does, and both this test and the next run before the first change, so a refused call leaves
    // no half-set mask.
    if (mode != 1 && mode != 2)
      return ZRError(
          "sprite_collision_mask: bboxmode must be bboxmode_fullimage or bboxmode_manual for Spine sprites");
    if (kind != kFigureRectangle && kind != kFigurePrecisePerFrame)
      return ZRError("sprite_collision_mask: kind must be bboxkind_rectangular or bboxkind_spine for Spine sprites");
    // Mode and rectangle are stored before the box is computed so that the computation can see
    // both, and the instances are marked last, once the sprite is complete. The separate and
    // tolerance arguments play no part for skeletons.
    s->SetBoundingBoxMode(mode);
    s->SetBoundingBoxRect(box);
    s->ComputeBoundingBox();
    s->maskKind = kind == kFigureRectangle ? kSpriteMaskRectangle : kSpriteMaskSkeleton;
    Instance_SpriteChanged(s->index);
    return;
  }
  // Reached by the kinds that are neither bitmap nor skeleton, such as the vector ones.
  ZRError("sprite_collision_mask: not supported for this sprite type");
}

void F_GetTpe(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  SetReal(r, 0);
  // Called for its argument check alone. The sprite is not used, and the result stays 0 whichever
  // sprite is named.
  SpriteArg(a, 0);
  if (RValue_Kind(a[1]) != VALUE_REAL) ZRError("%s argument %d should be a Real!", Function_CurrentName(), 1);
}
// The arguments are never looked at, which is why one handler can be registered under both the
// two-argument and the three-argument name.
void F_SetCacheSize(RValue& r, CInstance*, CInstance*, int, RValue*) { SetReal(r, 0); }

// ---------------------------------------------------------------- making sprites

bool IsAddress(const char* name) {
  return name != nullptr && (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0);
}

// A sprite waiting for its image from an address.
struct SpriteAddRecord {
  // An index and not a pointer, because the script may delete the sprite while the download runs.
  // The completion asks Sprite_Exists before using it.
  int32_t sprite;
  // This and the following values are the script's arguments, held until there is data to decode.
  int32_t frames;
  bool removeBack, smooth;
  int32_t x, y;
  bool ext;  // sprite_add_ext: a failed decode is a failed load
};

// The download's completion (main thread, in the asynchronous phase): the image
// decoded by its leading bytes fills the waiting sprite, and the instances using
// it are told; the event is the image-loaded one.
int32_t Sprite_OnHttpImage(HTTP_REQ_CONTEXT* base, void* user, int32_t* map) {
  // The body, address and response code are read from the platform's own request type, so this
  // callback may only be attached to requests of that type.
  auto* r = static_cast<HTTP_REQ_CONTEXT_WIN32*>(base);
  const SpriteAddRecord* record = static_cast<const SpriteAddRecord*>(user);
  const char* url = r->url != nullptr ? r->url : "";
  // The status starts at -1 for an empty body and 0 otherwise, and only the ext form lowers it
  // later. A 404 reply carrying an error page therefore reports status 0 for sprite_add and -1 for
  // sprite_add_ext, with http_status 404 in both.
  int32_t status = r->body.empty() ? -1 : 0;
  if (r->httpStatus == 200 && !r->body.empty() && Sprite_Exists(record->sprite)) {
    // The image is decoded into a sprite of its own and only then put in place of the waiting one.
    // A failed decode thus leaves the waiting sprite untouched, and on success the index the
    // script already holds stays the right one.
    const int32_t decoded = Sprite_AddFromImage(r->body.data(), r->body.size(), record->frames, record->removeBack,
                                                record->smooth, record->x, record->y);
    if (decoded >= 0) {
      Sprite_Replace(record->sprite, decoded);
      Instance_SpriteChanged(record->sprite);
    } else {
      if (g_MainConsole != nullptr) g_MainConsole->Output("Failed to decode data in Sprite_Add %s\n", url);
      if (record->ext) status = -1;
    }
  } else if (record->ext) {
    status = -1;
  }
  // Text goes in the third field, and numbers go in the second with a null text. The count passed
  // below has to match the number of rows.
  const DsMapTriple pairs[] = {
      {"filename", 0.0, url},
      {"id", static_cast<double>(record->sprite), nullptr},
      {"http_status", static_cast<double>(r->httpStatus), nullptr},
      {"status", static_cast<double>(status), nullptr},
  };
  *map = DsMap_CreateFromPairs(4, pairs);
  return 60;
}

// The request owns the record through its user pointer, and this callback releases it. Clearing
// the pointer makes a second call harmless, since deleting null does nothing.
void FreeSpriteAddRecord(HTTP_REQ_CONTEXT* r) {
  delete static_cast<SpriteAddRecord*>(r->user);
  r->user = nullptr;
}

// An address: an empty sprite now, its image when the download completes.
int32_t SpriteAddFromAddress(const char* url, int32_t frames, bool removeBack, bool smooth, int32_t x, int32_t y,
                             bool ext) {
  // The sprite has to exist before the request starts, because its index goes both into the record
  // and back to the script. Until the download completes, the script holds a valid but empty
  // sprite.
  const int32_t sprite = Sprite_AddEmpty();
  auto* record = new SpriteAddRecord{sprite, frames, removeBack, smooth, x, y, ext};
  LoadSave_HttpGet(url, Sprite_OnHttpImage, FreeSpriteAddRecord, record, static_cast<uint32_t>(g_HttpConnectTimeout));
  return sprite;
}

void F_SpriteAdd(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 6);
  // Stands only if the call ends while the arguments are read; both routes below overwrite it.
  resource::SetRef(r, kSpriteRef, -1);
  const char* name = a.S(0);
  const int32_t frames = a.I(1);
  const bool removeBack = a.I(2) > 0, smooth = a.I(3) > 0;
  const int32_t x = a.I(4), y = a.I(5);
  if (IsAddress(name))
    return resource::SetRef(r, kSpriteRef, SpriteAddFromAddress(name, frames, removeBack, smooth, x, y, false));
  resource::SetRef(r, kSpriteRef, Sprite_AddFromFile(name, frames, removeBack, smooth, x, y));
}

// Failures use the same four keys as the map of a finished download, so one event handler in the
// script can read both. Status -3 is used for a file that was not found and -4 for a load that
// could not be started or completed.
void PostAddExtFailure(const char* name, int32_t status) {
  const DsMapTriple pairs[] = {
      {"filename", 0.0, name},
      {"id", -1.0, nullptr},
      {"http_status", 0.0, nullptr},
      {"status", static_cast<double>(status), nullptr},
  };
  Async_PostMapEvent(DsMap_CreateFromPairs(4, pairs), kAsyncImageLoaded);
}

void F_SpriteAddExt(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 5);
  resource::SetRef(r, kSpriteRef, -1);
  const char* name = a.S(0);
  int32_t frames = a.I(1);
  const int32_t x = a.I(2), y = a.I(3);
  const bool prefetch = a.B(4);
  // Without a name there is nothing to report, so the result stays -1 and no event is posted.
  if (name == nullptr) return;
  // A count of 0 is taken as a single image before any of the routes below sees it.
  if (frames == 0) frames = 1;
  if (IsAddress(name)) return resource::SetRef(r, kSpriteRef, SpriteAddFromAddress(name, frames, false, false, x, y, true));
  // A file found nowhere, or one whose load cannot start, is reported at once:
  // no sprite stays, so the event names none (id -1) and no transfer (status 0).
  if (!LoadSave_SaveFileExists(name) && !LoadSave_FileExists(name)) return PostAddExtFailure(name, -3);
  const size_t length = std::strlen(name);
  // The length test keeps the pointer from starting before the name. For "logo.ZRS" the length is
  // 8, the comparison begins at offset 4, and ".ZRS" matches because case is ignored.
  const bool vector = length >= 4 && strncasecmp(name + length - 4, ".zrs", 4) == 0;
  const bool skeleton = length >= 5 && strncasecmp(name + length - 5, ".json", 5) == 0;
  if (vector || skeleton) {
    // Vector data loads at once and is usable on return. A skeleton's files load
    // at once too; its image-loaded event follows from the loader's pump, as for
    // an image.
    const int32_t sprite = vector ? Sprite_AddVectorFromFile(name, x, y) : Sprite_AddSkeletonFromFile(name, x, y);
    if (sprite < 0) return PostAddExtFailure(name, -4);
    if (skeleton) {
      // The skeleton is already loaded, so this request serves only to bring about the event. It
      // is made after the load has succeeded, so a failed skeleton is reported just once, through
      // the return above.
      ImageLoadRequest* request = ImageLoadRequest_Init(name, sprite, frames, x, y, prefetch);
      ImageRequest_Process(request);
      ImageRequest_SetState(request, 7);
    }
    return resource::SetRef(r, kSpriteRef, sprite);
  }
  // As with an address, the empty sprite comes first so that the request can carry its index and
  // the script can be given it while the image is still on its way.
  const int32_t sprite = Sprite_AddEmpty();
  ImageLoadRequest* request = ImageLoadRequest_Init(name, sprite, frames, x, y, prefetch);
  ImageRequest_Process(request);  // joins the loader's list
  // One image file; the loader reads and decodes it on job threads and ends with
  // the image-loaded event.
  request->imageNames = {name};
  request->hasDescription = true;
  // The second processing step starts the reading, so the list of names has to be filled before
  // it.
  ImageRequest_SetState(request, 2);
  ImageRequest_Process(request);
  // The usual way out: the index is returned although the picture has not arrived yet.
  if (request->state.load() != 13) return resource::SetRef(r, kSpriteRef, sprite);
  // The wait for the reads could not be queued: the loader's pump drops the request.
  ImageRequest_SetState(request, 10);
  // The request is put in its final state before the sprite goes, so the loader is not left
  // working towards a deleted index. The result is still the -1 set at the start, matching the id
  // in the event.
  Sprite_Delete(sprite);
  PostAddExtFailure(name, -4);
}

void F_SpriteReplace(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 7);
  resource::SetRef(r, kSpriteRef, -1);
  CSprite* s = SpriteArg(a, 0);
  const char* name = a.S(1);
  const int32_t frames = a.I(2);
  const bool removeBack = a.I(3) > 0, smooth = a.I(4) > 0;
  const int32_t x = a.I(5), y = a.I(6);
  if (s == nullptr) return;
  // Copied out because the replacement may change what the pointer refers to; from here on only
  // the index is used.
  const int32_t index = s->index;
  bool done = false;
  if (!IsAddress(name)) {
    const int32_t made = Sprite_AddFromFile(name, frames, removeBack, smooth, x, y);
    // The replacement runs only when a sprite was made, so a file that fails to load leaves the
    // old image in place. The instances are marked in both cases, which on failure costs no more
    // than a fresh measurement.
    done = made >= 0 && Sprite_Replace(index, made);
    Instance_SpriteChanged(index);
  } else {
    // Fetched: the call counts as failed now, the image replaces the frames when
    // it arrives.
    auto* record = new SpriteAddRecord{index, frames, removeBack, smooth, x, y, false};
    LoadSave_HttpGet(name, Sprite_OnHttpImage, FreeSpriteAddRecord, record, static_cast<uint32_t>(g_HttpConnectTimeout));
  }
  resource::SetRef(r, kSpriteRef, done ? 1 : 0);
}

void F_CreateFromSurface(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 9);
  resource::SetRef(r, kSpriteRef, -1);
  const int32_t surface = static_cast<int32_t>(ZRGetRefChecked(a.v(), 0, 0x8000004u, nullptr, false, false));
  const int32_t x = a.I(1), y = a.I(2), w = a.I(3), h = a.I(4);
  const bool removeBack = a.I(5) >= 1, smooth = a.I(6) > 0;
  const int32_t xo = a.I(7), yo = a.I(8);
  resource::SetRef(r, kSpriteRef, Sprite_CreateFromSurface(surface, x, y, w, h, removeBack, smooth, xo, yo));
}

void F_AddFromSurface(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 8);
  CSprite* s = SpriteArg(a, 0);
  const int32_t surface = static_cast<int32_t>(ZRGetRefChecked(a.v(), 1, 0x8000004u, nullptr, false, false));
  const int32_t x = a.I(2), y = a.I(3), w = a.I(4), h = a.I(5);
  const bool removeBack = a.I(6) >= 1, smooth = a.I(7) > 0;
  if (s == nullptr) return;
  if (s->kind != kSpriteKindBitmap) return ZRError("sprite_add_from_surface: not supported with vector sprites");
  // A new frame is appended to the sprite's own bitmaps, so a sprite holding none is refused. The
  // message points to duplication as the way to get a sprite that has them.
  if (s->bitmaps.empty())
    return ZRError("sprite_add_from_surface() requires the destination sprite to have been duplicated");
  Sprite_AddFromSurface(s->index, surface, x, y, w, h, removeBack, smooth);
}

void F_Duplicate(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  resource::SetRef(r, kSpriteRef, -1);
  const CSprite* s = SpriteArg(a, 0);
  if (s == nullptr) return;
  // Both refusals come before the copy and leave the result at -1.
  if (IsVector(s)) return ZRError("sprite_duplicate: not supported for vector sprites");
  if (s->kind == kSpriteKindSkeleton) return ZRError("sprite_duplicate: not supported for skeleton based sprites");
  resource::SetRef(r, kSpriteRef, Sprite_Duplicate(s->index));
}

// The checks sprite_assign and sprite_merge share; true when the call goes on.
bool PairAllowed(const CSprite* to, const CSprite* from, const char* fn, const char* verb) {
  // Null is tested first because the tests that follow read the kind. The destination is tested
  // before the source within each pair of checks, so when both are vector sprites the message
  // names the destination.
  if (to == nullptr || from == nullptr) {
    ZRError("Cannot %s to or from non-existing sprite", verb);
    return false;
  }
  if (IsVector(to)) {
    ZRError("%s: not supported for vector sprites - destination sprite is a vector sprite", fn);
    return false;
  }
  if (IsVector(from)) {
    ZRError("%s: not supported for vector sprites - source sprite is a vector sprite", fn);
    return false;
  }
  if (to->kind == kSpriteKindSkeleton) {
    ZRError("%s: not supported for skeleton based sprites - destination sprite is a skeleton sprite", fn);
    return false;
  }
  if (from->kind == kSpriteKindSkeleton) {
    ZRError("%s: not supported for skeleton based sprites - source sprite is a skeleton sprite", fn);
    return false;
  }
  return true;
}

void F_Assign(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  const CSprite* to = SpriteArg(a, 0);
  const CSprite* from = SpriteArg(a, 1);
  if (!PairAllowed(to, from, "sprite_assign", "assign")) return;
  // PairAllowed does not compare the two, so a sprite paired with itself also gets this far, here
  // and in F_Merge.
  if (!Sprite_Assign(to->index, from->index)) ZRError("Error assigning a sprite.");
}
void F_Merge(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  const CSprite* to = SpriteArg(a, 0);
  const CSprite* from = SpriteArg(a, 1);
  if (!PairAllowed(to, from, "sprite_merge", "merge")) return;
  Sprite_Merge(to->index, from->index);
}
void F_Delete(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, -1);
  const CSprite* s = SpriteArg(a, 0);
  // Three answers are possible: -1 when there is no such sprite, 0 when the table did not delete
  // it, and 1 when it did.
  if (s != nullptr) SetReal(r, Sprite_Delete(s->index) ? 1 : 0);
}
void F_Save(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 3);
  const CSprite* s = SpriteArg(a, 0);
  const int32_t frame = a.I(1);
  const char* file = a.S(2);
  if (s == nullptr) return;
  // Saving needs pixels, so everything but a bitmap is refused, skeletons included.
  if (s->kind != kSpriteKindBitmap) return ZRError("sprite_save: not supported for vector sprites");
  Sprite_SaveFrame(s->index, frame, file);
}
void F_SaveStrip(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  const CSprite* s = SpriteArg(a, 0);
  const char* file = a.S(1);
  if (s == nullptr || file == nullptr || file[0] == '\0') return;
  if (s->kind != kSpriteKindBitmap) return ZRError("sprite_save_strip: not supported for vector sprites");
  // Tested after the kind, so a sprite of an unsupported kind gets its message even if it has no
  // frames. With no frames no strip is saved.
  if (s->frameCount < 1) return;
  Sprite_SaveStrip(s->index, file);
}
void F_SetAlphaFromSprite(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  const CSprite* to = SpriteArg(a, 0);
  const CSprite* from = SpriteArg(a, 1);
  // A missing sprite ends the call quietly here, unlike in sprite_assign and sprite_merge, where
  // PairAllowed raises an error.
  if (to == nullptr || from == nullptr) return;
  if (to->kind != kSpriteKindBitmap)
    return ZRError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
  if (from->kind != kSpriteKindBitmap)
    return ZRError(
        "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a "
        "vector sprite");
  Sprite_SetAlphaFromSprite(to->index, from->index);
}

// ---------------------------------------------------------------- nine-slice settings

void SetStruct(RValue& r, CNineSliceData* n) {
  // The result may already hold a value, so that is released before the object takes its place.
  RValue_Free(&r);
  RValue_FromObject(&r, n);
}

void F_GetNineSlice(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  SetReal(r, -1);
  // The count is tested before the arguments are wrapped, so this function's own message is the
  // one given.
  if (argc != 1) return ZRError("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
  Args a(argv, argc, 1);
  const int32_t index = resource::CheckedIndex(a.v(), 0, kSpriteRef, Sprite_Count(), Sprite_Exists);
  CSprite* s = Sprite_Get(index);
  if (s == nullptr) return g_MainConsole->Output("Sprite id %d not found\n", index);
  // Settings are made on first request and attached to the sprite. What the script receives is the
  // object the sprite itself holds, not a copy made here.
  if (s->nineSlice == nullptr) {
    s->SetNineSlice(NineSlice_Create());
  } else {
    NineSlice_Publish(s->nineSlice);
  }
  SetStruct(r, s->nineSlice);
}
void F_SetNineSlice(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  SetReal(r, -1);
  if (argc != 2)
    return ZRError("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
  Args a(argv, argc, 2);
  const int32_t index = resource::CheckedIndex(a.v(), 0, kSpriteRef, Sprite_Count(), Sprite_Exists);
  CSprite* s = Sprite_Get(index);
  if (s == nullptr) return g_MainConsole->Output("Sprite id %d not found\n", index);
  // An object that is a nine-slice is attached straight away. Anything else falls through to the
  // test for -1, and the script's result is -1 on every path.
  if (CNineSliceData* n = NineSlice_Of(&a[1])) return s->SetNineSlice(n);
  const uint32_t kind = RValue_Kind(a[1]);
  // The kind is tested before the conversion, so a string or other value goes to the message below
  // and is never converted. Passing -1 removes the settings, while 5 only gives the message.
  const bool number = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
  if (number && ZRGetInt32(a.v(), 1) == -1) return s->SetNineSlice(nullptr);
  g_MainConsole->Output("Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
}
// The new object belongs to no sprite until it is passed to sprite_set_nineslice.
void F_NineSliceCreate(RValue& r, CInstance*, CInstance*, int, RValue*) { SetStruct(r, NineSlice_Create()); }

}  // namespace

// The number in each row is the argument count for that script name. Where a handler states its
// own count to Args, the two have to be changed together.
void Resource_RegisterSprites() {
  Function_Add("sprite_exists", F_SpriteExists, 1, false);
  Function_Add("sprite_get_name", F_SpriteGetName, 1, false);
  Function_Add("sprite_get_number", F_Query<false, Number>, 1, false);
  Function_Add("sprite_get_width", F_Query<false, Width>, 1, false);
  Function_Add("sprite_get_height", F_Query<true, Height>, 1, false);
  Function_Add("sprite_get_xoffset", F_Query<true, XOffset>, 1, false);
  Function_Add("sprite_get_yoffset", F_Query<true, YOffset>, 1, false);
  Function_Add("sprite_get_bbox_mode", F_Query<true, BboxMode>, 1, false);
  Function_Add("sprite_get_bbox_left", F_Query<true, BboxLeft>, 1, false);
  Function_Add("sprite_get_bbox_right", F_Query<true, BboxRight>, 1, false);
  Function_Add("sprite_get_bbox_top", F_Query<true, BboxTop>, 1, false);
  Function_Add("sprite_get_bbox_bottom", F_Query<true, BboxBottom>, 1, false);
  Function_Add("sprite_collision_mask", F_CollisionMask, 9, false);
  Function_Add("sprite_set_cache_size", F_SetCacheSize, 2, false);
  Function_Add("sprite_set_cache_size_ext", F_SetCacheSize, 3, false);
  Function_Add("sprite_get_tpe", F_GetTpe, 2, false);
  Function_Add("sprite_set_offset", F_SetOffset, 3, false);
  Function_Add("sprite_set_bbox_mode", F_SetBboxMode, 2, false);
  Function_Add("sprite_set_bbox", F_SetBbox, 5, false);
  Function_Add("sprite_set_speed", F_SetSpeed, 3, false);
  Function_Add("sprite_get_speed_type", F_GetSpeed<1>, 1, false);
  Function_Add("sprite_get_speed", F_GetSpeed<0>, 1, false);
  Function_Add("sprite_get_nineslice", F_GetNineSlice, 1, false);
  Function_Add("sprite_set_nineslice", F_SetNineSlice, 2, false);
  Function_Add("sprite_nineslice_create", F_NineSliceCreate, 0, false);
}

// Binds the handlers that make, fill, combine, delete or save sprites. It shares no state with the
// function above, so neither depends on the other having run.
void Resource_RegisterSpriteCreation() {
  Function_Add("sprite_set_alpha_from_sprite", F_SetAlphaFromSprite, 2, false);
  Function_Add("sprite_add", F_SpriteAdd, 6, false);
  Function_Add("sprite_add_ext", F_SpriteAddExt, 5, false);
  Function_Add("sprite_create_from_surface", F_CreateFromSurface, 9, false);
  Function_Add("sprite_add_from_surface", F_AddFromSurface, 8, false);
  Function_Add("sprite_replace", F_SpriteReplace, 7, false);
  Function_Add("sprite_save_strip", F_SaveStrip, 2, false);
  Function_Add("sprite_delete", F_Delete, 1, false);
  Function_Add("sprite_duplicate", F_Duplicate, 1, false);
  Function_Add("sprite_assign", F_Assign, 2, false);
  Function_Add("sprite_merge", F_Merge, 2, false);
  Function_Add("sprite_save", F_Save, 3, false);
}

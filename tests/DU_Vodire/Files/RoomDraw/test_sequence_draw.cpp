// Sequence elements in the room draw: a sequence with a sprite track, a nested
// sequence turned by its track and a text track, placed twice on layers of two
// depths, compared with a golden image; the layer walk draws the elements by
// layer depth; an instance track's instance drawn by the sequence when its
// drawn_by_sequence is set, by its layer otherwise.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "DU_Vodire/Files/Graphics/Graphics_Bitmap32.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Sequence/Playback/SequencePlayback.h"
#include "DU_Vodire/Files/Sequence/Sequence_Load.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "tests/DU_Vodire/Files/RoomDraw/roomdraw_fixture.h"
#include "tools/gamedata/SequenceWriter.h"
#include "tools/gamedata/SkeletonWriter.h"

namespace {

constexpr uint32_t kYellow = 0x00FFFF, kBlue = 0xFF0000, kRed = 0x0000FF, kGreen = 0x00FF00;

class SequenceDraw : public rdtest::RoomDrawTest {
 protected:
  void SetUp() override {
    RoomDrawTest::SetUp();
    Sequence_InstallPlayback();
    g_SequenceFrameRate = [] { return 60.0; };
  }
  void TearDown() override {
    g_RunState.hasCurrentRoom = false;
    if (g_RunRoom != nullptr) Layer_ClearRoom(g_RunRoom);
    Sequence_ReleaseAll();
    g_LayerSequenceHooks = LayerSequenceHooks();
    g_RunServices.sequenceRoomEvent = nullptr;
    g_RunServices.sequenceUpdate = nullptr;
    g_RunServices.sequenceSpriteMessages = nullptr;
    Sprite_FreeAll();
    RoomDrawTest::TearDown();
  }
  // An 8x8 sprite, left half one colour, right half another, origin at its centre
  // (`clearRight`: the right half transparent).
  int32_t Sprite(uint32_t left, uint32_t right, bool clearRight = false) {
    CBitmap32 bmp(8, 8, 0);
    int32_t bytes = 0;
    uint32_t* px = bmp.GetData(&bytes);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) px[y * 8 + x] = x < 4 ? left | 0xFF000000u : (clearRight ? 0u : right | 0xFF000000u);
    auto* sprite = new CSprite();
    sprite->pages = {GR_Texture_CreateFromBitmap32(&bmp)};
    sprite->frameCount = 1;
    sprite->width = sprite->height = 8;
    sprite->xorigin = sprite->yorigin = 4;
    sprite->ComputeCullRadius();
    return Sprite_Add(sprite, "spr");
  }
  static zrpack::SeqTrackDesc Track(const char* type, const char* name) {
    zrpack::SeqTrackDesc t;
    t.type = type;
    t.name = name;
    t.subType = Sequence_SubTypeOfName(name);
    return t;
  }
  static zrpack::SeqKeyframeDesc Frame(float length, zrpack::SeqKeyDesc key) {
    zrpack::SeqKeyframeDesc f;
    f.length = length;
    f.keys = {key};
    return f;
  }
  static zrpack::SeqTrackDesc Param(const char* name, std::vector<float> values) {
    zrpack::SeqTrackDesc t = Track("RealTrack", name);
    zrpack::SeqKeyframeDesc f;
    f.length = 100;
    for (size_t c = 0; c < values.size(); ++c) {
      zrpack::SeqKeyDesc k;
      k.channel = static_cast<int32_t>(c);
      k.value = values[c];
      f.keys.push_back(k);
    }
    t.keyframes = {f};
    return t;
  }
  void Load(const std::vector<zrpack::SequenceDesc>& sequences) {
    zrpack::GameDataWriter w;
    zrpack::AddAnimCurves(w, {});
    zrpack::AddSequences(w, sequences);
    m_seqData.SetImage(w.Build());
    ASSERT_TRUE(m_seqData.PrePass());
    Sequence_InstallReaders(m_seqData);
    ASSERT_TRUE(m_seqData.LoadGameData()) << m_seqData.LastError();
  }
  CLayerSequenceElement* Place(CLayer* layer, int32_t sequence, float x, float y) {
    CLayerSequenceElement* e = Layer_NewSequenceElement();
    e->m_sequenceIndex = sequence;
    e->m_x = x;
    e->m_y = y;
    Layer_AddElement(g_RunRoom, layer, e, true);
    return e;
  }
  // An 8x8 sprite of two frames, yellow then blue, origin at its centre, played
  // one frame a step.
  int32_t TwoFrames() {
    auto* two = new CSprite();
    for (uint32_t colour : {kYellow, kBlue}) {
      CBitmap32 bmp(8, 8, 0);
      int32_t bytes = 0;
      uint32_t* px = bmp.GetData(&bytes);
      for (int i = 0; i < 64; ++i) px[i] = colour | 0xFF000000u;
      two->pages.push_back(GR_Texture_CreateFromBitmap32(&bmp));
    }
    two->frameCount = 2;
    two->width = two->height = 8;
    two->xorigin = two->yorigin = 4;
    two->playbackSpeedType = 1;
    two->playbackSpeed = 1;
    two->ComputeCullRadius();
    return Sprite_Add(two, "spr_two");
  }
  GameData m_seqData;
};

TEST_F(SequenceDraw, SpriteTextAndNestedTracksMatchTheGoldenImage) {
  Prepare();
  SetRooms({{"room", 64, 48, false, -1, {}}});
  StartGame();
  g_RunRoom->m_showColour = true;
  g_RunRoom->m_colour = 0x202020;
  const int32_t a = Sprite(kYellow, kBlue);
  const int32_t b = Sprite(kRed, kGreen);
  // Sequence 0 (nested): sprite b turned a quarter.
  zrpack::SequenceDesc inner;
  inner.name = std::string("inner");
  inner.loopmode = 1;
  inner.length = 100;
  inner.playbackSpeedType = 1;
  inner.playbackSpeed = 1;
  zrpack::SeqKeyDesc keyB;
  keyB.index = b;
  zrpack::SeqTrackDesc spriteB = Track("GraphicTrack", "b");
  spriteB.keyframes = {Frame(100, keyB)};
  spriteB.tracks = {Param("rotation", {90})};
  inner.tracks = {spriteB};
  // Sequence 1: sprite a doubled at (12, 12), the nested sequence at (40, 12),
  // and a text at (4, 8) (its first line dropped to the baseline).
  zrpack::SequenceDesc outer = inner;
  outer.name = std::string("outer");
  zrpack::SeqKeyDesc keyA;
  keyA.index = a;
  zrpack::SeqTrackDesc spriteA = Track("GraphicTrack", "a");
  spriteA.keyframes = {Frame(100, keyA)};
  spriteA.tracks = {Param("position", {12, 12}), Param("scale", {2, 2})};
  zrpack::SeqKeyDesc keyInner;
  keyInner.index = 0;
  zrpack::SeqTrackDesc nested = Track("SequenceTrack", "nested");
  nested.keyframes = {Frame(100, keyInner)};
  nested.tracks = {Param("position", {40, 12})};
  zrpack::SeqKeyDesc keyText;
  keyText.text = std::string("Seq");
  keyText.fontIndex = -1;
  zrpack::SeqTrackDesc text = Track("TextTrack", "label");
  text.keyframes = {Frame(100, keyText)};
  text.tracks = {Param("position", {4, 8})};
  outer.tracks = {text, nested, spriteA};
  Load({inner, outer});
  CLayer* front = Layer_Create(g_RunRoom, 100, "front");
  CLayer* back = Layer_Create(g_RunRoom, 200, "back");
  Place(front, 1, 0, 0);
  // A second placement behind the first, moved: the front one covers it where they meet.
  CLayerSequenceElement* behind = Place(back, 0, 0, 0);
  behind->m_x = 44;
  behind->m_y = 16;
  Frames(1);
  DrawRoom();
  const auto px = Pixels();
  // The doubled sprite a: yellow left of x 12, blue right of it, rows 4 to 19.
  EXPECT_EQ(At(px, 8, 12) & 0xFFFFFF, kYellow);
  EXPECT_EQ(At(px, 16, 12) & 0xFFFFFF, kBlue);
  EXPECT_EQ(At(px, 12, 2) & 0xFFFFFF, 0x202020u);
  // The nested sprite b turned a quarter about (40, 12): its halves lie above and below.
  const uint32_t up = At(px, 40, 9) & 0xFFFFFF, down = At(px, 40, 15) & 0xFFFFFF;
  EXPECT_TRUE((up == kRed && down == kGreen) || (up == kGreen && down == kRed)) << std::hex << up << " " << down;

  if (const char* dir = std::getenv("SPD_SCREENSHOT_DIR")) {
    std::string png;
    PNG_Encode(reinterpret_cast<const uint8_t*>(px.data()), kWidth, kHeight,
               [](void* user, const void* data, size_t size) {
                 static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
               },
               &png);
    std::ofstream(std::string(dir) + "/sequence_draw.png", std::ios::binary) << png;
  }
  const char* root = std::getenv("SPD_SOURCE_DIR");
  const std::string golden =
      std::string(root != nullptr ? root : ".") + "/tests/DU_Vodire/Files/RoomDraw/golden_sequence.png";
  if (std::getenv("SPD_UPDATE_GOLDEN") != nullptr) {
    std::string png;
    ASSERT_TRUE(PNG_Encode(reinterpret_cast<const uint8_t*>(px.data()), kWidth, kHeight,
                           [](void* user, const void* data, size_t size) {
                             static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
                           },
                           &png));
    std::ofstream(golden, std::ios::binary) << png;
  }
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << golden;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int32_t w = 0, h = 0;
  uint8_t* want = PNG_Decode(bytes.data(), static_cast<int32_t>(bytes.size()), &w, &h, false);
  ASSERT_NE(want, nullptr);
  ASSERT_EQ(w, static_cast<int32_t>(kWidth));
  ASSERT_EQ(h, static_cast<int32_t>(kHeight));
  int off = 0;
  const uint8_t* got = reinterpret_cast<const uint8_t*>(px.data());
  for (size_t i = 0; i < size_t(w) * h * 4; ++i) off += std::abs(int(got[i]) - int(want[i])) > 1;
  MemoryManager::Free(want);
  EXPECT_EQ(off, 0) << "channels off by more than 1";
}

// A skeleton sprite on a graphic track plays its animation over the head: its
// frame is the head times the sprite's speed, as for any sprite of many frames,
// so the pose drawn half a second on is another one (the rig's left arm is up
// and its head tinted from half a second).
TEST_F(SequenceDraw, ASkeletonOnAGraphicTrackPlaysItsAnimationOverTheHead) {
  Prepare();
  SetRooms({{"room", 64, 48, false, -1, {}}});
  StartGame();
  g_RunRoom->m_showColour = true;
  g_RunRoom->m_colour = 0x202020;
  const zrpack::SkeletonDesc rig = zrpack::SkeletonTestRig();
  const zrpack::RgbaImage page = zrpack::SkeletonPageImage(rig);
  const int32_t texture = GR_Texture_CreateFromMemory(page.width, page.height, page.pixels.data(),
                                                      static_cast<uint32_t>(page.pixels.size() * 4), 6);
  std::string error;
  const int32_t sprite =
      Sprite_AddSkeletonFromTexts(zrpack::SkeletonJson(rig), zrpack::SkeletonAtlas(rig), texture, &error);
  ASSERT_GE(sprite, 0) << error;
  Sprite_Get(sprite)->playbackSpeedType = 1;  // one frame a step of the head
  Sprite_Get(sprite)->playbackSpeed = 1;
  zrpack::SequenceDesc seq;
  seq.name = std::string("rig");
  seq.loopmode = 1;
  seq.length = 100;
  seq.playbackSpeedType = 1;
  seq.playbackSpeed = 1;
  zrpack::SeqKeyDesc key;
  key.index = sprite;
  zrpack::SeqTrackDesc track = Track("GraphicTrack", "rig");
  track.keyframes = {Frame(100, key)};
  track.tracks = {Param("position", {32, 44}), Param("scale", {0.55f, 0.55f})};
  seq.tracks = {track};
  Load({seq});
  Place(Layer_Create(g_RunRoom, 100, "front"), 0, 0, 0);
  Frames(1);
  DrawRoom();
  const auto early = Pixels();
  Frames(30);  // half a second at 60 frames a second
  DrawRoom();
  const auto later = Pixels();
  int changed = 0, drawn = 0;
  for (size_t p = 0; p < early.size(); ++p) {
    changed += early[p] != later[p];
    drawn += (early[p] & 0xFFFFFF) != 0x202020u;
  }
  EXPECT_GT(drawn, 100);   // the rig is there
  EXPECT_GT(changed, 20);  // in another pose
}

// A sprite that plays by its own sequence shows, on a graphic track, the image
// its frames track names at the time (wrapped by that sequence's loop), not the
// time taken as an image index: here the frames track plays the two images in
// reverse.
TEST_F(SequenceDraw, ASpriteWithItsOwnSequenceShowsTheImageItsFramesTrackNames) {
  Prepare();
  SetRooms({{"room", 64, 48, false, -1, {}}});
  StartGame();
  const int32_t sprite = TwoFrames();
  CSprite* two = Sprite_Get(sprite);
  zrpack::SequenceDesc own;
  own.name = std::string("reverse");
  own.loopmode = 1;
  own.length = 2;
  own.playbackSpeedType = 0;
  own.playbackSpeed = 1;
  zrpack::SeqTrackDesc frames = Track("SpriteFramesTrack", "frames");
  for (int32_t k = 0; k < 2; ++k) {
    zrpack::SeqKeyDesc image;
    image.index = 1 - k;
    zrpack::SeqKeyframeDesc f = Frame(1, image);
    f.frame = static_cast<float>(k);
    frames.keyframes.push_back(f);
  }
  own.tracks = {frames};
  zrpack::SequenceDesc outer;
  outer.name = std::string("outer");
  outer.loopmode = 1;
  outer.length = 100;
  outer.playbackSpeedType = 1;
  outer.playbackSpeed = 1;
  zrpack::SeqKeyDesc key;
  key.index = sprite;
  zrpack::SeqTrackDesc graphic = Track("GraphicTrack", "two");
  graphic.keyframes = {Frame(100, key)};
  graphic.tracks = {Param("position", {32, 24})};
  outer.tracks = {graphic};
  Load({own, outer});
  two->sequence = g_SequenceManager.GetSequence(0);
  ASSERT_NE(two->sequence, nullptr);
  two->hasSequence = true;
  CLayerSequenceElement* e = Place(Layer_Create(g_RunRoom, 100, "front"), 1, 0, 0);
  for (int step = 0; step < 3; ++step) {
    Frames(1);
    DrawRoom();
    const CSequenceInstance* instance = g_SequenceManager.GetSequenceInstance(e->m_instanceId);
    ASSERT_NE(instance, nullptr);
    const float head = instance->headPosition;
    // The time in the sprite's sequence wraps at 2; its first second names image 1.
    const uint32_t want = std::fmod(head, 2.0f) < 1.0f ? kBlue : kYellow;
    EXPECT_EQ(At(Pixels(), 32, 24) & 0xFFFFFF, want) << "head " << head;
  }
  two->sequence = nullptr;  // the sequences' table owns it
  two->hasSequence = false;
}

// An image speed set on a graphic track: the frame follows the time the image
// speed integrates to from the keyframe's start (a quarter of the head here),
// not the head itself.
TEST_F(SequenceDraw, AnImageSpeedOnAGraphicTrackGivesTheTimeItIntegratesTo) {
  Prepare();
  SetRooms({{"room", 64, 48, false, -1, {}}});
  StartGame();
  const int32_t sprite = TwoFrames();
  zrpack::SequenceDesc seq;
  seq.name = std::string("slow");
  seq.loopmode = 1;
  seq.length = 100;
  seq.playbackSpeedType = 1;
  seq.playbackSpeed = 1;
  zrpack::SeqKeyDesc key;
  key.index = sprite;
  zrpack::SeqTrackDesc graphic = Track("GraphicTrack", "two");
  graphic.keyframes = {Frame(100, key)};
  graphic.tracks = {Param("position", {32, 24}), Param("image_speed", {0.25f})};
  seq.tracks = {graphic};
  Load({seq});
  CLayerSequenceElement* e = Place(Layer_Create(g_RunRoom, 100, "front"), 0, 0, 0);
  for (int step = 0; step < 5; ++step) {
    Frames(1);
    DrawRoom();
    const CSequenceInstance* instance = g_SequenceManager.GetSequenceInstance(e->m_instanceId);
    ASSERT_NE(instance, nullptr);
    const float head = instance->headPosition;
    const uint32_t want = static_cast<int32_t>(0.25f * head) % 2 == 0 ? kYellow : kBlue;
    EXPECT_EQ(At(Pixels(), 32, 24) & 0xFFFFFF, want) << "head " << head;
  }
}

TEST_F(SequenceDraw, AnInstanceDrawnBySequenceDrawsInItsTrackInsteadOfItsLayer) {
  CObject* o = Obj(0, "actor");
  static int draws = 0;
  static CInstance* drawing = nullptr;
  On(o, 8, 0, Code([](CInstance*, CInstance*) {
       ++draws;
       drawing = g_SkeletonDrawingInstance;
     }));
  Prepare();
  SetRooms({{"room", 64, 48, false, -1, {}}});
  StartGame();
  zrpack::SequenceDesc seq;
  seq.name = std::string("actors");
  seq.loopmode = 1;
  seq.length = 100;
  seq.playbackSpeedType = 1;
  seq.playbackSpeed = 1;
  zrpack::SeqKeyDesc key;
  key.index = 0;  // the object
  zrpack::SeqTrackDesc track = Track("InstanceTrack", "actor");
  track.keyframes = {Frame(100, key)};
  seq.tracks = {track};
  Load({seq});
  Place(Layer_Create(g_RunRoom, 100, "front"), 0, 0, 0);
  Frames(1);
  ASSERT_NE(o->instances.head, nullptr);
  CInstance* actor = o->instances.head->instance;
  struct Case {
    bool bySequence;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    actor->SetFlag(INSTANCE_FLAG_DRAWN_BY_SEQUENCE, c.bySequence);
    draws = 0;
    drawing = nullptr;
    DrawRoom();
    EXPECT_EQ(draws, 1) << c.bySequence;  // once: by its layer, or by the track
    EXPECT_EQ(drawing, actor) << c.bySequence;  // its own skeleton state while it draws
  }
}

// A clip mask: the subject (a large green square) shows only through the
// mask's opaque half; the mask itself is not drawn.
TEST_F(SequenceDraw, AClipMaskCutsItsSubjectToTheMasksOpaquePixels) {
  Prepare();
  SetRooms({{"room", 64, 48, false, -1, {}}});
  StartGame();
  g_RunRoom->m_showColour = true;
  g_RunRoom->m_colour = 0x202020;
  const int32_t maskSprite = Sprite(kRed, kRed, true);
  const int32_t subjectSprite = Sprite(kGreen, kGreen);
  zrpack::SequenceDesc s;
  s.name = std::string("clip");
  s.loopmode = 1;
  s.length = 100;
  s.playbackSpeedType = 1;
  s.playbackSpeed = 1;
  zrpack::SeqKeyDesc maskKey, subjectKey;
  maskKey.index = maskSprite;
  subjectKey.index = subjectSprite;
  zrpack::SeqTrackDesc maskGraphic = Track("GraphicTrack", "shape");
  maskGraphic.keyframes = {Frame(100, maskKey)};
  maskGraphic.tracks = {Param("position", {32, 24}), Param("scale", {2, 2})};
  zrpack::SeqTrackDesc subjectGraphic = Track("GraphicTrack", "square");
  subjectGraphic.keyframes = {Frame(100, subjectKey)};
  subjectGraphic.tracks = {Param("position", {32, 24}), Param("scale", {4, 4})};
  zrpack::SeqTrackDesc mask = Track("ClipMask_Mask", "mask");
  mask.tracks = {maskGraphic};
  zrpack::SeqTrackDesc subject = Track("ClipMask_Subject", "subject");
  subject.tracks = {subjectGraphic};
  zrpack::SeqTrackDesc clip = Track("ClipMaskTrack", "clip");
  clip.tracks = {subject, mask};
  s.tracks = {clip};
  Load({s});
  Place(Layer_Create(g_RunRoom, 100, "front"), 0, 0, 0);
  Frames(1);
  DrawRoom();
  const auto px = Pixels();
  // The mask's opaque half covers x 24 to 32, y 16 to 32; its clear half 32 to 40.
  EXPECT_EQ(At(px, 28, 24) & 0xFFFFFF, kGreen);
  EXPECT_EQ(At(px, 25, 17) & 0xFFFFFF, kGreen);
  EXPECT_EQ(At(px, 36, 24) & 0xFFFFFF, 0x202020u);  // under the clear half
  EXPECT_EQ(At(px, 20, 24) & 0xFFFFFF, 0x202020u);  // outside the mask
  EXPECT_EQ(At(px, 28, 12) & 0xFFFFFF, 0x202020u);
  int green = 0;
  for (uint32_t p : px) green += (p & 0xFFFFFF) == kGreen;
  EXPECT_EQ(green, 8 * 16);
}

}  // namespace

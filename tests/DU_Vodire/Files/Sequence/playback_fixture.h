// A running room for the playback tests: objects and rooms of the world
// fixture, sequences and curves written with the writer library and read back
// through the SEQN and ACRV readers, sequence elements placed on layers (started
// with the room's elements), and steps of the game loop with its sequence
// phases. Sequence event methods run test lambdas.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Function/Function_Sequence.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Sequence/Playback/SequencePlayback.h"
#include "DU_Vodire/Files/Sequence/Sequence_Load.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "tests/DU_Vodire/Files/Function/test_corelib_util.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"
#include "tools/gamedata/SequenceWriter.h"

namespace playtest {

using Call = std::function<void(CInstance* self)>;
inline Call g_Calls[16];
template <int N>
RValue& CallSlot(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  if (g_Calls[N]) g_Calls[N](self);
  return result;
}
inline const ScriptCompiledFn g_CallTable[16] = {CallSlot<0>,  CallSlot<1>,  CallSlot<2>,  CallSlot<3>,
                                                 CallSlot<4>,  CallSlot<5>,  CallSlot<6>,  CallSlot<7>,
                                                 CallSlot<8>,  CallSlot<9>,  CallSlot<10>, CallSlot<11>,
                                                 CallSlot<12>, CallSlot<13>, CallSlot<14>, CallSlot<15>};

class Playback : public worldtest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    Sequence_InstallPlayback();
    g_SequenceFrameRate = [] { return 60.0; };
    m_savedConsole = g_MainConsole;
    g_MainConsole = &m_console;
    for (Call& c : g_Calls) c = nullptr;
    m_nextCall = 0;
    Function_Clear();
    Sequence_RegisterFunctions();
    SequenceLayer_RegisterFunctions();
  }
  void TearDown() override {
    g_RunState.hasCurrentRoom = false;
    // The room's elements stop (their instances go) while the sequences exist.
    if (g_RunRoom != nullptr) Layer_ClearRoom(g_RunRoom);
    Sequence_ReleaseAll();
    g_SequenceQueues = SequenceEventQueues();
    g_LayerSequenceHooks = LayerSequenceHooks();
    g_RunServices.sequenceRoomEvent = nullptr;
    g_RunServices.sequenceUpdate = nullptr;
    g_RunServices.sequenceSpriteMessages = nullptr;
    g_MainConsole = m_savedConsole;
    Function_Clear();
    World::TearDown();
  }

  // The sequences (and curves) of the game data, in the tables.
  void Load(const std::vector<zrpack::SequenceDesc>& sequences, const std::vector<zrpack::CurveDesc>& curves = {}) {
    zrpack::GameDataWriter w;
    zrpack::AddAnimCurves(w, curves);
    zrpack::AddSequences(w, sequences);
    m_seqData = std::make_unique<GameData>();
    m_seqData->SetImage(w.Build());
    ASSERT_TRUE(m_seqData->PrePass());
    Sequence_InstallReaders(*m_seqData);
    ASSERT_TRUE(m_seqData->LoadGameData()) << m_seqData->LastError();
  }
  // An empty running room of 400 x 400.
  void EmptyRoom() {
    Prepare();
    SetRooms({worldtest::RoomTemplate{"r0", 400, 400, false, -1, {}}});
    StartGame();
  }
  // The room table from full room records (layers, sequence lists), read back.
  void SetRoomDescs(const std::vector<zrpack::RoomDesc>& rooms) {
    zrpack::GameDataWriter w;
    w.SetVersion(15);
    zrpack::AddRooms(w, rooms);
    m_data = std::make_unique<GameData>();
    m_data->SetImage(w.Build());
    ASSERT_TRUE(m_data->PrePass() && m_data->LoadGameData()) << m_data->LastError();
    std::string error;
    ASSERT_TRUE(Room_ReadChunk(*m_data->KeptChunk(GameData_Tag("ROOM")), 15, &error)) << error;
    std::vector<uint32_t> order;
    for (uint32_t r = 0; r < rooms.size(); ++r) order.push_back(r);
    Room_ReadOrder(order);
  }
  // A sequence element on a new layer of the running room, started.
  CLayerSequenceElement* Place(int32_t sequence, float x = 0, float y = 0, int32_t depth = 0,
                               CLayer** layerOut = nullptr) {
    CLayer* layer = Layer_Create(g_RunRoom, depth, nullptr);
    CLayerSequenceElement* e = Layer_NewSequenceElement();
    e->m_sequenceIndex = sequence;
    e->m_x = x;
    e->m_y = y;
    Layer_AddElement(g_RunRoom, layer, e, true);
    if (layerOut != nullptr) *layerOut = layer;
    return e;
  }
  static CSequenceInstance* Inst(const CLayerSequenceElement* e) {
    return g_SequenceManager.GetSequenceInstance(e->m_instanceId);
  }
  // A method value that runs `c` with the callee's self; stored as a member.
  void Bind(ZRObjectBase* holder, const char* member, Call c) {
    const int slot = m_nextCall++;
    g_Calls[slot] = std::move(c);
    RValue m;
    ZRKVL_MakeMethod(&m, g_CallTable[slot], nullptr);
    ZRObjectBase::AddValue(holder, member, &m, MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
    RValue_Free(&m);
  }
  // A built-in called as scripts call it (its error texts name it).
  corelibtest::Val Run(const char* name, std::vector<corelibtest::Val> args) {
    return corelibtest::CallNamed(name, std::move(args));
  }
  double Num(const char* name, std::vector<corelibtest::Val> args) { return Run(name, std::move(args)).Real(); }
  std::string Console() const { return m_console.Text() != nullptr ? std::string(m_console.Text()) : std::string(); }

  // Writer shorthands.
  static zrpack::SeqKeyDesc Key(int32_t index, int32_t channel = 0) {
    zrpack::SeqKeyDesc k;
    k.channel = channel;
    k.index = index;
    return k;
  }
  static zrpack::SeqKeyDesc Value(float v, int32_t channel) {
    zrpack::SeqKeyDesc k;
    k.channel = channel;
    k.value = v;
    return k;
  }
  static zrpack::SeqKeyframeDesc Frame(float frame, float length, std::vector<zrpack::SeqKeyDesc> keys,
                                       bool stretch = false) {
    zrpack::SeqKeyframeDesc f;
    f.frame = frame;
    f.length = length;
    f.stretch = stretch ? 1 : 0;
    f.keys = std::move(keys);
    return f;
  }
  static zrpack::SeqTrackDesc Track(const char* type, const char* name, std::vector<zrpack::SeqKeyframeDesc> kfs = {},
                                    std::vector<zrpack::SeqTrackDesc> subs = {}) {
    zrpack::SeqTrackDesc t;
    t.type = type;
    t.name = name;
    t.subType = Sequence_SubTypeOfName(name);
    t.keyframes = std::move(kfs);
    t.tracks = std::move(subs);
    return t;
  }
  // A real parameter track of a name with keyframes of (frame, values per channel).
  static zrpack::SeqTrackDesc Param(const char* name, std::vector<std::pair<float, std::vector<float>>> kfs,
                                    int32_t interpolation = 1) {
    zrpack::SeqTrackDesc t = Track("RealTrack", name);
    t.interpolation = interpolation;
    for (auto& [frame, values] : kfs) {
      std::vector<zrpack::SeqKeyDesc> keys;
      for (size_t c = 0; c < values.size(); ++c) keys.push_back(Value(values[c], static_cast<int32_t>(c)));
      t.keyframes.push_back(Frame(frame, 1, keys));
    }
    return t;
  }
  static zrpack::SequenceDesc Seq(const char* name, int32_t loopmode, float length, float speed = 1,
                                  int32_t speedType = 1) {
    zrpack::SequenceDesc s;
    s.name = name;
    s.loopmode = loopmode;
    s.length = length;
    s.playbackSpeed = speed;
    s.playbackSpeedType = speedType;
    return s;
  }

  TErrStreamConsole m_console;
  tagIConsole* m_savedConsole = nullptr;
  std::unique_ptr<GameData> m_seqData;
  int m_nextCall = 0;
};

}  // namespace playtest

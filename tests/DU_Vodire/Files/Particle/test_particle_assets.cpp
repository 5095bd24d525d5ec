// Particle-system assets from the game data: the PSEM and PSYS readers on a
// loaded file, systems made from assets, bursts of assets and the info struct.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "tests/DU_Vodire/Files/Particle/particle_fixture.h"
#include "tools/gamedata/ParticleWriter.h"

namespace parttest {
namespace {

using zrpack::ParticleEmitterDesc;
using zrpack::ParticleSystemDesc;

class ParticleAssets : public Particles {
 protected:
  bool Load(const std::vector<ParticleEmitterDesc>& emitters, const std::vector<ParticleSystemDesc>& systems) {
    zrpack::GameDataWriter w;
    zrpack::AddParticles(w, emitters, systems);
    m_data = std::make_unique<GameData>();
    Particle_InstallReaders(*m_data);
    m_data->SetImage(w.Build());
    return m_data->PrePass() && m_data->LoadGameData();
  }
  static ParticleEmitterDesc Named(const char* name, int32_t mode, float number) {
    ParticleEmitterDesc e;
    e.name = name;
    e.mode = mode;
    e.number = number;
    e.regionWidth = 10;
    e.regionHeight = 10;
    return e;
  }
  std::unique_ptr<GameData> m_data;
};

TEST_F(ParticleAssets, RecordsBecomeTypesTemplatesAndAssets) {
  ParticleEmitterDesc fade = Named("fade", 0, 1);
  fade.colour[0] = 0xFF0000FFu;
  fade.colour[1] = 0x8000FF00u;
  fade.colour[2] = 0x00FF0000u;
  fade.lifeMin = 12.9f;
  fade.lifeMax = 20;
  fade.regionX = 100;
  fade.regionY = 50;
  fade.regionWidth = 40;
  fade.regionHeight = 20;
  ParticleEmitterDesc gap;
  gap.absent = true;
  ParticleSystemDesc a;
  a.name = "ps_a";
  a.emitters = {0, 1, 2};
  ParticleSystemDesc none;
  none.absent = true;
  ParticleSystemDesc b;
  b.name = "ps_b";
  ASSERT_TRUE(Load({fade, gap, Named("second", 1, 2)}, {a, none, b})) << m_data->LastError();
  EXPECT_EQ(ParticleType_Count(), 2);  // absent records make no type
  const ParticleType* t = ParticleType_Get(0);
  EXPECT_EQ(t->colourMode, 2);
  EXPECT_FLOAT_EQ(t->alpha1, 1.0f);
  EXPECT_NEAR(t->alpha2, 0.5f, 0.01f);
  EXPECT_FLOAT_EQ(t->alpha3, 0.0f);
  EXPECT_EQ(t->colour[0], 0xFF0000FFu);  // the word as stored
  EXPECT_EQ(t->life_min, 12);
  const ParticleEmitter* tpl = ParticleEmitter_Template(0);
  ASSERT_NE(tpl, nullptr);
  EXPECT_FLOAT_EQ(tpl->xmin, 80);
  EXPECT_FLOAT_EQ(tpl->xmax, 120);
  EXPECT_FLOAT_EQ(tpl->ymin, 40);
  EXPECT_EQ(tpl->type, 0);
  EXPECT_EQ(ParticleEmitter_Template(1), nullptr);
  EXPECT_EQ(ParticleEmitter_Template(2)->type, 1);
  EXPECT_EQ(ParticleSystemAsset_Count(), 2);  // the absent record takes no index
  EXPECT_STREQ(ParticleSystemAsset_Get(1)->name, "ps_b");
}

TEST_F(ParticleAssets, SystemsFromAssetsOrderAndBurstTheirEmitters) {
  ParticleEmitterDesc later = Named("C", 1, 4);
  later.delayMin = later.delayMax = 20;
  ParticleSystemDesc sys;
  sys.name = "ps";
  sys.drawOrder = 1;
  sys.emitters = {0, 1, 2, 7};  // 7 names no template: skipped
  ASSERT_TRUE(Load({Named("A", 0, 1), Named("B", 1, 3), later}, {sys})) << m_data->LastError();
  const int32_t s = ParticleSystem_CreateFromAsset(0, -1, true, nullptr);
  ASSERT_GE(s, 0);
  const ParticleSystem* ps = ParticleSystem_Get(s);
  EXPECT_FALSE(ps->oldToNew);
  EXPECT_EQ(ps->assetIndex, 0);
  ASSERT_EQ(ps->emitterCount, 3);
  EXPECT_STREQ(ps->emitters[0]->name, "C");
  EXPECT_STREQ(ps->emitters[1]->name, "B");
  EXPECT_STREQ(ps->emitters[2]->name, "A");
  // The burst emitter without delay burst at creation; the stream waits for an update.
  EXPECT_EQ(ps->emitters[1]->count, 3);
  EXPECT_EQ(ps->emitters[2]->count, 0);
  EXPECT_EQ(ps->emitters[0]->count, 0);
  for (int k = 0; k < 19; ++k) ParticleSystem_Update(s);
  EXPECT_EQ(ParticleEmitter_Get(s, 0)->count, 0);
  EXPECT_EQ(ParticleEmitter_Get(s, 2)->count, 19);  // one a step
  ParticleSystem_Update(s);
  EXPECT_EQ(ParticleEmitter_Get(s, 0)->count, 4);  // 20 updates later, once
  for (int k = 0; k < 30; ++k) ParticleSystem_Update(s);
  EXPECT_EQ(ParticleEmitter_Get(s, 0)->count, 4);
  EXPECT_EQ(ParticleEmitter_Get(s, 1)->count, 3);  // never again

  // Info: the asset lists its emitters in its order; so does the system (last slot first).
  RValue info;
  RValue_SetUndefined(&info);
  Particle_BuildInfo(&info, s, true);
  ASSERT_EQ(RValue_Kind(info), VALUE_OBJECT);
  RValue* emitters = info.pObj->FindMemberByName("emitters");
  ASSERT_NE(emitters, nullptr);
  RefCountedArray* list = RValue_Kind(*emitters) == VALUE_ARRAY ? emitters->pRefArray : nullptr;
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->length, 3);
  const char* names[] = {"A", "B", "C"};
  for (int k = 0; k < 3; ++k) {
    RValue* name = list->items[k].pObj->FindMemberByName("name");
    EXPECT_STREQ(RValue_StringText(name), names[k]);
  }
  RValue_Free(&info);

  // A burst of the asset into a system without emitters makes one emitter per asset emitter.
  const int32_t empty = ParticleSystem_CreateOnLayer(-1, false);
  ParticleSystem_BurstAsset(empty, 500, 500, 0);
  EXPECT_EQ(ParticleSystem_Get(empty)->emitterCount, 4);
  EXPECT_EQ(ParticleSystem_CountParticles(empty), 1 + 3 + 4);
  EXPECT_EQ(ParticleSystem_Get(empty)->emitters[0]->mode, -1);  // settings left alone
  EXPECT_EQ(ParticleSystem_Get(empty)->emitters[0]->count, 0);  // the asset's last record has no template
  EXPECT_EQ(ParticleSystem_Get(empty)->emitters[3]->count, 1);  // the asset's first emitter, last
  const Particle& p = ParticleSystem_Get(empty)->emitters[3]->particles[0];
  EXPECT_GE(p.x, 495.0f);
  EXPECT_LE(p.x, 505.0f);
  Console();
  ParticleSystem_BurstAsset(empty, 0, 0, 5);
  EXPECT_NE(Console().find("part_particles_burst :: particle system asset does not exist!"), std::string::npos);
}

// The particle elements of a room's data name an asset: the room's start makes
// each its own system from the asset; an element whose asset is missing starts
// without one. A system drawn by its element stands at its layer's depth.
TEST_F(ParticleAssets, TheRoomStartMakesTheSystemsOfItsParticleElements) {
  ParticleSystemDesc sys;
  sys.name = "ps";
  sys.emitters = {0};
  ASSERT_TRUE(Load({Named("A", 1, 2)}, {sys})) << m_data->LastError();
  CRoom room;
  CLayer* layer = Layer_Create(&room, 10, "Effects");
  ASSERT_NE(layer, nullptr);
  auto element = [&](int32_t asset) {
    auto* e = static_cast<CLayerParticleElement*>(Layer_NewElement(kLayerElementParticle));
    e->m_systemIndex = asset;
    Layer_AddElement(&room, layer, e, false);
    return e;
  };
  CLayerParticleElement* first = element(0);
  CLayerParticleElement* missing = element(9);
  CLayerParticleElement* second = element(0);
  Layer_StartRoom(&room);
  for (CLayerParticleElement* e : {first, missing, second}) EXPECT_TRUE(e->m_started);
  EXPECT_LT(missing->m_systemId, 0);
  ASSERT_GE(first->m_systemId, 0);
  ASSERT_GE(second->m_systemId, 0);
  EXPECT_NE(first->m_systemId, second->m_systemId);
  for (CLayerParticleElement* e : {first, second}) {
    const ParticleSystem* ps = ParticleSystem_Get(e->m_systemId);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->assetIndex, 0);
    EXPECT_EQ(ps->elementId, e->m_id);
    EXPECT_EQ(ps->depth, 10.0f);
    ASSERT_EQ(ps->emitterCount, 1);
    EXPECT_EQ(ps->emitters[0]->count, 2);  // the burst emitter burst at creation
  }
  Layer_EndRoom(&room);
}

TEST_F(ParticleAssets, ACutChunkFailsTheLoad) {
  zrpack::GameDataWriter w;
  zrpack::AddParticles(w, {Named("A", 0, 1)}, {});
  std::vector<uint8_t> bytes = w.Build();
  m_data = std::make_unique<GameData>();
  m_data->SetImage(bytes);
  ASSERT_TRUE(m_data->PrePass() && m_data->LoadGameData());
  const GameDataChunk* c = m_data->KeptChunk(GameData_Tag("PSEM"));
  ASSERT_NE(c, nullptr);
  const uint32_t past = static_cast<uint32_t>(bytes.size()) - 8;
  std::memcpy(bytes.data() + c->offset + 8, &past, 4);
  m_data = std::make_unique<GameData>();
  Particle_InstallReaders(*m_data);
  m_data->SetImage(bytes);
  ASSERT_TRUE(m_data->PrePass());
  Console();
  EXPECT_FALSE(m_data->LoadGameData());
  EXPECT_NE(m_data->LastError().find("Error on load\nChunk PSEM at offset"), std::string::npos) << m_data->LastError();
  EXPECT_NE(Console().find("Error on load\nChunk PSEM: emitter 0 at offset"), std::string::npos);
  EXPECT_EQ(ParticleType_Count(), 0);
}

}  // namespace
}  // namespace parttest

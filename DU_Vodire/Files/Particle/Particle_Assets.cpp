// Particle-system assets of the game data: every PSEM record becomes a particle
// type and an emitter template, every PSYS record an asset; assets become live
// systems (scripts, rooms' particle-system elements) and can be burst into an
// existing system.
#include <cstring>
#include <new>

#include "DU_Vodire/Files/Particle/Particle_Data.h"
#include "DU_Vodire/Files/Particle/Particle_Main.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// Turns particle records into two global tables, emitter templates and system assets, and builds
// live systems from them. An asset lists its emitters by template record number, and each template
// carries the index of the particle type created with it. The links are resolved when an asset is
// used, not when it is loaded, so a number without a template is skipped at that point. Both
// tables own their entries and names until the next successful load of the same kind or
// ParticleSystemAsset_FreeAll.
ParticleEmitter** g_templates = nullptr;
int32_t g_templateCount = 0;
ParticleSystemAsset** g_assets = nullptr;
int32_t g_assetCount = 0;

// Null text gives an owned empty string, so the result can be freed the same way in every case.
char* CopyText(const char* text) {
  const size_t n = text != nullptr ? std::strlen(text) : 0;
  auto* out = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
  if (n > 0) std::memcpy(out, text, n);
  out[n] = '\0';
  return out;
}

// Entries were built with placement new in MemoryManager memory, so each needs an explicit
// destructor call before its block is freed. The name goes first, while the object holding the
// pointer still exists.
void FreeTemplates() {
  for (int32_t k = 0; k < g_templateCount; ++k) {
    ParticleEmitter* t = g_templates[k];
    // Records marked as not present left their slot null.
    if (t == nullptr) continue;
    MemoryManager::Free(const_cast<char*>(t->name));
    t->~ParticleEmitter();
    MemoryManager::Free(t);
  }
  MemoryManager::Free(g_templates);
  g_templates = nullptr;
  g_templateCount = 0;
}

void FreeAssets() {
  for (int32_t k = 0; k < g_assetCount; ++k) {
    ParticleSystemAsset* a = g_assets[k];
    MemoryManager::Free(a->name);
    MemoryManager::Free(a->emitters);
    a->~ParticleSystemAsset();
    MemoryManager::Free(a);
  }
  MemoryManager::Free(g_assets);
  g_assets = nullptr;
  g_assetCount = 0;
}

// Truncates toward zero and clamps, because casting a NaN or an out-of-range float to an integer
// is undefined: 12.9 gives 12, -3.5 gives -3 and a NaN gives 0.
int32_t TruncLife(float v) {
  if (!(v == v)) return 0;
  // The float constant rounds up to 2^31, so the first value that would not fit is caught here.
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

bool Particle_LoadEmitterAssets(const GameDataChunk& chunk, std::string* error) {
  std::vector<ParticleEmitterRecord> records;
  // Reading comes before freeing, so a chunk that cannot be read leaves the previous templates in
  // place.
  if (!ParticleData_ReadEmitters(chunk, &records, error)) return false;
  FreeTemplates();
  g_templateCount = static_cast<int32_t>(records.size());
  // The extra element keeps the size above zero for an empty list. The slots have to start out
  // null, because the loop below leaves those of absent records untouched.
  g_templates = static_cast<ParticleEmitter**>(
      MemoryManager::Alloc(sizeof(ParticleEmitter*) * (records.size() + 1), __FILE__, __LINE__, true));
  for (int32_t k = 0; k < g_templateCount; ++k) {
    const ParticleEmitterRecord& r = records[static_cast<size_t>(k)];
    // The slot stays empty instead of being closed up, so that k remains the record number by
    // which assets refer to a template.
    if (!r.present) continue;
    const int32_t typeIndex = ParticleType_Create();
    ParticleType* t = ParticleType_Get(typeIndex);
    t->sprite = r.sprite;
    t->shape = r.particleShape;
    t->frame = TruncLife(r.frame);
    t->animate = r.animate;
    t->stretch = r.stretch;
    t->random = r.randomFrame;
    t->colourMode = 2;
    for (int c = 0; c < 3; ++c) t->colour[c] = r.colour[c];
    // Each colour's top byte becomes an alpha between 0 and 1: 0x80 gives 128 / 255, about 0.502.
    t->alpha1 = static_cast<float>(r.colour[0] >> 24) / 255.0f;
    t->alpha2 = static_cast<float>(r.colour[1] >> 24) / 255.0f;
    t->alpha3 = static_cast<float>(r.colour[2] >> 24) / 255.0f;
    t->additive = r.additive;
    t->life_min = TruncLife(r.lifeMin);
    t->life_max = TruncLife(r.lifeMax);
    t->xscale = r.xscale;
    t->yscale = r.yscale;
    t->size_xmin = r.sizeXMin;
    t->size_xmax = r.sizeXMax;
    t->size_ymin = r.sizeYMin;
    t->size_ymax = r.sizeYMax;
    t->size_xincr = r.sizeXIncr;
    t->size_yincr = r.sizeYIncr;
    t->size_xwiggle = r.sizeXWiggle;
    t->size_ywiggle = r.sizeYWiggle;
    t->speed_min = r.speedMin;
    t->speed_max = r.speedMax;
    t->speed_incr = r.speedIncr;
    t->speed_wiggle = r.speedWiggle;
    t->grav_amount = r.gravAmount;
    t->grav_dir = r.gravDir;
    t->dir_min = r.dirMin;
    t->dir_max = r.dirMax;
    t->dir_incr = r.dirIncr;
    t->dir_wiggle = r.dirWiggle;
    t->ang_min = r.angMin;
    t->ang_max = r.angMax;
    t->ang_incr = r.angIncr;
    t->ang_wiggle = r.angWiggle;
    t->ang_relative = r.angRelative;
    t->death_type = r.deathType;
    t->death_number = r.deathNumber;
    t->step_type = r.stepType;
    t->step_number = r.stepNumber;

    void* mem = MemoryManager::Alloc(sizeof(ParticleEmitter), __FILE__, __LINE__, true);
    auto* e = new (mem) ParticleEmitter();
    e->name = CopyText(r.name);
    e->enabled = r.enabled;
    e->mode = r.mode;
    e->number = r.number;
    e->relative = r.relative;
    e->delayMin = r.delayMin;
    e->delayMax = r.delayMax;
    e->delayUnit = r.delayUnit;
    e->intervalMin = r.intervalMin;
    e->intervalMax = r.intervalMax;
    e->intervalUnit = r.intervalUnit;
    e->distribution = r.distribution;
    e->shape = r.shape;
    // The record gives the region as centre and size, the template stores its edges: centre 100
    // and width 40 become 80 and 120.
    e->xmin = r.regionX - r.regionWidth * 0.5f;
    e->xmax = r.regionX + r.regionWidth * 0.5f;
    e->ymin = r.regionY - r.regionHeight * 0.5f;
    e->ymax = r.regionY + r.regionHeight * 0.5f;
    // This ties the template to the type made above; live emitters copy the index and so share
    // that type.
    e->type = typeIndex;
    g_templates[k] = e;
  }
  return true;
}

bool Particle_LoadSystemAssets(const GameDataChunk& chunk, std::string* error) {
  std::vector<ParticleSystemRecord> records;
  // As with the emitters, the old assets are dropped only after the new records have been read.
  if (!ParticleData_ReadSystems(chunk, &records, error)) return false;
  FreeAssets();
  for (const ParticleSystemRecord& r : records) {
    // Unlike templates, absent systems get no slot, so the table has no null entries and
    // FreeAssets needs no test for them. With the second of three records absent, the others
    // become assets 0 and 1.
    if (!r.present) continue;
    void* mem = MemoryManager::Alloc(sizeof(ParticleSystemAsset), __FILE__, __LINE__, true);
    auto* a = new (mem) ParticleSystemAsset();
    a->name = CopyText(r.name);
    a->xorigin = r.xorigin;
    a->yorigin = r.yorigin;
    a->drawOrder = r.drawOrder;
    a->globalSpace = r.globalSpace;
    // Taken before the count goes up below, so it equals the asset's position in g_assets.
    a->index = g_assetCount;
    a->emitterCount = static_cast<int32_t>(r.emitters.size());
    a->emitters = static_cast<int32_t*>(
        MemoryManager::Alloc(sizeof(int32_t) * (r.emitters.size() + 1), __FILE__, __LINE__, true));
    for (size_t k = 0; k < r.emitters.size(); ++k) a->emitters[k] = r.emitters[k];
    // Only the array of pointers may move as it grows; the assets stay where they are.
    g_assets = static_cast<ParticleSystemAsset**>(MM_REALLOC(g_assets, sizeof(ParticleSystemAsset*) * (g_assetCount + 1)));
    g_assets[g_assetCount++] = a;
  }
  return true;
}

// The callbacks keep a reference to data, which must outlive them. The two chunks can load in
// either order, because neither loader looks into the other's table.
void Particle_InstallReaders(GameData& data) {
  data.SetChunkReader(GameData_Tag("PSEM"), [&data](const GameDataChunk& chunk) {
    std::string error;
    if (!Particle_LoadEmitterAssets(chunk, &error)) return data.Fail("%s", error.c_str());
    return true;
  });
  data.SetChunkReader(GameData_Tag("PSYS"), [&data](const GameDataChunk& chunk) {
    std::string error;
    if (!Particle_LoadSystemAssets(chunk, &error)) return data.Fail("%s", error.c_str());
    return true;
  });
}

void ParticleSystemAsset_FreeAll() {
  FreeTemplates();
  FreeAssets();
}

bool ParticleSystemAsset_Exists(int32_t index) { return index >= 0 && index < g_assetCount; }
int32_t ParticleSystemAsset_Count() { return g_assetCount; }
ParticleSystemAsset* ParticleSystemAsset_Get(int32_t index) {
  return ParticleSystemAsset_Exists(index) ? g_assets[index] : nullptr;
}
// Gives null both for a number out of range and for an absent record, so callers need a single
// test.
ParticleEmitter* ParticleEmitter_Template(int32_t record) {
  return record >= 0 && record < g_templateCount ? g_templates[record] : nullptr;
}

// Returns the new system's index, or -1 when the asset does not exist or no system could be made.
// With an element the system is created for it, otherwise directly on the layer.
int32_t ParticleSystem_CreateFromAsset(int32_t asset, int32_t layerId, bool persistent,
                                       CLayerParticleElement* element) {
  ParticleSystemAsset* a = ParticleSystemAsset_Get(asset);
  if (a == nullptr) return -1;
  const int32_t i = element != nullptr ? ParticleSystem_Create(layerId, persistent, element)
                                       : ParticleSystem_CreateOnLayer(layerId, persistent);
  ParticleSystem* s = ParticleSystem_Get(i);
  if (s == nullptr) return -1;
  s->assetIndex = a->index;
  s->oldToNew = a->drawOrder == 0;
  s->globalSpace = a->globalSpace;
  // Walks the list backwards, so the last entry is created first: entries 5, 7, 9 give emitters
  // made from 9, 7, 5. ParticleSystem_BurstAsset uses the same reversal, and the two must stay in
  // step.
  for (int32_t k = a->emitterCount - 1; k >= 0; --k) {
    const ParticleEmitter* t = ParticleEmitter_Template(a->emitters[k]);
    if (t == nullptr) continue;
    const int32_t e = ParticleEmitter_Create(i);
    ParticleEmitter* em = ParticleEmitter_Get(i, e);
    // The pointer is shared, not copied: the template still owns the text and must outlive this
    // use of it.
    em->name = t->name;
    em->enabled = t->enabled;
    em->mode = t->mode;
    em->number = t->number;
    em->relative = t->relative;
    em->xmin = t->xmin;
    em->xmax = t->xmax;
    em->ymin = t->ymin;
    em->ymax = t->ymax;
    em->distribution = t->distribution;
    em->shape = t->shape;
    em->type = t->type;
    em->delayMin = static_cast<float>(t->delayMin);
    em->delayMax = static_cast<float>(t->delayMax);
    em->delayUnit = t->delayUnit;
    // Must follow the delay limits and unit set just above, and come before the test of em->delay
    // at the end of the loop.
    ParticleEmitter_RollDelay(em);
    em->intervalMin = static_cast<float>(t->intervalMin);
    em->intervalMax = static_cast<float>(t->intervalMax);
    em->intervalUnit = t->intervalUnit;
    ParticleEmitter_RollInterval(em);
    // An enabled emitter with a nonzero mode and no delay left to wait bursts at once, during
    // creation.
    if (t->enabled && t->mode != 0 && em->delay <= 0.0) ParticleEmitter_Burst(i, e, t->type, t->number);
  }
  return i;
}

void ParticleSystem_BurstAsset(int32_t i, float x, float y, int32_t asset) {
  if (!ParticleSystem_Exists(i)) {
    g_MainConsole->Output("part_particles_burst :: particle system does not exist!\n");
    return;
  }
  ParticleSystemAsset* a = ParticleSystemAsset_Get(asset);
  if (a == nullptr) {
    g_MainConsole->Output("part_particles_burst :: particle system asset does not exist!\n");
    return;
  }
  // The system's enabled emitters in index order, topped up with new ones.
  ParticleSystem* s = ParticleSystem_Get(i);
  const int32_t n = a->emitterCount;
  int32_t small[16];
  // Up to 16 targets fit in the stack array; only a longer list is allocated, and the pointer
  // comparison at the end tells which case it was.
  int32_t* targets = n <= 16 ? small
                             : static_cast<int32_t*>(MemoryManager::Alloc(sizeof(int32_t) * n, __FILE__, __LINE__, false));
  // With three entries and a system whose only enabled emitter is number 2, targets becomes 2
  // followed by two newly created emitters.
  int32_t found = 0;
  for (int32_t k = 0; k < s->emitterCount && found < n; ++k)
    if (s->emitters[k]->enabled) targets[found++] = k;
  while (found < n) targets[found++] = ParticleEmitter_Create(i);
  // Looked up again after the creations, so the loop does not rest on a pointer taken before them.
  s = ParticleSystem_Get(i);
  for (int32_t k = 0; k < n; ++k) {
    // Target 0 takes the asset's last entry, matching the creation order in
    // ParticleSystem_CreateFromAsset.
    const ParticleEmitter* t = ParticleEmitter_Template(a->emitters[n - 1 - k]);
    // A skipped entry still uses up its target, so the later pairs do not shift.
    if (t == nullptr || !t->enabled) continue;
    // The region is passed as corner and size, moved by x and y: edges 80 and 120 with x = 500
    // give a corner at 580 and a width of 40.
    ParticleEmitter_BurstRegion(s, s->emitters[targets[k]], t->xmin + x, t->ymin + y, t->xmax - t->xmin,
                                t->ymax - t->ymin, t->shape, t->distribution, t->type, t->number);
  }
  if (targets != small) MemoryManager::Free(targets);
}

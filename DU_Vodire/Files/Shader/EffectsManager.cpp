/*
 * Lends out temporary draw surfaces from a pool and hooks the effects manager into the runner's
 * callbacks. A lent surface stays in m_pool with inUse set; ReleaseTempSurface stamps it with the
 * current m_frame, and StepPool reads those stamps to choose which idle surfaces to drop before it
 * advances the frame. EffectsManager_InstallReader has to run before the game data is read,
 * because it registers the reader for the definitions.
 */
#include "DU_Vodire/Files/Shader/EffectsManager.h"

#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Runner/GameData.h"

// ------------------------------------------------------------------ temporary surfaces

int32_t EffectsManager::AcquireTempSurface(int32_t width, int32_t height) {
  for (FXTempSurface& t : m_pool) {
    // The existence test matters because a surface can be freed elsewhere while its entry is still
    // pooled until the next StepPool.
    if (!t.inUse && t.width == width && t.height == height && GR_Surface_Exists(t.surface)) {
      t.inUse = true;
      return t.surface;
    }
  }
  const int32_t id = GR_Surface_Create(width, height, -1, 6);
  if (id < 0) return -1;
  m_pool.push_back(FXTempSurface{width, height, id, -1, true});
  return id;
}

void EffectsManager::ReleaseTempSurface(int32_t surface) {
  for (FXTempSurface& t : m_pool) {
    if (t.surface != surface) continue;
    // A second release is only reported; the entry still gets a fresh stamp.
    if (!t.inUse) g_ReleaseConsole->Output("Trying to release temp surface %d which isn't in use\n", surface);
    t.inUse = false;
    t.releaseFrame = m_frame;
  }
}

void EffectsManager::StepPool() {
  // Surfaces freed behind the pool's back (or lost with the device) leave it.
  for (size_t i = 0; i < m_pool.size();) {
    if (!GR_Surface_Exists(m_pool[i].surface)) {
      // The last entry fills the hole, so i stays put and the moved entry is tested next.
      m_pool[i] = m_pool.back();
      m_pool.pop_back();
      continue;
    }
    ++i;
  }
  // Idle surfaces are kept for the next use of their size (making a full-screen
  // surface again costs far more than keeping one); past kMaxIdleTempSurfaces
  // the longest idle go.
  int32_t idle = 0;
  for (const FXTempSurface& t : m_pool) idle += t.inUse ? 0 : 1;
  // With 6 idle surfaces and a limit of 4, the two with the smallest releaseFrame are freed.
  while (idle > kMaxIdleTempSurfaces) {
    // The pool size stands for "none found yet".
    size_t oldest = m_pool.size();
    for (size_t i = 0; i < m_pool.size(); ++i)
      if (!m_pool[i].inUse && (oldest == m_pool.size() || m_pool[i].releaseFrame < m_pool[oldest].releaseFrame))
        oldest = i;
    GR_Surface_Free(m_pool[oldest].surface, false);
    m_pool[oldest] = m_pool.back();
    m_pool.pop_back();
    --idle;
  }
  ++m_frame;
}

void EffectsManager::FreeIdleTempSurfaces() {
  for (size_t i = 0; i < m_pool.size();) {
    FXTempSurface& t = m_pool[i];
    const bool gone = !GR_Surface_Exists(t.surface);
    if (gone || !t.inUse) {
      if (!gone) GR_Surface_Free(t.surface, false);
      t = m_pool.back();
      m_pool.pop_back();
      continue;
    }
    ++i;
  }
}

void EffectsManager::RoomEnd() {
  // The broadcast comes first, so surfaces that effects release in answer to it are idle by the
  // time the pool is emptied.
  BroadcastRoomEvent("room_end", nullptr, false);
  FreeIdleTempSurfaces();
}

void EffectsManager::Shutdown() {
  for (FXTempSurface& t : m_pool)
    if (GR_Surface_Exists(t.surface)) GR_Surface_Free(t.surface, false);
  m_pool.clear();
}

void EffectsManager_InstallReader() {
  g_GameData.SetChunkReader(GameData_Tag("FEDS"), [](const GameDataChunk& chunk) {
    std::string error;
    if (!g_EffectsManager.LoadDefinitions(chunk, &error)) return g_GameData.Fail("%s", error.c_str());
    return true;
  });
  g_RunServices.effectsInit = [] { g_EffectsManager.Init(); };
  g_RunServices.effectsStep = [] { g_EffectsManager.Step(nullptr); };
  g_RunServices.effectsRoomEvent = [](bool start) {
    if (start)
      g_EffectsManager.BroadcastRoomEvent("room_start", nullptr, false);
    else
      g_EffectsManager.RoomEnd();
  };
  g_RunServices.effectsGameEnd = [] { g_EffectsManager.GameEnd(); };
}

// The live room's start on its layers: every element of the room comes alive in
// layer order (a particle-system element of the room's data makes its system from
// its asset then), instances not on a layer join one, instance elements left
// without an instance go, and the elements of deactivated instances move to the
// end of their layer.
#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Particle/Particle_Main.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Platform/Instance.h"

namespace {

// Gives null for a missing element and for an element of another kind, so a caller can test the
// result once before it touches m_instance or m_instanceId.
CLayerInstanceElement* AsInstance(CLayerElement* e) {
  return (e != nullptr && e->m_kind == kLayerElementInstance) ? static_cast<CLayerInstanceElement*>(e) : nullptr;
}

void StartElement(CRoom* room, CLayer* layer, CLayerElement* element) {
  // A particle element that has already started takes the ordinary path too; just its first start
  // is handled below.
  if (element->m_kind != kLayerElementParticle || element->m_started) {
    Layer_StartElement(room, layer, element);
    return;
  }
  auto* e = static_cast<CLayerParticleElement*>(element);
  e->m_started = true;
  // A system is made when the element has none yet (m_systemId below 0) and has an asset index of
  // 0 or more. An element that already holds system 5 is simply marked as started.
  if (e->m_systemId < 0 && e->m_systemIndex >= 0)
    ParticleSystem_CreateFromAsset(e->m_systemIndex, layer->m_id, false, e);
}

}  // namespace

void Layer_StartRoom(CRoom* room) {
  if (room == nullptr) return;
  for (CLayer* l = room->m_layersFirst; l != nullptr; l = l->m_next) {
    for (CLayerElement* e = l->m_elementsFirst; e != nullptr; e = e->m_next) StartElement(room, l, e);
  }
  // Deactivated instances need a layer as well. The flag test keeps an instance that is already on
  // a layer from being added a second time.
  for (RoomInstanceList* list : {&room->m_active, &room->m_deactivated}) {
    for (CInstance* inst = list->m_first; inst != nullptr; inst = inst->m_roomNext) {
      if (!inst->HasFlag(LAYER_INSTANCE_FLAG_ON_LAYER)) Layer_AddInstance(room, inst);
    }
  }
  for (CLayer* l = room->m_layersFirst; l != nullptr;) {
    // Read before any element goes, so that stepping to the next layer does not depend on this one
    // after the deletions.
    CLayer* nextLayer = l->m_next;
    for (CLayerElement* e = l->m_elementsFirst; e != nullptr;) {
      CLayerElement* next = e->m_next;
      CLayerInstanceElement* ie = AsInstance(e);
      const bool last = next == nullptr;
      if (ie != nullptr && ie->m_instance == nullptr) Layer_DeleteElement(room, e->m_id, true);
      if (last) break;
      e = next;
    }
    l = nextLayer;
  }
  // Walks from the tail with prev read ahead, so an element moved to the end lands behind the walk
  // and is not met again. With B and C deactivated, the order B, C, D becomes B, D, C and then D,
  // C, B: the moved elements end up in reverse order.
  for (CLayer* l = room->m_layersFirst; l != nullptr; l = l->m_next) {
    for (CLayerElement* e = l->m_elementsLast; e != nullptr;) {
      CLayerElement* prev = e->m_prev;
      CLayerInstanceElement* ie = AsInstance(e);
      // The last element is already in place. Leaving it out also guarantees that e->m_next is not
      // null in the relinking below.
      if (ie != nullptr && ie->m_instance != nullptr && ie->m_instance->HasFlag(INSTANCE_FLAG_DEACTIVATED) &&
          e != l->m_elementsLast) {
        if (e->m_prev != nullptr) e->m_prev->m_next = e->m_next;
        else l->m_elementsFirst = e->m_next;
        e->m_next->m_prev = e->m_prev;
        e->m_prev = l->m_elementsLast;
        e->m_next = nullptr;
        l->m_elementsLast->m_next = e;
        l->m_elementsLast = e;
      }
      e = prev;
    }
  }
}

// ---------------------------------------------------------------- removals that destroy instances

bool Layer_RemoveElementAndInstance(CRoom* room, CLayer* layer, CLayerElement* element) {
  const CLayerInstanceElement* ie = AsInstance(element);
  // The id is read while the element still exists; after the removal ie is only compared with null
  // and not followed.
  const int32_t id = ie != nullptr ? ie->m_instanceId : -1;
  if (!Layer_RemoveElement(room, layer, element)) return false;
  if (ie != nullptr) {
    // Found again by id, since the removal may have changed the instance's state; one already
    // marked destroyed is not destroyed twice.
    CInstance* inst = Instance_Find(id);
    if (inst != nullptr && !inst->HasFlag(INSTANCE_FLAG_DESTROYED)) Instance_Destroy(inst, true);
  }
  return true;
}

void Layer_DeleteElementAndInstance(CRoom* room, int32_t elementId, bool deleteEmptyAutoLayer) {
  CLayerElement* e = Layer_FindElement(room, elementId, nullptr);
  if (e == nullptr) return;
  // Kept from before the removal, because the layer's count is tested after the element has gone.
  CLayer* layer = e->m_layer;
  Layer_RemoveElementAndInstance(room, layer, e);
  if (deleteEmptyAutoLayer && layer != nullptr && layer->m_autoCreated && layer->m_elementCount == 0)
    Layer_DeleteWithInstances(room, layer->m_id);
}

void Layer_DeleteWithInstances(CRoom* room, int32_t layerId) {
  CLayer* layer = Layer_FindById(room, layerId);
  // The mark makes a nested call for the same layer return at once, for instance when destroying
  // an instance leads back here.
  if (layer == nullptr || layer->m_deleting) return;
  layer->m_deleting = true;
  // The head is read anew each round instead of following m_next, so the loop stays valid if
  // destroying one instance also takes other elements off the layer.
  while (CLayerElement* e = layer->m_elementsFirst) {
    Layer_RemoveElementAndInstance(room, layer, e);
    if (layer->m_elementsFirst == e) break;  // refused (an error that returned)
  }
  Layer_FinishDelete(room, layer);
}

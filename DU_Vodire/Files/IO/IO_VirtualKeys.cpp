/*
 * Keeps a table of rectangular on-screen keys and turns the contacts on them into keyboard and
 * mouse button state. Once the table exists, keys are claimed slot by slot, and a key's handle is
 * its slot number plus one. The hit test reads the frame's copy of the contacts, builds a bit mask
 * of the touched slots and compares it with the mask of the run before to tell a press, a hold and
 * a release apart, writing the result into the shared frame input state. The remaining functions
 * turn shown keys into window rectangles and pass the table through a buffer.
 */
#include "DU_Vodire/Files/IO/IO_VirtualKeys.h"

#include <cmath>
#include <cstring>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Value.h"
#include "DU_Vodire/Files/IO/IO_InputMain.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Platform/MemoryManager.h"

// Bit i is set when slot i was touched in the last hit test.
uint32_t g_VirtualKeyHitMask = 0;

namespace {

void Put(IBuffer* b, int32_t type, double v) {
  RValue r;
  RValue_FromReal(&r, v);
  b->Write(type, &r);
}
// Returns false only when the read itself fails; a value that is read but is not numeric counts as
// read and gives 0.
bool Get(IBuffer* b, int32_t type, int32_t* out) {
  RValue r;
  RValue_FromReal(&r, 0.0);
  const int32_t rc = b->Read(type, &r);
  const bool ok = rc >= 0 && RValue_IsNumericKind(RValue_Kind(r));
  *out = ok ? BufferValue_Int32(&r) : 0;
  RValue_Free(&r);
  return rc >= 0;
}

}  // namespace

// Does nothing when a table exists, so its keys survive a second call. Each id equals the slot
// index, which the handles depend on.
void IO_CreateVirtualKeys() {
  if (g_VirtualKeys != nullptr) return;
  g_VirtualKeys = static_cast<VirtualKey*>(MM_ALLOC_ZERO(sizeof(VirtualKey) * IO_VIRTUAL_KEY_COUNT));
  g_VirtualKeyCount = IO_VIRTUAL_KEY_COUNT;
  for (int32_t i = 0; i < IO_VIRTUAL_KEY_COUNT; ++i) g_VirtualKeys[i].id = static_cast<uint16_t>(i);
  g_VirtualKeyHitMask = 0;
}

void IO_FreeVirtualKeys() {
  if (g_VirtualKeys != nullptr) MM_FREE(g_VirtualKeys);
  g_VirtualKeys = nullptr;
  g_VirtualKeyCount = 0;
  g_VirtualKeyHitMask = 0;
}

int32_t IO_AddVirtualKey(int32_t x, int32_t y, int32_t width, int32_t height, int32_t key) {
  VirtualKey* k = IO_VirtualKey_FindFree();
  if (k == nullptr) return -1;
  k->left = x;
  k->top = y;
  k->width = width;
  k->height = height;
  k->right = x + width;
  k->bottom = y + height;
  k->key = key;
  k->button = 0;
  k->reserved0 = 0;
  // Assigning the whole word also clears the shown bit, so a new key starts hidden even in a slot
  // that was shown before.
  k->flags = IO_VKEY_IN_USE;
  return k->id + 1;
}

void IO_VirtualKeysHitTest() {
  if (g_VirtualKeys == nullptr) return;
  uint32_t mask = 0;
  // The mask has 32 bits and a shift by 32 or more is undefined, so only slots 0 to 31 react to
  // contacts.
  const int32_t tested = g_VirtualKeyCount < 32 ? g_VirtualKeyCount : 32;
  for (TouchSlot& t : IO_TouchPointerFrameCopy) {
    if (t.state >= 0) continue;
    const auto fx = static_cast<float>(t.x), fy = static_cast<float>(t.y);
    const auto gx = static_cast<int32_t>(IO_DeviceToRoomX(fx, fy));
    const auto gy = static_cast<int32_t>(IO_DeviceToRoomY(fx, fy));
    for (int32_t i = 0; i < tested; ++i) {
      const VirtualKey& k = g_VirtualKeys[i];
      // Right and bottom edges are exclusive: x 10 with width 20 covers 10 to 29, so adjoining
      // keys never share a contact.
      if ((k.flags & IO_VKEY_IN_USE) && k.left <= gx && gx < k.right && k.top <= gy && gy < k.bottom) mask |= 1u << i;
    }
    t.state = 0;
  }
  // With 011 before and 110 now, changed is 101: slot 0 was released, slot 2 is newly pressed and
  // slot 1 is still held.
  const uint32_t changed = mask ^ g_VirtualKeyHitMask;
  IOFrameState& f = g_IOState.frame;
  for (int32_t i = 0; i < tested; ++i) {
    const VirtualKey& k = g_VirtualKeys[i];
    if (!(k.flags & IO_VKEY_IN_USE)) continue;
    const bool hit = (mask >> i) & 1u, change = (changed >> i) & 1u;
    if (k.key != 0) {
      if (k.key < 0 || k.key >= IO_KEY_COUNT) continue;
      if (hit) {
        f.keyHeld[k.key] = 1;
        if (change) f.keyPressed[k.key] = 1;
      } else if (change) {
        // Written on the change alone, so an untouched key does not wipe the same key held by
        // other means.
        f.keyHeld[k.key] = 0;
        f.keyReleased[k.key] = 1;
      }
    } else if (k.button >= 1 && k.button <= IO_BUTTON_COUNT) {
      const int32_t b = k.button - 1;
      if (hit && change) f.buttonPressed[b] = 1;
      else if (hit) f.buttonHeld[b] = 1;
      else if (change) f.buttonReleased[b] = 1;
    }
  }
  g_VirtualKeyHitMask = mask;
}

// The offsets are margins on both sides. With a window of 1280, ox 160 and a GUI width of 640 the
// scale is 960 / 640 = 1.5, and a left edge of 100 lands at 310. `out` needs room for four floats
// per key of capacity.
int32_t IO_VirtualKeyQuads(float* out, int32_t capacity, int32_t guiWidth, int32_t guiHeight, int32_t windowWidth,
                           int32_t windowHeight, int32_t ox, int32_t oy) {
  if (g_VirtualKeys == nullptr || guiWidth <= 0 || guiHeight <= 0) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < g_VirtualKeyCount && n < capacity; ++i) {
    const VirtualKey& k = g_VirtualKeys[i];
    if (!(k.flags & IO_VKEY_SHOWN)) continue;
    const float sx = static_cast<float>(windowWidth - 2 * ox) / guiWidth;
    const float sy = static_cast<float>(windowHeight - 2 * oy) / guiHeight;
    out[n * 4 + 0] = k.left * sx + ox;
    out[n * 4 + 1] = k.top * sy + oy;
    out[n * 4 + 2] = k.right * sx + ox;
    out[n * 4 + 3] = k.bottom * sy + oy;
    ++n;
  }
  return n;
}

void IO_SaveVirtualKeys(IBuffer* b) {
  if (b == nullptr) return;
  Put(b, eBuffer_S32, IO_VIRTUAL_KEY_SAVE_MAGIC);
  const int32_t count = g_VirtualKeys != nullptr ? g_VirtualKeyCount : 0;
  Put(b, eBuffer_S32, count);
  for (int32_t i = 0; i < count; ++i) {
    const VirtualKey& k = g_VirtualKeys[i];
    Put(b, eBuffer_U16, k.flags);
    Put(b, eBuffer_U16, k.id);
    // This order is the saved format; the field list in IO_LoadVirtualKeys must match it.
    for (int32_t v : {k.left, k.top, k.right, k.bottom, k.width, k.height, k.reserved0, k.reserved1, k.key, k.button})
      Put(b, eBuffer_S32, v);
  }
}

bool IO_LoadVirtualKeys(IBuffer* b) {
  if (b == nullptr) return false;
  int32_t magic = 0, count = 0;
  if (!Get(b, eBuffer_S32, &magic) || magic != IO_VIRTUAL_KEY_SAVE_MAGIC) return false;
  if (!Get(b, eBuffer_S32, &count) || count < 0) return false;
  IO_CreateVirtualKeys();
  // The table has 128 slots: records past them are read and dropped.
  for (int32_t i = 0; i < count; ++i) {
    VirtualKey k{};
    int32_t flags = 0, id = 0;
    bool ok = Get(b, eBuffer_U16, &flags) && Get(b, eBuffer_U16, &id);
    int32_t* fields[] = {&k.left, &k.top, &k.right, &k.bottom, &k.width, &k.height, &k.reserved0, &k.reserved1, &k.key, &k.button};
    for (int32_t* f : fields) ok = ok && Get(b, eBuffer_S32, f);
    // Records read before a broken one are already in the table and stay there.
    if (!ok) return false;
    if (i >= IO_VIRTUAL_KEY_COUNT) continue;
    k.flags = static_cast<uint16_t>(flags);
    // The slot index replaces the saved id, so that handles keep matching their slots.
    k.id = static_cast<uint16_t>(i);
    g_VirtualKeys[i] = k;
  }
  g_VirtualKeyCount = IO_VIRTUAL_KEY_COUNT;
  return true;
}

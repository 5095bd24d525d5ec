// Copies of room templates at run time (room_duplicate, room_assign): a new
// template filled by the live rooms' CRoom::Assign, so built with them into the
// instances library.
#include <cstdio>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Room/Room_Main.h"

int32_t Room_Duplicate(int32_t source) {
  CRoom* from = Room_Find(source);
  if (from == nullptr) return -1;
  const int32_t index = static_cast<int32_t>(Room_Templates().size());
  char name[32];
  std::snprintf(name, sizeof name, "__newroom%d", index);
  Room_Names().resize(Room_Templates().size(), nullptr);
  Room_Names().push_back(ZRStrDup(name));
  auto* room = new CRoom();
  room->m_runtimeCopy = true;
  room->m_name = ZRStrDup(name);
  Room_Templates().push_back(room);
  CRoom::Assign(room, from, false, false);
  return index;
}

// The destination's earlier template is deleted (nothing refers to a template
// that has been replaced), and the new one holds no live instances: templates
// are never run in, entering the room creates its instances from the records.
bool Room_AssignTemplate(int32_t destination, int32_t source) {
  CRoom* to = Room_Find(destination);
  CRoom* from = Room_Find(source);
  if (to == nullptr || from == nullptr) return false;
  auto* room = new CRoom();
  room->m_name = ZRStrDup(Room_Names()[static_cast<size_t>(destination)]);
  CRoom::Assign(room, from, false, false);
  Room_Templates()[static_cast<size_t>(destination)] = room;
  if (to != from) delete to;
  return true;
}


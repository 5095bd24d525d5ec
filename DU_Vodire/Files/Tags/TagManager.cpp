// The tag store.
#include "DU_Vodire/Files/Tags/TagManager.h"

#include <algorithm>
#include <cstring>

#include "DU_Vodire/Files/Runner/Console.h"

// Interns tag names so that tags can be matched by pointer instead of by text. Load fills m_names
// from the chunk and then passes the asset lists through it; later calls send the caller's names
// through Resolve, which swaps them for the stored pointers before m_assets is searched or
// changed. Only AddTags lets Resolve intern new names, whose copies live in m_owned until Clear.
// Names from the chunk point into the file image, which must therefore outlive the store's
// contents.
TagManager g_TagManager;

// m_names goes before m_owned because its keys are views into the copies that m_owned frees.
void TagManager::Clear() {
  m_names.clear();
  m_owned.clear();
  m_assets.clear();
}

bool TagManager::Load(const GameDataChunk& chunk, std::string* error) {
  Clear();
  TagsRecord r;
  if (!TagsData_ReadChunk(chunk, &r, error)) return false;
  if (r.version != 1) {
    if (g_MainConsole != nullptr) g_MainConsole->Output("unknown TAGS_VERSION:%d expected:%d\n", static_cast<int>(r.version), 1);
    return false;
  }
  for (const char* n : r.names) m_names[std::string_view(n)] = n;
  // The names must be in m_names by now: an asset's tag has its own pointer in the record, and the
  // interned one replaces it so that later pointer searches match.
  for (const AssetTagsRecord& a : r.assets) {
    Entry e;
    for (const char* t : a.tags) {
      auto it = m_names.find(std::string_view(t));
      e.tags.push_back(it != m_names.end() ? it->second : t);
    }
    m_assets[a.key] = std::move(e);
  }
  return true;
}

// Compacts in place: kept never exceeds i, so a write cannot hit a name still to be read. With
// "a", null, "b" and both texts known, slots 0 and 1 are filled and 2 is returned. Duplicates are
// kept.
int32_t TagManager::Resolve(const char** names, int32_t n, bool create) {
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    const char* name = names[i];
    if (name == nullptr) continue;
    auto it = m_names.find(std::string_view(name));
    if (it != m_names.end()) {
      names[kept++] = it->second;
    } else if (create && name[0] != '\0') {
      const size_t len = std::strlen(name);
      auto copy = std::make_unique<char[]>(len + 1);
      std::memcpy(copy.get(), name, len + 1);
      const char* interned = copy.get();
      m_owned.push_back(std::move(copy));
      // The key must view the copy, not the caller's text, which may not last. The copy's address
      // holds when m_owned grows, since only the unique_ptr moves.
      m_names[std::string_view(interned, len)] = interned;
      names[kept++] = interned;
    }
  }
  return kept;
}

// Takes names by value because Resolve overwrites the array. The entry is made before the names
// are looked at, so an asset given no usable name still gets an empty entry and GetTags no longer
// returns null for it. True only when at least one tag was new.
bool TagManager::AddTags(int32_t index, int32_t type, std::vector<const char*> names) {
  if (index < 0) return false;
  Entry& e = m_assets[Key(index, type)];
  const int32_t n = Resolve(names.data(), static_cast<int32_t>(names.size()), true);
  const size_t before = e.tags.size();
  for (int32_t i = 0; i < n; ++i)
    if (std::find(e.tags.begin(), e.tags.end(), names[static_cast<size_t>(i)]) == e.tags.end())
      e.tags.push_back(names[static_cast<size_t>(i)]);
  return e.tags.size() > before;
}

bool TagManager::RemoveTags(int32_t index, int32_t type, std::vector<const char*> names) {
  if (index < 0) return false;
  auto it = m_assets.find(Key(index, type));
  if (it == m_assets.end()) return false;
  // Without create, an unknown name is dropped rather than interned, so removing or searching
  // never grows the store.
  const int32_t n = Resolve(names.data(), static_cast<int32_t>(names.size()), false);
  bool removed = false;
  std::vector<const char*>& tags = it->second.tags;
  for (int32_t i = 0; i < n; ++i) {
    auto t = std::find(tags.begin(), tags.end(), names[static_cast<size_t>(i)]);
    if (t == tags.end()) continue;
    *t = tags.back();  // the last tag takes its place: order is not kept
    tags.pop_back();
    removed = true;
  }
  return removed;
}

bool TagManager::ClearTags(int32_t index, int32_t type) {
  if (index < 0) return false;
  auto it = m_assets.find(Key(index, type));
  if (it == m_assets.end()) return false;
  // The entry itself stays, so clearing an already empty one also gives true.
  it->second.tags.clear();
  return true;
}

const TagManager::Entry* TagManager::GetTags(int32_t index, int32_t type) const {
  if (index < 0) return nullptr;
  auto it = m_assets.find(Key(index, type));
  return it == m_assets.end() ? nullptr : &it->second;
}

bool TagManager::HasTags(int32_t index, int32_t type, std::vector<const char*> names, bool all) {
  const Entry* e = GetTags(index, type);
  if (e == nullptr) return false;
  const int32_t given = static_cast<int32_t>(names.size());
  const int32_t n = Resolve(names.data(), given, false);
  // One dropped name, null or unknown, already decides the "all" case: of two names with one
  // interned, n is 1 and given is 2.
  if (all && n < given) return false;
  // An empty list on an asset with an entry gives true for "all" and false for "any".
  if (n == 0) return all;
  for (int32_t i = 0; i < n; ++i) {
    const bool on = std::find(e->tags.begin(), e->tags.end(), names[static_cast<size_t>(i)]) != e->tags.end();
    if (all && !on) return false;
    if (!all && on) return true;
  }
  return all;
}

std::vector<int32_t> TagManager::GetAssetIds(std::vector<const char*> names, int32_t type) {
  std::vector<int32_t> out;
  const int32_t n = Resolve(names.data(), static_cast<int32_t>(names.size()), false);
  if (n == 0) return out;
  for (const auto& [key, e] : m_assets) {
    if (e.tags.empty()) continue;
    // The type sits in the key's top eight bits: index 5 of type 3 has the key 0x03000005. With -1
    // the types are mixed, and the same index can appear once per type.
    if (type != -1 && (key >> 24) != static_cast<uint32_t>(type & 0xFF)) continue;
    bool any = false;
    for (int32_t i = 0; i < n && !any; ++i)
      any = std::find(e.tags.begin(), e.tags.end(), names[static_cast<size_t>(i)]) != e.tags.end();
    if (any) out.push_back(static_cast<int32_t>(key & 0xFFFFFFu));
  }
  return out;
}

std::vector<uint32_t> TagManager::GetAssetKeys(std::vector<const char*> names) {
  std::vector<uint32_t> out;
  const int32_t n = Resolve(names.data(), static_cast<int32_t>(names.size()), false);
  if (n == 0) return out;
  for (const auto& [key, e] : m_assets) {
    bool any = false;
    for (int32_t i = 0; i < n && !any; ++i)
      any = std::find(e.tags.begin(), e.tags.end(), names[static_cast<size_t>(i)]) != e.tags.end();
    if (any) out.push_back(key);
  }
  return out;
}

// Asset tags: interned tag names and the tags attached to assets (by asset type
// and index). Tags compare by identity: an asset's entry holds the interned text.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "DU_Vodire/Files/Tags/Tags_Data.h"

class TagManager {
 public:
  struct Entry {
    std::vector<const char*> tags;
  };
  static uint32_t Key(int32_t index, int32_t type) {
    return (static_cast<uint32_t>(index) & 0xFFFFFFu) | (static_cast<uint32_t>(type) << 24);
  }

  // Reads the chunk; false for an unsupported version (the console line, *error left
  // empty: the store stays empty and the game goes on) or bad data (*error).
  bool Load(const GameDataChunk& chunk, std::string* error);
  void Clear();
  // Replaces the first entries of names with the interned texts it knows (in order,
  // unknown ones dropped; with create, unknown non-empty ones are interned). The count kept.
  int32_t Resolve(const char** names, int32_t n, bool create);
  bool AddTags(int32_t index, int32_t type, std::vector<const char*> names);
  bool RemoveTags(int32_t index, int32_t type, std::vector<const char*> names);
  bool ClearTags(int32_t index, int32_t type);
  const Entry* GetTags(int32_t index, int32_t type) const;
  bool HasTags(int32_t index, int32_t type, std::vector<const char*> names, bool all);
  // Indices of the assets of a type (-1: any) carrying any of the names, in key order.
  std::vector<int32_t> GetAssetIds(std::vector<const char*> names, int32_t type);
  // The keys of the assets carrying any of the names, in key order (tag_get_assets names them).
  std::vector<uint32_t> GetAssetKeys(std::vector<const char*> names);

 private:
  std::unordered_map<std::string_view, const char*> m_names;
  std::vector<std::unique_ptr<char[]>> m_owned;
  std::map<uint32_t, Entry> m_assets;
};

extern TagManager g_TagManager;

// The game data writer's world chunks: game options "OPTN", paths "PATH", time
// lines "TMLN", languages "LANG" and asset tags "TAGS", and the manifest lines
// that describe them for zrpack:
//
//   options [flags=N] [window-colour=N]       the OPTN chunk (flags a 64-bit word)
//   options-constant NAME VALUE               a named constant ("@@SleepMargin" 5)
//   path NAME [kind=0|1] [closed=0|1] [precision=N] [points=X,Y,S,X,Y,S,...]
//   empty-path                                a path index left empty
//   timeline NAME                             the next time line
//     moment TIME CODE                        a moment of the last time line (CODE: code index)
//   empty-timeline
//   language NAME REGION TEXT...              one text per key, in key order
//   language-key KEY                          the next key of the LANG chunk
//   tag NAME                                  a tag name of the TAGS chunk
//   asset-tags TYPE INDEX TAG...              the tags of an asset (TYPE a number)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/gamedata/GameDataWriter.h"

namespace zrpack {

struct OptionsDesc {
  bool versioned = true;  // false: the older layout (a non-negative first word)
  int32_t version = 2;
  uint64_t flags = 0;     // our own games leave bit 28 (sandbox off) clear
  uint32_t windowColour = 0;
  std::vector<std::pair<std::string, std::string>> constants;
};

struct PathPointDesc {
  float x = 0, y = 0, speed = 100;
};

struct PathDesc {
  std::optional<std::string> name = "path";  // nullopt: an empty slot
  uint32_t kind = 0;
  bool closed = false;
  uint32_t precision = 4;
  std::vector<PathPointDesc> points;
};

struct MomentDesc {
  int32_t time = 0;
  int32_t codeIndex = -1;
};

struct TimeLineDesc {
  std::optional<std::string> name = "timeline";  // nullopt: an empty slot
  std::vector<MomentDesc> moments;
};

struct LanguageDesc {
  std::string name, region;
  std::vector<std::optional<std::string>> texts;  // one per key; nullopt: offset 0
};

struct LanguagesDesc {
  std::vector<std::string> keys;
  std::vector<LanguageDesc> languages;
};

struct AssetTagsDesc {
  uint32_t type = 0;  // asset type (object 0, sprite 1, ... tile set 13)
  uint32_t index = 0;
  std::vector<std::string> tags;
};

struct TagsDesc {
  uint32_t version = 1;
  std::vector<std::string> tags;
  std::vector<AssetTagsDesc> assets;
};

void AddOptions(GameDataWriter& writer, const OptionsDesc& options);
void AddPaths(GameDataWriter& writer, const std::vector<PathDesc>& paths);
void AddTimeLines(GameDataWriter& writer, const std::vector<TimeLineDesc>& timelines);
void AddLanguages(GameDataWriter& writer, const LanguagesDesc& languages);
void AddTags(GameDataWriter& writer, const TagsDesc& tags);

// The manifest lines above: Handles says whether a line kind is one of them,
// AddLine takes one (false with *error), Finish adds the chunks that were described.
class WorldManifest {
 public:
  static bool Handles(const std::string& kind);
  bool AddLine(const std::vector<std::string>& tokens, std::string* error);
  void Finish(GameDataWriter& writer) const;

 private:
  std::optional<OptionsDesc> m_options;
  std::vector<PathDesc> m_paths;
  std::vector<TimeLineDesc> m_timelines;
  std::optional<LanguagesDesc> m_languages;
  std::optional<TagsDesc> m_tags;
};

}  // namespace zrpack

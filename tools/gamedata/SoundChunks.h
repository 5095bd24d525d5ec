// The sound chunks of the game data: SOND (one record per sound), AGRP (one per
// audio group) and AUDO (the data blocks of audio group 0), and the audio-group
// files "audiogroup<N>.dat" that hold the blocks of every other group.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/gamedata/GameDataWriter.h"

namespace zrpack {

struct SoundDesc {
  bool empty = false;  // an empty entry (offset 0)
  std::string name;
  uint32_t kind = 101;  // 100 streamed, 101 WAVE data, 102 compressed kept, 103 compressed decoded
  std::string file;     // streamed sounds: the file name
  float gain = 1.0f;
  uint32_t group = 0;
  uint32_t dataIndex = 0;
  float duration = 0.0f;
};

// SOND and AGRP (each when it has entries) and AUDO with the blocks of group 0
// (when there are any): each block is a u32 byte count and the bytes.
void AddSoundChunks(GameDataWriter& writer, const std::vector<SoundDesc>& sounds,
                    const std::vector<std::optional<std::string>>& groups,
                    const std::vector<std::optional<std::vector<uint8_t>>>& group0Blocks);

// The whole file of an audio group: an 8-byte header, "AUDO", the chunk size,
// the block count, the block offsets (from the start of the file) and the blocks.
std::vector<uint8_t> BuildAudioGroupFile(const std::vector<std::optional<std::vector<uint8_t>>>& blocks);

// A RIFF WAVE image of 16-bit PCM samples (interleaved when stereo).
std::vector<uint8_t> MakeWave(const std::vector<int16_t>& samples, uint32_t rate, uint16_t channels);

// Length in seconds of a WAVE image (its data size over its byte rate) or of an
// Ogg Vorbis stream (the last page's granule position over the rate in its
// identification header); -1 when the image is neither.
float SoundDurationOf(const std::vector<uint8_t>& image);

// The manifest's sound lines (tools/gamedata/Manifest.h):
//   audio-group NAME [out=FOLDER]     the next audio group (0, 1, ...); the blocks of
//                                     groups other than 0 go to FOLDER/audiogroup<N>.dat
//                                     (default: the manifest's folder)
//   sound NAME FILE [group=N] [kind=100|101|102|103] [gain=F] [duration=F]
//                                     FILE is a .wav or .ogg file (relative to the
//                                     manifest); kind 101 for WAVE and 102 for Ogg by
//                                     default; kind 100 streams FILE and packs no data
//   empty-sound                       an empty SOND entry
// Sounds before any audio-group line belong to "audiogroup_default" (group 0).
class SoundManifest {
 public:
  static bool Handles(const std::string& kind);
  bool AddLine(const std::vector<std::string>& tokens, const std::string& folder, std::string* error);
  // Adds the chunks and writes the group files; false (with the reason) when a
  // group file cannot be written.
  bool Finish(GameDataWriter& writer, std::string* error);

 private:
  struct Group {
    std::string name;
    std::string out;
    std::vector<std::optional<std::vector<uint8_t>>> blocks;
  };
  std::vector<SoundDesc> m_sounds;
  std::vector<Group> m_groups;
};

}  // namespace zrpack

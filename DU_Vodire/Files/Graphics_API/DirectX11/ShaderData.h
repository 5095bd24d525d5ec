// The game data's shader records (the "SHDR" chunk), read over the file image
// with every offset checked. The device side (ShaderM.h) turns them into shaders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GameDataChunk;

struct ShaderRecord {
  bool present = false;  // false: offset 0 in the list
  const char* name = nullptr;
  uint32_t kindWord = 0;
  // The eight data blocks (7 and 8: the vertex and pixel stage blobs) with the
  // bytes from each to the end of the file; none and 0 when absent.
  const uint8_t* blocks[8] = {};
  uint32_t blockSizes[8] = {};
  const uint8_t* extraBlocks[4] = {};
  uint32_t extraSizes[4] = {};
  std::vector<const char*> attributes;
};

// False with *error ("Error on load" ...) when a count, offset or text lies outside the file.
bool ShaderData_ReadChunk(const GameDataChunk& chunk, std::vector<ShaderRecord>* records, std::string* error);

// The flex-panel built-ins: layout nodes of libs/flex known to scripts by
// flexpanel references (type 0x8000007, the low 32 bits the node's index in the
// node table), each with a name, a data struct, and a flexbox style that can be
// set from and turned back into a nested struct with CSS-like keys and values.
//
// Main thread only. A deleted node's slot stays empty for the rest of the run.
#pragma once

#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

namespace flex {
class Node;
}

constexpr uint32_t kRefTypeFlexPanel = 0x08000007u;

// A new node at the end of the node table; its index is its handle.
flex::Node* Flex_CreateNode();
// Applies a struct's members to a node; false when a key was unknown (the line was
// written to the console and kept as the last message). A value that is not a
// struct changes nothing.
bool Flex_ApplyStruct(flex::Node* node, const RValue* value);
// The node's non-default style, name, data and children as a new struct.
void Flex_NodeToStruct(flex::Node* node, RValue* result);
// Depth-first, the node itself first: the first node with that name (or, without
// a name, that name hash).
flex::Node* Flex_FindNode(flex::Node* node, const char* name, int32_t hash);
// The node of a table index (null when deleted or never made).
flex::Node* Flex_NodeAt(int32_t index);
int32_t Flex_IndexOf(const flex::Node* node);

// Frees every node with its name and data and empties the table (game end and
// restart; nothing is freed at room change).
void Flex_FreeAll();

// Registers the 66 flexpanel_ built-ins.
void Flex_RegisterFunctions();
int32_t Flex_RegisteredCount();

#include "DU_Vodire/Files/Debug/Profiler.h"
#include "DU_Vodire/Files/Code/Code_CCode.h"

#include <cstring>

#include "DU_Vodire/Files/Code/Code_Bytecode.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_VM.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Win32/CommandLine.h"

const CompiledScriptEntry* g_CompiledScripts = nullptr;
int32_t g_CompiledScriptCount = 0;
int32_t g_GameCodeCount = 0;
CCode* g_CodeListHead = nullptr;
int32_t g_CodeListCount = 0;
uint64_t g_CodeGeneration = 1;
CodeTable g_CodeTable;
CodeGameData g_CodeGameData;

namespace {

// "-oldexec" on the command line switches code execution off.
bool CodeExecutionFromCommandLine() { return g_CommandLine.codeExecution; }

const char kEmptyText[] = "";

bool IsScriptName(const char* name) {
  if (name == nullptr) return false;
  return std::strncmp(name, "kvl_Script", 10) == 0 || std::strncmp(name, "kvl_GlobalScript", 16) == 0;
}

// The array owner token of the running call, restored when the call ends
// (normally or through a script exception).
struct OwnerScope {
  int64_t saved;
  explicit OwnerScope(CInstance* self) : saved(g_CurrentArrayOwner) {
    g_CurrentArrayOwner = static_cast<int64_t>(reinterpret_cast<intptr_t>(self));
  }
  ~OwnerScope() { g_CurrentArrayOwner = saved; }
};

inline bool InImage(size_t offset, size_t length) {
  return g_CodeGameData.image != nullptr && offset <= g_CodeGameData.imageSize &&
         length <= g_CodeGameData.imageSize - offset;
}

inline uint32_t ReadU32(size_t offset) {
  uint32_t v;
  std::memcpy(&v, g_CodeGameData.image + offset, 4);
  return v;
}

inline uint16_t ReadU16(size_t offset) {
  uint16_t v;
  std::memcpy(&v, g_CodeGameData.image + offset, 2);
  return v;
}

// A text inside the image: a zero byte must follow within it.
const char* ImageText(uint32_t offset) {
  if (offset == 0 || !InImage(offset, 1)) return nullptr;
  const void* end = std::memchr(g_CodeGameData.image + offset, 0, g_CodeGameData.imageSize - offset);
  return end != nullptr ? reinterpret_cast<const char*>(g_CodeGameData.image + offset) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- bytecode buffers

VMBuffer::~VMBuffer() {
  if (m_prepared != nullptr) VMBuffer_Uncache(this);
  m_prepared = nullptr;
  // Owned blocks are freed; bytecode inside the loaded image stays.
  if (m_code != nullptr) {
    const bool inImage = g_CodeGameData.image != nullptr && m_code >= g_CodeGameData.image &&
                         m_code < g_CodeGameData.image + g_CodeGameData.imageSize;
    if (!inImage) MM_FREE(const_cast<uint8_t*>(m_code));
  }
  m_code = nullptr;
}

// ---------------------------------------------------------------- code objects

CCode::CCode(uint32_t index, uint8_t kind) {
  m_kind = static_cast<uint32_t>(kind) + 1u;
  m_index = static_cast<int32_t>(index & 0x7FFFFFFFu);
  if ((index & 0x80000000u) != 0) m_flags |= 0x80000000u;
  m_source = kEmptyText;
  if (!Code_BytecodeMode()) {
    // The table has one entry for every code index of the game; an index past it
    // gives a code object without native code, which runs nothing.
    if (g_CompiledScripts != nullptr && m_index < g_CompiledScriptCount) {
      m_compiled = &g_CompiledScripts[m_index];
      m_name = m_compiled->name;
      m_isScript = IsScriptName(m_name) ? 1u : 0u;
    }
  } else {
    Code_LoadBytecode(this, m_index);
  }
  m_next = g_CodeListHead;
  g_CodeListHead = this;
  ++g_CodeListCount;
  ++g_CodeGeneration;
}

CCode::~CCode() {
  ++g_CodeGeneration;
  for (CCode** link = &g_CodeListHead; *link != nullptr; link = &(*link)->m_next) {
    if (*link == this) {
      *link = m_next;
      --g_CodeListCount;
      break;
    }
  }
  m_next = nullptr;
  delete m_bytecode;
  m_bytecode = nullptr;
  delete m_debugInfo;
  m_debugInfo = nullptr;
}

void Code_LoadBytecode(CCode* code, int32_t i) {
  const CodeGameData& gd = g_CodeGameData;
  if (i < 0 || i >= gd.codeCount || gd.codeOffsets == nullptr) return;
  const uint32_t entry = gd.codeOffsets[i];
  const size_t header = gd.newFormat ? 20 : 8;
  if (entry == 0 || !InImage(entry, header)) return;
  code->m_name = ImageText(ReadU32(entry));
  const uint32_t length = ReadU32(entry + 4);
  size_t codeOffset = entry + 8;
  uint16_t locals = 0;
  uint16_t argWord = 0;
  if (gd.newFormat) {
    locals = ReadU16(entry + 8);
    argWord = ReadU16(entry + 10);
    int32_t rel;
    std::memcpy(&rel, gd.image + entry + 12, 4);
    codeOffset = static_cast<size_t>(static_cast<int64_t>(entry) + 12 + rel);
    code->m_isScript = ReadU32(entry + 16);
    code->m_locals = locals;
    code->m_argumentCount = argWord & 0x1FFFu;
    code->m_flags |= static_cast<uint32_t>(argWord >> 13);
  }
  if (InImage(codeOffset, length)) {
    auto* buffer = new VMBuffer;
    buffer->m_size = length;
    buffer->m_locals = locals;
    buffer->m_arguments = argWord;
    buffer->m_code = gd.image + codeOffset;
    code->m_bytecode = buffer;
  }
  if (gd.textOffsets != nullptr) {
    const char* text = ImageText(gd.textOffsets[i]);
    if (text != nullptr) code->m_source = text;
  }
  if (gd.debugOffsets != nullptr) {
    const uint32_t block = gd.debugOffsets[i];
    if (block != 0 && InImage(block, 4)) {
      const uint64_t size = static_cast<uint64_t>(ReadU32(block)) * 4;
      if (InImage(block + 4, static_cast<size_t>(size))) {
        auto* debug = new VMBuffer;
        debug->m_size = static_cast<uint32_t>(size);
        debug->m_code = gd.image + block + 4;
        code->m_debugInfo = debug;
      }
    }
  }
}

// ---------------------------------------------------------------- code table

int32_t Code_Add(uint32_t index, uint8_t kind) {
  CodeTable& t = g_CodeTable;
  if (t.count + 1 > t.capacity) {
    int32_t capacity = static_cast<int32_t>((3LL * t.capacity + 1) / 2);
    if (capacity == 0) capacity = g_GameCodeCount;
    if (capacity < t.count + 1) capacity = t.count + 1;
    auto* items = static_cast<CCode**>(MM_REALLOC(t.items, sizeof(CCode*) * static_cast<size_t>(capacity)));
    if (items == nullptr) return -1;
    t.items = items;
    t.capacity = capacity;
  }
  CCode* code = nullptr;
  const bool noTable = !kCodeCompiledMode && g_CodeGameData.codeOffsets == nullptr;  // bytecode mode without a code table
  if (!noTable && index != 0xFFFFFFFFu) code = new CCode(index, kind);
  t.items[t.count] = code;
  return t.count++;
}

CCode* Code_GetByIndex(int32_t position) {
  if (position < 0 || position >= g_CodeTable.count) return nullptr;
  return g_CodeTable.items[position];
}

void Code_ClearTable(bool deleteCodes) {
  CodeTable& t = g_CodeTable;
  if (deleteCodes)
    for (int32_t i = 0; i < t.count; ++i) delete t.items[i];
  if (t.items != nullptr) MM_FREE(t.items);
  t = CodeTable{};
}

// ---------------------------------------------------------------- execution

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, uint32_t flags) {
  if (!CodeExecutionFromCommandLine()) return true;
  g_ErrorSeen = false;
  if (code == nullptr || code->m_kind != 1) return true;
  if (code->m_compiled != nullptr && code->m_compiled->function != nullptr) {
    OwnerScope owner(self);
    if (code->m_isScript == 1) {
      auto fn = reinterpret_cast<CodeScriptFn>(code->m_compiled->function);
      if (result != nullptr) {
        fn(self, other, *result, 0, nullptr);
      } else {
        RValue scratch;
        RValue_SetUndefined(&scratch);
        struct Release {
          RValue* v;
          ~Release() { RValue_Free(v); }
        } release{&scratch};
        fn(self, other, scratch, 0, nullptr);
      }
    } else {
      reinterpret_cast<CodeEventFn>(code->m_compiled->function)(self, other);
    }
  } else if (code->m_bytecode != nullptr && code->m_bytecode->m_size >= 1) {
    // Runs of bytecode are profiled; compiled code is the game's own and is not.
    ProfileScope profile(kProfileCode, static_cast<uint32_t>(code->m_index));
    VM_ExecBytecode(code, self, other, result, flags);
  }
  return true;
}

bool Code_ExecuteReporting(CInstance* self, CInstance* other, CCode* code, RValue* result, uint32_t flags) {
  return Code_Execute(self, other, code, result, flags);
}

bool Code_ExecuteOrErrorValue(CInstance* self, CInstance* other, CCode* code, RValue* result, uint32_t flags) {
  return Code_Execute(self, other, code, result, flags);
}

// The debugger link's breakpoint table needs no emptying here: it is empty when
// the program starts (a debugger connects only after this step, when the start
// waits for one or a frame serves the link) and is emptied whenever a debugger
// goes; the script runtime does not reach up into the link for it.
void VM_Init() {
  VM_Startup();
}

// The saved instance record written into and read from an engine buffer. The
// adapter lives in this header only, so that the object layer itself does not
// depend on the buffer module: code that has buffers includes it.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/RefCountedString.h"

// The saved-form operations over an engine buffer: every value goes through the
// buffer's own typed write and read (virtual calls only); a text read also checks
// that its terminator was inside the buffer.
class InstanceBufferIO final : public InstanceSaveIO {
 public:
  explicit InstanceBufferIO(IBuffer* buffer) : m_buffer(buffer) {}
  void WriteU32(uint32_t v) override { Number(eBuffer_U32, static_cast<double>(v)); }
  void WriteS32(int32_t v) override { Number(eBuffer_S32, static_cast<double>(v)); }
  void WriteF32(float v) override { Number(eBuffer_F32, static_cast<double>(v)); }
  void WriteF64(double v) override { Number(eBuffer_F64, v); }
  void WriteU64(uint64_t v) override {
    RValue value;
    value.v64 = static_cast<int64_t>(v);
    value.flags = 0;
    value.kind = VALUE_INT64;
    if (m_buffer->Write(eBuffer_U64, &value) != BUFFER_OK) m_ok = false;
  }
  void WriteString(const char* text) override {
    RValue value;
    RValue_SetNewString(&value, text != nullptr ? text : "");
    value.flags = 0;
    if (m_buffer->Write(eBuffer_String, &value) != BUFFER_OK) m_ok = false;
    RValue_Free(&value);
  }
  int32_t ReadS32() override { return static_cast<int32_t>(ReadNumber(eBuffer_S32)); }
  uint32_t ReadU32() override { return static_cast<uint32_t>(static_cast<int64_t>(ReadNumber(eBuffer_U32))); }
  float ReadF32() override { return static_cast<float>(ReadNumber(eBuffer_F32)); }
  double ReadF64() override { return ReadNumber(eBuffer_F64); }
  uint64_t ReadU64() override {
    RValue out;
    RValue_SetUndefined(&out);
    if (m_buffer->Read(eBuffer_U64, &out) != BUFFER_OK) m_ok = false;
    uint64_t v = 0;
    const uint32_t kind = RValue_Kind(out);
    if (kind == VALUE_INT64) v = static_cast<uint64_t>(out.v64);
    else if (kind == VALUE_REAL) v = static_cast<uint64_t>(static_cast<int64_t>(out.val));
    RValue_Free(&out);
    return v;
  }
  const char* ReadString() override {
    RValue out;
    RValue_SetUndefined(&out);
    if (m_buffer->Read(eBuffer_String, &out) != BUFFER_OK) m_ok = false;
    // A text that runs into the end of the buffer without its terminator is cut.
    if (!m_buffer->IsWrap() && m_buffer->m_Position > m_buffer->m_Size) m_ok = false;
    m_text = RValue_Kind(out) == VALUE_STRING ? RValue_StringText(&out) : "";
    RValue_Free(&out);
    return m_text.c_str();
  }
  bool Ok() const override { return m_ok; }

 private:
  void Number(int32_t type, double d) {
    RValue value;
    value.val = d;
    value.flags = 0;
    value.kind = VALUE_REAL;
    if (m_buffer->Write(type, &value) != BUFFER_OK) m_ok = false;
  }
  double ReadNumber(int32_t type) {
    RValue out;
    RValue_SetUndefined(&out);
    if (m_buffer->Read(type, &out) != BUFFER_OK) m_ok = false;
    double d = 0.0;
    switch (RValue_Kind(out)) {
      case VALUE_REAL:
      case VALUE_BOOL: d = out.val; break;
      case VALUE_INT32: d = out.v32; break;
      case VALUE_INT64: d = static_cast<double>(out.v64); break;
      default: m_ok = false; break;
    }
    RValue_Free(&out);
    return d;
  }

  IBuffer* m_buffer;
  std::string m_text;
  bool m_ok = true;
};

// CInstance::Serialise into an engine buffer (the room serialiser's call). False
// when any value did not fit (a fixed buffer too small for the record).
inline bool Instance_SerialiseToBuffer(CInstance* instance, IBuffer* buffer) {
  if (instance == nullptr || buffer == nullptr) return false;
  InstanceBufferIO io(buffer);
  instance->Serialise(&io);
  return io.Ok();
}

// Passes reads through to another reader and keeps every value read; after
// Replay() the same values are read again from the first, without the source.
class InstanceReplayIO final : public InstanceSaveIO {
 public:
  explicit InstanceReplayIO(InstanceSaveIO* source) : m_source(source) {}
  void Replay() {
    m_source = nullptr;
    m_next = 0;
  }
  void WriteU32(uint32_t) override {}
  void WriteS32(int32_t) override {}
  void WriteF32(float) override {}
  void WriteF64(double) override {}
  void WriteU64(uint64_t) override {}
  void WriteString(const char*) override {}
  int32_t ReadS32() override {
    return static_cast<int32_t>(Word(m_source ? static_cast<uint32_t>(m_source->ReadS32()) : 0));
  }
  uint32_t ReadU32() override { return static_cast<uint32_t>(Word(m_source ? m_source->ReadU32() : 0)); }
  float ReadF32() override {
    uint32_t bits = 0;
    if (m_source) {
      const float f = m_source->ReadF32();
      std::memcpy(&bits, &f, sizeof f);
    }
    bits = static_cast<uint32_t>(Word(bits));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  double ReadF64() override {
    uint64_t bits = 0;
    if (m_source) {
      const double d = m_source->ReadF64();
      std::memcpy(&bits, &d, sizeof d);
    }
    bits = Word(bits);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  uint64_t ReadU64() override { return Word(m_source ? m_source->ReadU64() : 0); }
  const char* ReadString() override {
    if (m_source) {
      const char* text = m_source->ReadString();
      m_values.push_back({0, text != nullptr ? text : ""});
      return text;
    }
    if (m_next >= m_values.size()) {
      m_ok = false;
      return "";
    }
    return m_values[m_next++].text.c_str();
  }
  bool Ok() const override { return m_ok && (m_source == nullptr || m_source->Ok()); }

 private:
  struct Value {
    uint64_t bits;
    std::string text;
  };
  // Keeps a value read from the source, or gives back the next one kept.
  uint64_t Word(uint64_t read) {
    if (m_source) {
      m_values.push_back({read, {}});
      return read;
    }
    if (m_next >= m_values.size()) {
      m_ok = false;
      return 0;
    }
    return m_values[m_next++].bits;
  }

  InstanceSaveIO* m_source;
  std::vector<Value> m_values;
  size_t m_next = 0;
  bool m_ok = true;
};

// Reads a record written by Instance_SerialiseToBuffer back into an instance.
// The record is read whole into a scratch instance first, so a cut or malformed
// one is refused with the instance left exactly as it was.
inline bool Instance_DeserialiseFromBuffer(CInstance* instance, IBuffer* buffer) {
  if (instance == nullptr || buffer == nullptr) return false;
  InstanceBufferIO io(buffer);
  InstanceReplayIO replay(&io);
  {
    CInstance scratch(0.0f, 0.0f, 0, -1, false);
    const bool whole = scratch.Deserialise(&replay) && replay.Ok();
    scratch.m_object = nullptr;  // looked up only: it was never on the object's lists
    if (!whole) return false;
  }
  replay.Replay();
  return instance->Deserialise(&replay) && replay.Ok();
}

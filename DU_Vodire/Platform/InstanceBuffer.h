// The saved instance record written into and read from an engine buffer. The
// adapter lives in this header only, so that the object layer itself does not
// depend on the buffer module: code that has buffers includes it.
#pragma once

#include <string>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/RefCountedString.h"

// The saved-form operations over an engine buffer: every value goes through the
// buffer's own typed write and read (virtual calls only).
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
    m_buffer->Write(eBuffer_U64, &value);
  }
  void WriteString(const char* text) override {
    RValue value;
    RValue_SetNewString(&value, text != nullptr ? text : "");
    value.flags = 0;
    m_buffer->Write(eBuffer_String, &value);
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
    m_buffer->Write(type, &value);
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

// CInstance::Serialise into an engine buffer (the room serialiser's call).
inline void Instance_SerialiseToBuffer(CInstance* instance, IBuffer* buffer) {
  if (instance == nullptr || buffer == nullptr) return;
  InstanceBufferIO io(buffer);
  instance->Serialise(&io);
}

// Reads a record written by Instance_SerialiseToBuffer back into an instance.
inline bool Instance_DeserialiseFromBuffer(CInstance* instance, IBuffer* buffer) {
  if (instance == nullptr || buffer == nullptr) return false;
  InstanceBufferIO io(buffer);
  return instance->Deserialise(&io) && io.Ok();
}

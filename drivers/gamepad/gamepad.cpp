#include "drivers/gamepad/gamepad.h"

namespace gpad {
namespace {

class NullBackend final : public Backend {
 public:
  const char* Name() const override { return "null"; }
  bool Init() override { return true; }
  void Shutdown() override {}
  bool Running() const override { return false; }
  bool ControllersSupported() const override { return false; }
  std::string BuiltinMappings() override { return {}; }
  void Devices(std::vector<DeviceInfo>* out) override { out->clear(); }
  bool ReadRaw(int32_t, RawState*) override { return false; }
  bool ReadController(int32_t, float*, float*) override { return false; }
  void Rumble(int32_t, float, float) override {}
};

std::unique_ptr<Backend>& Current() {
  static std::unique_ptr<Backend> backend = MakeSdlBackend();
  return backend;
}

}  // namespace

std::unique_ptr<Backend> MakeNullBackend() { return std::make_unique<NullBackend>(); }

Backend& Get() { return *Current(); }

Backend& Set(std::unique_ptr<Backend> backend) {
  auto& cur = Current();
  if (cur) cur->Shutdown();
  cur = backend ? std::move(backend) : MakeSdlBackend();
  return *cur;
}

}  // namespace gpad

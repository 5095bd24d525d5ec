# Subsystem 6: the Direct3D 11 renderer, on the device layer of drivers/gpu.
# So far: the render-state cache and GPU state stack, the matrix maths, the
# matrix stack and the matrix built-ins, and GR_D3D_CheckResult.
spd_library(du_renderer LABEL renderer
  DIRS DU_Vodire/Files/Graphics_API/DirectX11
  DEPS drivers_gpu du_shell du_script)
spd_tests(renderer LABEL renderer
  DIRS tests/DU_Vodire/Files/Graphics_API tests/DU_Vodire/Files/Graphics_API/DirectX11
  DEPS du_renderer SANITIZE asan)

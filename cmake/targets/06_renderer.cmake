# Subsystem 6: the Direct3D 11 renderer, on the device layer of drivers/gpu:
# device, swap chain and presentation, frame hooks and the 2D view, the
# render-state cache and the device state layer, the vertex batch, device
# textures, matrices. It also carries the draw state and primitive drawing of
# subsystem 7 (DU_Vodire/Files/Graphics/Graphics_Draw*), which everything that
# draws through the batch shares.
spd_library(du_renderer LABEL renderer
  DIRS DU_Vodire/Files/Graphics_API/DirectX11
  GLOBS DU_Vodire/Files/Graphics/Graphics_Draw*.cpp DU_Vodire/Files/Graphics/Graphics_Draw*.h
  DEPS drivers_gpu du_shell du_script)
spd_tests(renderer LABEL renderer
  DIRS tests/DU_Vodire/Files/Graphics_API tests/DU_Vodire/Files/Graphics_API/DirectX11
  DEPS du_renderer SANITIZE asan)

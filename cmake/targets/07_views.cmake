# Cameras and the camera manager, surfaces and the surface target stack: part of
# the drawing library (surfaces are texture pages; surfaces and cameras call each
# other), tested on the offscreen driver.
target_sources(du_drawing PRIVATE
  ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_Support.cpp ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_Support.h
  ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_Surface.cpp ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_Surface.h
  ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_WindowM.cpp ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_WindowM.h
  ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_VertexBuiltins.cpp ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_VertexBuiltins.h
  ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_CameraBuiltins.cpp ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_ShaderBuiltins.cpp
  ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_Window.cpp ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_Window.h
  ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_WindowBuiltins.cpp
  ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_WindowBuiltins.h)
# The mouse mapping switches the input subsystem's mouse lock.
target_link_libraries(du_drawing PUBLIC du_input)
spd_tests(views LABEL renderer
  FILES tests/DU_Vodire/Files/Graphics/test_camera.cpp tests/DU_Vodire/Files/Graphics/test_surface.cpp
        tests/DU_Vodire/Files/Graphics/test_window_mapping.cpp tests/DU_Vodire/Files/Graphics/test_window_changes.cpp
        tests/DU_Vodire/Files/Graphics/test_window_builtins.cpp tests/DU_Vodire/Files/Graphics/test_vertex_builtins.cpp
  DEPS du_drawing tools_packer SANITIZE asan)
# Rooms make the template cameras of their views when they are read, and the live
# rooms copy and drop them at room start and end: the room code calls the camera
# manager directly.
target_link_libraries(du_rooms PUBLIC du_drawing)

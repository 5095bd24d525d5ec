# Subsystem 24: physics. A room's Box2D world with the instances' bodies and
# fixtures, fixture definitions, joints, the world's particles (libs/particles)
# and debug drawing, with the physics built-in family. The rooms, instances,
# memory and script libraries call it directly (a room owns its world, an
# instance its body, the phy_ variables read them), so it sits in their link
# cycle.
find_package(box2d CONFIG QUIET)
if(TARGET box2d::box2d)
  set(SPD_BOX2D box2d::box2d)
else()
  set(SPD_BOX2D box2d)
endif()

# Our particle module beside Box2D's world.
spd_library(libs_particles LABEL libs DIRS libs/particles DEPS ${SPD_BOX2D})
spd_tests(fluid_particles LABEL libs
  DIRS tests/libs/particles
  DEPS libs_particles SANITIZE asan)

spd_library(du_physics LABEL physics
  DIRS DU_Vodire/Files/Physics
  GLOBS DU_Vodire/Files/Function/Function_Physics*
  DEPS libs_particles du_instances du_rooms du_sprites du_buffers du_ds du_drawing du_renderer du_script du_shell
       du_memory ${SPD_BOX2D})
set_property(TARGET du_physics PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
target_link_libraries(du_memory PUBLIC du_physics)
target_link_libraries(du_script PUBLIC du_physics)
target_link_libraries(du_rooms PUBLIC du_physics)
target_link_libraries(du_instances PUBLIC du_physics)

spd_tests(physics LABEL physics
  DIRS tests/DU_Vodire/Files/Physics
  DEPS du_physics du_instances du_sprites tools_packer SANITIZE asan)

# The world update against Box2D alone and against LÖVE's love.physics (installed
# by bench/physics/setup.sh), and the particle step against plain C++.
spd_bench(physics FILES bench/physics/bench_physics.cpp DEPS du_physics du_instances tools_packer)
if(TARGET bench_physics)
  target_compile_definitions(bench_physics PRIVATE SPD_LOVE_PHYSICS_DIR="${SPD_ROOT}/bench/physics/love")
endif()

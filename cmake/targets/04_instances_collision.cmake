# The collision pass against Box2D 2.4's dynamic tree (Debian's libbox2d-dev,
# linked into this benchmark only) and brute force, and 100,000 place_meeting calls.
find_library(SPD_COLLISION_BOX2D box2d)
find_path(SPD_COLLISION_BOX2D_INCLUDE box2d/b2_dynamic_tree.h)
if(SPD_COLLISION_BOX2D AND SPD_COLLISION_BOX2D_INCLUDE)
  spd_bench(collision FILES bench/collision/bench_collision.cpp
    DEPS du_program du_instances tools_packer ${SPD_COLLISION_BOX2D})
endif()

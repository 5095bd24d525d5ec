# Subsystem 23: sequences and animation curves, the data side: the object model
# (sequences, instances, tracks, keyframe stores, keys, curves), the curve
# sampling, the sequence and curve tables with their life in the collector, the
# readers of the "ACRV" and "SEQN" chunks and the animation-curve built-ins.
# The chunk readers over the file image (Sequence_Data.*) depend on the file
# view alone, so the data-file fuzz target compiles them by themselves.
spd_library(du_sequences LABEL sequences
  DIRS DU_Vodire/Files/Sequence
  GLOBS DU_Vodire/Files/Function/Function_AnimCurve*
  DEPS du_instances du_script du_shell du_memory)
# The resource family registers the animation-curve built-ins in their places;
# the program's game preparation binds the sequences' event functions.
target_link_libraries(du_resources PUBLIC du_sequences)
target_link_libraries(du_program PUBLIC du_sequences)
# Playback: sequence elements advanced and evaluated each step (instances,
# sounds, particle systems driven), their messages and moments delivered, the
# element start and stop the rooms library's plug-in calls, and the sequence
# built-ins (assets, tracks and keyframes made by scripts, sequence elements).
# It sits above the sound, layer, sprite and particle libraries; the room draw
# (which draws sequence elements) and the resource family sit above it.
spd_library(du_seqplay LABEL sequences
  DIRS DU_Vodire/Files/Sequence/Playback
  GLOBS DU_Vodire/Files/Function/Function_Sequence*
  DEPS du_sequences du_sound du_layers du_sprites du_instances du_ds du_script du_shell du_memory)
target_link_libraries(du_roomdraw PUBLIC du_seqplay)
target_link_libraries(du_resources PUBLIC du_seqplay)
spd_tests(sequences LABEL sequences
  DIRS tests/DU_Vodire/Files/Sequence
  DEPS du_seqplay du_sequences du_resources du_roomdraw du_corelib tools_packer SANITIZE asan)
if(TARGET test_sequences)
  target_compile_definitions(test_sequences PRIVATE
    SPD_TOOLS_EXAMPLE_MANIFEST="${SPD_ROOT}/tools/packer/example.manifest")
endif()

# The data-file fuzz target reads the ACRV and SEQN chunks too.
function(_spd_sequences_fuzz)
  if(TARGET fuzz_gamedata)
    target_sources(fuzz_gamedata PRIVATE ${SPD_ROOT}/DU_Vodire/Files/Sequence/Sequence_Data.cpp)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_sequences_fuzz)

# Curve evaluation, path-keyed lookups and the keyframe range search against plain C++.
spd_bench(sequences FILES bench/sequences/bench_sequences.cpp DEPS du_sequences)
# One playback step of 1,000 sequence instances of 8 keyed tracks against plain C++.
spd_bench(seqplay FILES bench/sequences/bench_playback.cpp DEPS du_seqplay du_resources du_roomdraw)

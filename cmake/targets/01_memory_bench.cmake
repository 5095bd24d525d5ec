# Subsystem 1: the memory manager's benchmark (against glibc malloc and mimalloc,
# which the benchmark loads itself with dlopen).
spd_bench(memory FILES bench/memory/bench_memory.cpp DEPS du_memory)
if(TARGET bench_memory)
  target_link_libraries(bench_memory PRIVATE ${CMAKE_DL_LIBS})
endif()

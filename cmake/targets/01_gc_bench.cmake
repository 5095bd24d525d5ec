# Subsystem 1: the collector's benchmark (frame step with 100k and 1M live objects;
# allocation + collection against Lua 5.4's collector, linked as a library).
pkg_check_modules(SPD_GC_LUA REQUIRED IMPORTED_TARGET lua5.4)
spd_bench(gc FILES bench/gc/bench_gc.cpp DEPS du_memory du_script PkgConfig::SPD_GC_LUA)

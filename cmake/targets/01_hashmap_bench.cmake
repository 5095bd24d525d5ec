# Benchmarks of the robin-hood hash map against std::unordered_map.
spd_bench(hashmap FILES bench/hashmap/bench_hashmap.cpp DEPS du_memory du_script)

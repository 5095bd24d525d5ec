# Benchmarks of the collectable objects: member access by slot id and struct churn.
spd_bench(objects FILES bench/objects/bench_objects.cpp DEPS du_memory du_script)

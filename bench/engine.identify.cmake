# Identification of one spectrum.
tx_bench(bench_engine_identify ${CMAKE_CURRENT_SOURCE_DIR}/IdentificationBench.cpp DEPS tx_engine)
# One optimal-conditions search.
tx_bench(bench_engine_optimal ${CMAKE_CURRENT_SOURCE_DIR}/OptimalConditionsBench.cpp DEPS tx_engine)

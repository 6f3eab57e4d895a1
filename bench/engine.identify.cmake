# Identification of one spectrum.
tx_bench(bench_engine_identify ${CMAKE_CURRENT_SOURCE_DIR}/IdentificationBench.cpp DEPS tx_engine)
# One optimal-conditions search.
tx_bench(bench_engine_optimal ${CMAKE_CURRENT_SOURCE_DIR}/OptimalConditionsBench.cpp DEPS tx_engine)
# Identification of a noisy spectrum of the independent generator (built with the tests).
if(TARGET tx_spectrum_generator)
  tx_bench(bench_engine_identify_generated ${CMAKE_CURRENT_SOURCE_DIR}/GeneratedIdentificationBench.cpp
           DEPS tx_engine tx_spectrum_generator)
endif()

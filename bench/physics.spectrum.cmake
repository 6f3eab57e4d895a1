tx_bench(bench_spectrum_processing ${CMAKE_CURRENT_SOURCE_DIR}/SpectrumProcessingBench.cpp DEPS tx_physics)

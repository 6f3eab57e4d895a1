# Fundamental parameters on the generator's noisy spectra (the generator comes with the tests).
if(TARGET tx_spectrum_generator)
  tx_bench(bench_engine_fp ${CMAKE_CURRENT_SOURCE_DIR}/FpGeneratedBench.cpp DEPS tx_engine tx_spectrum_generator)
endif()

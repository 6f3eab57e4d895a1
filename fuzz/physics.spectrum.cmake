tx_fuzz(fuzz_spectrum_processing ${CMAKE_CURRENT_SOURCE_DIR}/SpectrumProcessingFuzz.cpp DEPS tx_physics RUNS 150 FLOOR 255)

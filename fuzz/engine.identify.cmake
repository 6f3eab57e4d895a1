tx_fuzz(fuzz_engine_identify ${CMAKE_CURRENT_SOURCE_DIR}/IdentificationFuzz.cpp DEPS tx_engine RUNS 60 FLOOR 1190)

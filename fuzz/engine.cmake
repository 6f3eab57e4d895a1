# Element lists and spectra as outside input to the fundamental-parameters chain and the model spectrum.
tx_fuzz(engine_fp ${CMAKE_CURRENT_SOURCE_DIR}/EngineFpFuzz.cpp DEPS tx_engine RUNS 100 FLOOR 3150)

# Loading of the shared matrices and of every shared record family from arbitrary file bytes.
tx_fuzz(fuzz_matrix_load ${CMAKE_CURRENT_LIST_DIR}/MatrixLoadFuzz.cpp DEPS tx_exchange RUNS 2000 FLOOR 950)
tx_fuzz(fuzz_record_load ${CMAKE_CURRENT_LIST_DIR}/RecordLoadFuzz.cpp DEPS tx_exchange RUNS 3000 FLOOR 1720)

tx_fuzz(fuzz_archive_scan ${CMAKE_CURRENT_SOURCE_DIR}/ArchiveScanFuzz.cpp DEPS tx_exchange RUNS 2000 FLOOR 880)

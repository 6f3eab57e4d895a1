tx_bench(bench_archive_listing ${CMAKE_CURRENT_SOURCE_DIR}/ArchiveListingBench.cpp DEPS tx_exchange tx_physics)

# Save + load of whole record files beside the raw write + fsync + rename + read of the same bytes.
tx_bench(exchange_bench ${CMAKE_CURRENT_SOURCE_DIR}/ExchangeBench.cpp DEPS tx_exchange)

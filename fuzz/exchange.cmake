# Shared record files as outside input: arbitrary bytes loaded as a file of two record types.
tx_fuzz(exchange_load ${CMAKE_CURRENT_SOURCE_DIR}/ExchangeLoadFuzz.cpp DEPS tx_exchange RUNS 3000 FLOOR 365)

# What arrives from the session bus: the calls of other programs (decoded against the message table) and
# the names they register (parsed into program and pid).
tx_fuzz(bus_wire_fuzz ${CMAKE_CURRENT_LIST_DIR}/BusWireFuzz.cpp DEPS tx_exchange RUNS 20000 FLOOR 290)

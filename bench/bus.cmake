# Posting round trip between two programs on the session bus (run under dbus-run-session).
if(TARGET tx_bus AND TARGET tx_bus_peer)
  tx_bench(bus_bench ${CMAKE_CURRENT_SOURCE_DIR}/BusBench.cpp DEPS tx_bus Qt6::Core Qt6::DBus)
  if(TARGET bus_bench)
    target_compile_definitions(bus_bench PRIVATE TX_BUS_PEER="$<TARGET_FILE:tx_bus_peer>")
    add_dependencies(bus_bench tx_bus_peer)
  endif()
endif()

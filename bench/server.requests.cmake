# The fundamental-parameters request end to end: the shell's message in, the server's answer out
# (run under dbus-run-session).
if(TARGET tqMath AND TARGET tx_bus)
  tx_bench(server_requests_bench ${CMAKE_CURRENT_SOURCE_DIR}/ServerRequestsBench.cpp DEPS tx_bus tx_exchange tx_physics Qt6::Core Qt6::DBus)
  if(TARGET server_requests_bench)
    target_compile_definitions(server_requests_bench PRIVATE TX_TQMATH="$<TARGET_FILE:tqMath>")
    add_dependencies(server_requests_bench tqMath)
  endif()
endif()

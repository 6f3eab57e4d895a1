# Painting a large grid and writing a report picture as JPEG.
if(TARGET tx_controls)
  tx_bench(controls_bench ${CMAKE_CURRENT_SOURCE_DIR}/ControlsBench.cpp DEPS tx_controls)
endif()

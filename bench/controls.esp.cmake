# One full drawing of the spectrum display into a report-sized picture.
if(TARGET tx_controls)
  tx_bench(controls_esp_bench ${CMAKE_CURRENT_SOURCE_DIR}/EspDrawBench.cpp DEPS tx_controls)
endif()

# Fundamental-parameters concentrations and one sample's model intensities.
tx_bench(engine_bench ${CMAKE_CURRENT_SOURCE_DIR}/EngineBench.cpp DEPS tx_engine)

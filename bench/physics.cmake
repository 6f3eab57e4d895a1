tx_bench(physics_bench ${CMAKE_CURRENT_SOURCE_DIR}/PhysicsBench.cpp DEPS tx_physics)

# Identification of one spectrum.
tx_bench(bench_engine_identify ${CMAKE_CURRENT_SOURCE_DIR}/IdentificationBench.cpp DEPS tx_engine)
# One optimal-conditions search.
tx_bench(bench_engine_optimal ${CMAKE_CURRENT_SOURCE_DIR}/OptimalConditionsBench.cpp DEPS tx_engine)
# Identification of a noisy spectrum of the independent generator (built with the tests).
if(TARGET tx_spectrum_generator)
  tx_bench(bench_engine_identify_generated ${CMAKE_CURRENT_SOURCE_DIR}/GeneratedIdentificationBench.cpp
           DEPS tx_engine tx_spectrum_generator)
endif()
# The generator's identification table per operator condition (a figures program: indices of conditions),
# and one spectrum of it in full, the reported elements' counts and significances (condition, part of a
# sample's name, seed). Under an anode whose element the sample may hold, the scatter and own-line figures
# the anode's decision rests on, from the generator alone (condition, part of a sample's name). The sweep
# over settings no table uses, axis by axis and combined, on samples no table holds (families of settings).
if(TARGET tx_spectrum_generator)
  set(programs identification_table identification_spectrum anode_scatter identification_sweep)
  set(sources IdentificationTable.cpp IdentificationSpectrum.cpp AnodeScatter.cpp IdentificationSweep.cpp)
  foreach(program source IN ZIP_LISTS programs sources)
    add_executable(${program} ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${PROJECT_SOURCE_DIR}/tests/engine/IdentificationTally.cpp)
    target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/engine)
    target_link_libraries(${program} PRIVATE tx_engine tx_spectrum_generator)
  endforeach()
endif()

# Chemical formulas typed by the user (CP1251 text).
tx_fuzz(formula_parser_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/FormulaParserFuzz.cpp DEPS tx_physics RUNS 10000 FLOOR 730)

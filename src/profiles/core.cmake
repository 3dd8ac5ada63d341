target_sources(vandrix_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ProfileNames.h
  ${CMAKE_CURRENT_LIST_DIR}/ProfileNames.cpp)

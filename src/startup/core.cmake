target_sources(vandrix_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Failure.h
  ${CMAKE_CURRENT_LIST_DIR}/Failure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MGeneric.h
  ${CMAKE_CURRENT_LIST_DIR}/MMain.h
  ${CMAKE_CURRENT_LIST_DIR}/DateTime.h)

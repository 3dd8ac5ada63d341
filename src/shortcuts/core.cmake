target_sources(vandrix_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ShortcutsFile.h
  ${CMAKE_CURRENT_LIST_DIR}/ShortcutsFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShortcutState.h
  ${CMAKE_CURRENT_LIST_DIR}/ShortcutState.cpp)

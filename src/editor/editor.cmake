if(VANDRIX_BUILD_GUI)
  target_sources(vandrix_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/HelpDialog.h
    ${CMAKE_CURRENT_LIST_DIR}/HelpDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frmShortcut.h
    ${CMAKE_CURRENT_LIST_DIR}/frmShortcut.cpp)
endif()

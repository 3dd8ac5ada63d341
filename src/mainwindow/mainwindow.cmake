if(VANDRIX_BUILD_GUI)
  target_sources(vandrix_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/frmMain.h
    ${CMAKE_CURRENT_LIST_DIR}/frmMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frmMain_Status.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DesignUnits.h
    ${CMAKE_CURRENT_LIST_DIR}/DesignUnits.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessageBoxes.h
    ${CMAKE_CURRENT_LIST_DIR}/MessageBoxes.cpp)
endif()

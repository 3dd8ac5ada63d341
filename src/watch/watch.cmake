target_sources(vandrix_watch PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/WatchHost.h
  ${CMAKE_CURRENT_LIST_DIR}/BrowserWatch.h
  ${CMAKE_CURRENT_LIST_DIR}/BrowserWatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BrowserObjects.h
  ${CMAKE_CURRENT_LIST_DIR}/BrowserObjects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HTMLHolder.h
  ${CMAKE_CURRENT_LIST_DIR}/HTMLHolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IEHolder.h
  ${CMAKE_CURRENT_LIST_DIR}/IEHolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FormMemory.h
  ${CMAKE_CURRENT_LIST_DIR}/FormMemory.cpp)

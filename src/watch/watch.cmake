target_sources(vandrix_watch PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/WatchHost.h
  ${CMAKE_CURRENT_LIST_DIR}/BrowserWatch.h
  ${CMAKE_CURRENT_LIST_DIR}/BrowserWatch.cpp)

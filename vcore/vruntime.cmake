# Objects and events, core start, log, threads and tasks, undo/redo.
target_sources(vcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/vcore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/veventconnector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/veventhandler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/veventid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vgeneralobj.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vlog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vlogfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vlogmanager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vlogreader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vmemorymanager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vobjectarena.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vprogressinterface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vtaskman.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vtaskthread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vthread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vtimeout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vundoredotasklist.cpp
)

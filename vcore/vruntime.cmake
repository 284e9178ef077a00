# Objects and events, core start, log, threads and tasks, undo/redo.
target_sources(vcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/logs/vcore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/events/veventconnector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/events/veventhandler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/events/veventid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/containers/vgeneralobj.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logs/vlog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logs/vlogfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logs/vlogmanager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logs/vlogreader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/refs/vmemorymanager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/refs/vobjectarena.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tasks/vprogressinterface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tasks/vtaskman.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tasks/vtaskthread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tasks/vthread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tasks/vtimeout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tasks/vundoredotasklist.cpp
)

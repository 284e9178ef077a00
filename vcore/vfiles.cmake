# Paths, files, data blocks, persistence base, data packs, math and geometry.
target_sources(vcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/vatdatapack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vatdatapackfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vatdatapackvfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vboundingbox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vdatablock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vdatablockobj.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vdirectoryscan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vffile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vfileread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vgeometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vmathmatrix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vmathquaternion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vpath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vpathtriangle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vuniquename.cpp
)

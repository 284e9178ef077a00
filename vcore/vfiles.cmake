# Paths, files, data blocks, persistence base, data packs, math and geometry.
target_sources(vcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/files/vatdatapack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/vatdatapackfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/vatdatapackvfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/geometry/vboundingbox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/vdatablock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/vdatablockobj.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/vdirectoryscan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/vffile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/vmemoryfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/vpackcommit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/vpackcompaction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/vpackdirectorycheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/vpackmerge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/vpacktree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/vpackwritelock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/vfileread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/geometry/vgeometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/maths/vmathmatrix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/maths/vmathquaternion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/vpath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/geometry/vpathtriangle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/containers/vuniquename.cpp
)

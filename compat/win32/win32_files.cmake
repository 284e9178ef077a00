# File streams by UTF-16 path, folder scans, the program path and the working directory.
target_sources(compat_win32 PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/win32_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32_findfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32_module.cpp
)

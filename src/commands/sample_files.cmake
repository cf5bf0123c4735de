target_sources(zerovo_commands PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/file_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_download_folder_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/write_download_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/read_local_file_for_upload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/upload_path_guard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/upload_guard_places.cpp
)

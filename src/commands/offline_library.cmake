target_sources(zerovo_commands PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/folder_name_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/offline_entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/offline_library_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/offline_library_view.cpp
)

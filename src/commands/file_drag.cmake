# Dragging a sample out of the window: the command and its drag image, embedded from
# icons/drag.png (drawn by tools/draw_drag_image.py) at build time.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(zerovo_drag_image_cpp ${CMAKE_CURRENT_BINARY_DIR}/generated/drag_image.cpp)
add_custom_command(
  OUTPUT ${zerovo_drag_image_cpp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/embed_drag_image.py
          ${CMAKE_SOURCE_DIR}/icons/drag.png ${zerovo_drag_image_cpp}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/embed_drag_image.py ${CMAKE_SOURCE_DIR}/tools/png_rgba.py
          ${CMAKE_SOURCE_DIR}/tools/cxx_literals.py ${CMAKE_SOURCE_DIR}/icons/drag.png
  COMMENT "Embedding the drag image"
  VERBATIM)
target_sources(zerovo_commands PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/start_file_drag.cpp
  ${zerovo_drag_image_cpp}
)

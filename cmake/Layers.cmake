# The layers, kept apart by the build. Each folder of src/ is one library, and a library's
# include path holds only its own folder and those of the libraries it links, which are always
# layers below it. So an include that runs upward (a command that includes the GTK shell, the
# shell that includes the context) names a file the compiler cannot find, and the build fails.
#
# zerovo_layer(<target> <folder> [USES <target>...]): <folder> is the library's folder under src/
# as include texts name it ("platform", "shell/channel"); USES the libraries of the layers below
# that it may use. The folder gets an include root of its own in the build tree that holds only a
# link to it (include_roots/shell_channel/shell/channel -> src/shell/channel), so that include
# texts stay "shell/channel/x.hpp". A header read through the link is named src/shell/channel/x.hpp
# in debug information and source locations, as if it were read from the source tree.
function(zerovo_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "USES")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zerovo_layer(<target> <folder> [USES <target>...])")
  endif()
  string(REPLACE "/" "_" root_name "${folder}")
  set(root ${CMAKE_BINARY_DIR}/include_roots/${root_name})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
  target_compile_options(${target} PUBLIC "-ffile-prefix-map=${root}/=src/")
  target_link_libraries(${target} PUBLIC ${ARG_USES})
endfunction()

# tsn_add_library(<name> SOURCES ... [LINKS ...] [DEPS ...])
# A static library of one optimiser layer. The layer group's folder
# (optimiser/core, optimiser/model, optimiser/formats) is its include root, so
# includes read "settings/Settings.h". LINKS are lower optimiser layers, DEPS
# outside packages. Optimiser libraries never join libkwSDK.so.
function(tsn_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  get_filename_component(group_dir ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
  target_include_directories(${name} PUBLIC ${group_dir})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} ${ARG_DEPS})
endfunction()

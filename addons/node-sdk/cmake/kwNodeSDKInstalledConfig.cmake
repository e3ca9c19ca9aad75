# Run by `cmake --install`: writes kwNodeSDK.json beside the installed
# add-on, naming the module and the box demo's folder (when one is
# installed) by their paths relative to the JSON file's own folder, so that
# a prefix that is moved, or packaged through DESTDIR, still holds what the
# file names. Reads kw_node_install_dir and kw_node_demo_install_dir
# (relative to the prefix; empty when no demo is installed).
get_filename_component(kw_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
function(kw_json_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()
kw_json_string(kw_module "kwNodeSDK.node")
set(kw_text "{\n  \"module\": ${kw_module}")
if(kw_node_demo_install_dir)
  file(RELATIVE_PATH kw_demo_relative "${kw_prefix}/${kw_node_install_dir}" "${kw_prefix}/${kw_node_demo_install_dir}")
  kw_json_string(kw_demo "${kw_demo_relative}")
  string(APPEND kw_text ",\n  \"demoDir\": ${kw_demo}")
endif()
string(APPEND kw_text "\n}\n")
set(kw_file "$ENV{DESTDIR}${kw_prefix}/${kw_node_install_dir}/kwNodeSDK.json")
message(STATUS "Installing: ${kw_file}")
file(WRITE "${kw_file}" "${kw_text}")

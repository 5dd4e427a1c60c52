# valdrem_def_exports(<output>): writes the names of the exports in module/valdrem_r7000.def to
# <output>, one C string literal and a comma per line (for an array initializer), and reconfigures
# when the .def file changes.
function(valdrem_def_exports output)
  set(def_file ${PROJECT_SOURCE_DIR}/module/valdrem_r7000.def)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def_file})
  file(STRINGS ${def_file} def_lines)
  set(names "")
  set(in_exports OFF)
  foreach(line IN LISTS def_lines)
    string(STRIP "${line}" line)
    if(line MATCHES "^EXPORTS")
      set(in_exports ON)
    elseif(in_exports AND line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)")
      string(APPEND names "\"${CMAKE_MATCH_1}\",\n")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${output} CONTENT "${names}")
endfunction()

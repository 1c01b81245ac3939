# SPDX-License-Identifier: MIT
# Runs at install time: writes the desktop entry and the bus's service file
# with the start script's path under the prefix actually installed to (cmake
# --install --prefix may differ from the configured one), each quoted as its
# reader unquotes. The entry is named after the program's bus name, as
# entries the desktop starts over the bus must be.
set(launcher "${CMAKE_INSTALL_PREFIX}/lib/nibblet/nibblet")
if(launcher MATCHES "[\n\r]")
  message(FATAL_ERROR "The install prefix holds a line break; a desktop entry cannot name it.")
endif()
if(launcher MATCHES "[ \t\"'\\\\><~|&;$*?#()`%=]")
  # Inside double quotes ", `, $ and \ take a backslash; the string escape of
  # desktop entries then doubles every backslash. % is written %%.
  string(REPLACE "\\" "\\\\\\\\" quoted "${launcher}")
  string(REPLACE "\"" "\\\\\"" quoted "${quoted}")
  string(REPLACE "`" "\\\\`" quoted "${quoted}")
  string(REPLACE "$" "\\\\$" quoted "${quoted}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  set(NIBBLET_DESKTOP_EXEC "\"${quoted}\"")
  # The bus reads its Exec as a shell would, without expanding anything:
  # in single quotes, a quote is ended, escaped and opened again.
  string(REPLACE "'" "'\\''" quoted "${launcher}")
  set(NIBBLET_SERVICE_EXEC "'${quoted}'")
else()
  set(NIBBLET_DESKTOP_EXEC "${launcher}")
  set(NIBBLET_SERVICE_EXEC "${launcher}")
endif()
set(entry "${NIBBLET_DESKTOP_BINARY_DIR}/QZ.Nibblet.desktop")
configure_file("${NIBBLET_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
file(INSTALL "${entry}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
set(service "${NIBBLET_DESKTOP_BINARY_DIR}/QZ.Nibblet.service")
configure_file("${NIBBLET_SERVICE_TEMPLATE}" "${service}" @ONLY)
file(INSTALL "${service}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/dbus-1/services")

# Runs at install time: writes the desktop entry with the launcher's path
# under the prefix actually installed to (cmake --install --prefix may differ
# from the configured one), quoted as desktop entries quote arguments.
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
else()
  set(NIBBLET_DESKTOP_EXEC "${launcher}")
endif()
set(entry "${NIBBLET_DESKTOP_BINARY_DIR}/nibblet.desktop")
configure_file("${NIBBLET_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
file(INSTALL "${entry}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")

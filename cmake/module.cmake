# SPDX-License-Identifier: GPL-3.0-or-later
# sarvelo_add_module(NAME PROGRAM program SOURCES files... LIBS libs...): an
# optional part of the program built as a Qt plugin of its own (platform/program/program_module.h
# says when it is loaded, and from where). It is put beside the programs (bin/
# here, lib/sarvelo/ installed: cmake/install.cmake) and holds all it links, so
# that it needs nothing of the program that loads it; the test
# module_rule_NAME checks that over the built files (cmake/check_module.cmake).
function(sarvelo_add_module name)
    cmake_parse_arguments(M "" "PROGRAM" "SOURCES;LIBS" ${ARGN})
    add_library(${name} MODULE ${M_SOURCES})
    target_link_libraries(${name} PRIVATE ${M_LIBS})
    target_link_options(${name} PRIVATE LINKER:--no-undefined)
    set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    set_property(GLOBAL APPEND PROPERTY SARVELO_MODULES ${name})
    set_property(GLOBAL PROPERTY SARVELO_MODULE_PROGRAM_${name} ${M_PROGRAM})
endfunction()

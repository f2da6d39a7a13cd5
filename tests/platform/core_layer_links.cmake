# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DPROBE=FILE -P core_layer_links.cmake: fails when the program made
# of the QtCore-only layers needs Qt's GUI or widget libraries at run time.
execute_process(COMMAND ldd ${PROBE} OUTPUT_VARIABLE needed RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "ldd ${PROBE} failed")
endif()
if(NOT needed MATCHES "libQt6Core")
    message(FATAL_ERROR "the probe does not even need QtCore:\n${needed}")
endif()
foreach(gui Qt6Gui Qt6Widgets Qt6Network Qt6SerialPort Qt6Sql)
    if(needed MATCHES "lib${gui}")
        message(FATAL_ERROR "a QtCore-only layer needs lib${gui}:\n${needed}")
    endif()
endforeach()
message(STATUS "QtCore only:\n${needed}")

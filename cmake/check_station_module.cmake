# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DPROGRAM=bin/Tormelo -DMODULE=bin/tormelo_station.so -DNM=nm -P cmake/check_station_module.cmake
#
# The station window's module must carry no piece of what it shares with the
# program: a second copy would be a second event gate, a second list of ports
# to close at the end. Every function and variable the module defines for
# others must be one the program does not.
cmake_minimum_required(VERSION 3.22)
foreach(required PROGRAM MODULE NM)
    if(NOT ${required})
        message(FATAL_ERROR "hace falta -D${required}=...")
    endif()
endforeach()

# The strong definitions a file exports (code, data, read-only data, bss);
# the linker's own markers are in every file.
function(exported file out)
    execute_process(COMMAND ${NM} -D --defined-only ${file}
        RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${NM} ${file} falló: ${error}")
    endif()
    string(REGEX MATCHALL "[0-9a-f]+ [TDBR] [^\n]+" lines "${listing}")
    set(names)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[0-9a-f]+ [TDBR] " "" name "${line}")
        if(NOT name MATCHES "^(__bss_start|_edata|_end)$")
            list(APPEND names "${name}")
        endif()
    endforeach()
    set(${out} ${names} PARENT_SCOPE)
endfunction()

exported(${PROGRAM} program)
exported(${MODULE} module)
if(NOT program)
    message(FATAL_ERROR "${PROGRAM} no exporta nada: el módulo no encontraría lo que comparten")
endif()
set(both ${module})
list(REMOVE_ITEM both ${program})
set(twice ${module})
list(REMOVE_ITEM twice ${both})
if(twice)
    list(JOIN twice "\n  " twice)
    message(FATAL_ERROR "${MODULE} lleva su propia copia de lo que es de ${PROGRAM}:\n  ${twice}")
endif()

# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DPROGRAM=bin/Tormelo -DMODULE=bin/tormelo_web.so -DNM=nm -DLDD=ldd -P cmake/check_module.cmake
#
# A module takes nothing from the program that loads it and carries no copy of
# what that program exports:
# - every symbol it leaves undefined is found in its own libraries (Qt and the
#   system), so it loads whatever the program exports, which is nothing;
# - it defines for others nothing the program exports too: a program that did
#   export would win the lookup, and the module's own code would run half on
#   the program's copy (its statics, another build's code).
cmake_minimum_required(VERSION 3.22)
foreach(required PROGRAM MODULE NM LDD)
    if(NOT ${required})
        message(FATAL_ERROR "hace falta -D${required}=...")
    endif()
endforeach()

# Bound at once, every symbol, with the module's own libraries alone.
execute_process(COMMAND ${LDD} -r ${MODULE}
    RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${LDD} -r ${MODULE} falló: ${errors}")
endif()
string(REGEX MATCHALL "undefined symbol: [^\n\t ]+" unresolved "${listing}\n${errors}")
if(unresolved)
    list(JOIN unresolved "\n  " unresolved)
    message(FATAL_ERROR "${MODULE} necesita lo que sus bibliotecas no le dan:\n  ${unresolved}")
endif()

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
if(NOT module)
    message(FATAL_ERROR "${MODULE} no exporta nada: no es un módulo")
endif()
set(only ${module})
if(program)
    list(REMOVE_ITEM only ${program})
endif()
set(twice ${module})
if(only)
    list(REMOVE_ITEM twice ${only})
endif()
if(twice)
    list(JOIN twice "\n  " twice)
    message(FATAL_ERROR "${MODULE} lleva su propia copia de lo que exporta ${PROGRAM}:\n  ${twice}")
endif()

# The program's code in the order its start runs it.
#
# Start-up runs a few thousand functions from all over the program (every unit registers classes
# and properties), some 2 MB of code. Laid out as the compiler leaves them, those functions are
# spread over almost every page of the program's 10 MB of code, and the system maps the file by
# 64 KB around each page it faults in: a start made nearly all of the code resident. Given a
# section of its own for each function (-ffunction-sections), LLD's linker places the functions
# app/StartupOrder.txt names first and together, in that order, so a start faults in about the
# code it runs. tools/gen/gen_startup_order.py writes that file from a run of the program; a
# function it does not name yet is merely placed with the rest.
#
# Only optimised builds are ordered; the test build (Debug) links as before. Without an LLD of
# release 15 or later (the first to store packed relocations as the C library expects them),
# the program links with the default linker, unordered.

set(KOV_ORDER_FILE "${CMAKE_SOURCE_DIR}/app/StartupOrder.txt")
set(KOV_ORDER_CODE OFF)
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND EXISTS "${KOV_ORDER_FILE}")
    find_program(KOV_LLD NAMES ld.lld-16 ld.lld-17 ld.lld-18 ld.lld-19 ld.lld-15 ld.lld)
    if(KOV_LLD)
        execute_process(COMMAND "${KOV_LLD}" --version OUTPUT_VARIABLE lld_version ERROR_QUIET)
        if(lld_version MATCHES "LLD ([0-9]+)\\." AND CMAKE_MATCH_1 GREATER_EQUAL 15)
            # g++ takes -fuse-ld=lld as "ld.lld" on its search path: one that is this one.
            set(KOV_LLD_DIR "${CMAKE_BINARY_DIR}/lld")
            file(MAKE_DIRECTORY "${KOV_LLD_DIR}")
            file(CREATE_LINK "${KOV_LLD}" "${KOV_LLD_DIR}/ld.lld" SYMBOLIC)
            set(KOV_ORDER_CODE ON)
        endif()
    endif()
    if(NOT KOV_ORDER_CODE)
        message(STATUS "No LLD linker of release 15 or later (Debian: lld-16): the program's code is not ordered")
    endif()
endif()
# The options that make g++ link with that LLD (also for the link flag probes of the program).
set(KOV_ORDER_LINKER_OPTIONS "")
if(KOV_ORDER_CODE)
    set(KOV_ORDER_LINKER_OPTIONS "-B${KOV_LLD_DIR}" -fuse-ld=lld)
    string(APPEND CMAKE_C_FLAGS " -ffunction-sections")
    string(APPEND CMAKE_CXX_FLAGS " -ffunction-sections")
endif()

# kov_order_code(<target>): links the target with LLD in the start-up order (when available).
function(kov_order_code target)
    if(NOT KOV_ORDER_CODE)
        return()
    endif()
    target_link_options(${target} PRIVATE ${KOV_ORDER_LINKER_OPTIONS}
                        "-Wl,--symbol-ordering-file=${KOV_ORDER_FILE}" -Wl,--no-warn-symbol-ordering)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${KOV_ORDER_FILE}")
endfunction()

# The MSPM0L1306 image: the firmware sources with the register-level backend,
# linked at the chip's addresses, plus hex/bin copies, the map, and a report of
# flash, RAM, worst-case stack and the clock-edge path length.
set(TARGET_LINKER_SCRIPT ${PROJECT_SOURCE_DIR}/platform/target/mspm0l1306.ld)

add_executable(firmware ${FIRMWARE_SOURCES} platform/target/runtime_target.cpp)
set_target_properties(firmware PROPERTIES SUFFIX ".elf" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
                                          LINK_DEPENDS ${TARGET_LINKER_SCRIPT})
target_include_directories(firmware PRIVATE firmware platform/include platform/target/include)
# -fstack-usage leaves one .su file per object for the stack report; the
# .ci call-graph files of -fcallgraph-info tie its names to the ELF symbols.
# -g: GDB on the virtual board (boardsim --gdb) shows source lines and
# variables; debug information never reaches the flash.
target_compile_options(firmware PRIVATE ${FIRMWARE_FLAGS} -fstack-usage -fcallgraph-info=su -g)
target_link_options(firmware PRIVATE -T${TARGET_LINKER_SCRIPT} -Wl,-Map=${CMAKE_BINARY_DIR}/firmware.map
                    -Wl,--print-memory-usage -Wl,--no-warn-rwx-segments)

add_custom_command(TARGET firmware POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O ihex $<TARGET_FILE:firmware> ${CMAKE_BINARY_DIR}/firmware.hex
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:firmware> ${CMAKE_BINARY_DIR}/firmware.bin
    COMMAND ${CMAKE_SIZE} -A -x $<TARGET_FILE:firmware> > ${CMAKE_BINARY_DIR}/firmware.size.txt
    COMMAND ${CMAKE_SIZE} -B $<TARGET_FILE:firmware>
    BYPRODUCTS ${CMAKE_BINARY_DIR}/firmware.hex ${CMAKE_BINARY_DIR}/firmware.bin ${CMAKE_BINARY_DIR}/firmware.map
               ${CMAKE_BINARY_DIR}/firmware.size.txt
    VERBATIM)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/report.txt
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/target_report.py
            --elf $<TARGET_FILE:firmware>
            --su-dir ${CMAKE_BINARY_DIR}/CMakeFiles/firmware.dir
            --map ${CMAKE_BINARY_DIR}/firmware.map
            --objdump ${CMAKE_OBJDUMP} --nm ${CMAKE_NM} --size ${CMAKE_SIZE}
            --output ${CMAKE_BINARY_DIR}/report.txt
    DEPENDS firmware ${PROJECT_SOURCE_DIR}/scripts/target_report.py
    VERBATIM)
add_custom_target(target_report ALL DEPENDS ${CMAKE_BINARY_DIR}/report.txt)

# The project's own small test programs (tests/images/*.cpp, one image each):
# the firmware's start-up, runtime entry and linker script around a main of
# their own, built into images/ for the emulator tests (tests/test_image.h).
file(GLOB TEST_IMAGE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/images/*.cpp)
foreach(source ${TEST_IMAGE_SOURCES})
    get_filename_component(name ${source} NAME_WE)
    add_executable(image_${name} ${source} firmware/startup_mspm0l130x_uvision.cpp platform/target/runtime_target.cpp
                                platform/common/dl_flashctl.cpp)
    set_target_properties(image_${name} PROPERTIES OUTPUT_NAME ${name} SUFFIX ".elf"
                          RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/images LINK_DEPENDS ${TARGET_LINKER_SCRIPT})
    target_include_directories(image_${name} PRIVATE platform/include platform/target/include)
    target_compile_options(image_${name} PRIVATE ${FIRMWARE_FLAGS} -g)
    target_link_options(image_${name} PRIVATE -T${TARGET_LINKER_SCRIPT} -Wl,--no-warn-rwx-segments)
endforeach()

# One program as a user's linker script leaves it, without our stack symbols:
# boardsim --bare then takes the stack from the vector table.
add_custom_command(TARGET image_bare_blink POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --strip-symbol=__StackLimit --strip-symbol=__StackTop $<TARGET_FILE:image_bare_blink>
            ${CMAKE_BINARY_DIR}/images/bare_blink_no_stack_symbols.elf
    BYPRODUCTS ${CMAKE_BINARY_DIR}/images/bare_blink_no_stack_symbols.elf
    VERBATIM)

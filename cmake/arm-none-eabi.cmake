# Toolchain for the MSPM0L1306 image: Debian's arm-none-eabi GCC for a
# Cortex-M0+ (ARMv6-M, Thumb only, no FPU, so doubles come from libgcc).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
set(CMAKE_OBJCOPY arm-none-eabi-objcopy CACHE FILEPATH "objcopy for the image")
set(CMAKE_OBJDUMP arm-none-eabi-objdump CACHE FILEPATH "objdump for the image")
set(CMAKE_SIZE arm-none-eabi-size CACHE FILEPATH "size for the image")
set(CMAKE_NM arm-none-eabi-nm CACHE FILEPATH "nm for the image")

# The compiler checks cannot link a program before our linker script exists.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Inline assembly is written in unified syntax (GCC assumes divided for Thumb-1).
set(CPU_FLAGS "-mcpu=cortex-m0plus -mthumb -masm-syntax-unified")
# Every function and object in its own section, so --gc-sections drops what
# nothing references.
set(CMAKE_C_FLAGS_INIT "${CPU_FLAGS} -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT
    "${CPU_FLAGS} -ffunction-sections -fdata-sections -fno-exceptions -fno-rtti -fno-threadsafe-statics")
set(CMAKE_ASM_FLAGS_INIT "${CPU_FLAGS}")
# Our own reset entry replaces crt0; newlib-nano only supplies what the
# compiler may call on its own (memcpy/memset), libgcc the soft-float routines.
set(CMAKE_EXE_LINKER_FLAGS_INIT "${CPU_FLAGS} -nostartfiles --specs=nano.specs -Wl,--gc-sections")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

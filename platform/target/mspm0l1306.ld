/* MSPM0L1306 image layout.
 *
 * Flash: the vector table at 0, then code, constants and the load images of
 * .ramfunc and .data. The sector 0xF000..0xF3FF holds the calibration record
 * and must stay free of anything the image puts there.
 *
 * SRAM: the flash command routine first (it must run from RAM while the flash
 * is busy), then .data, .bss, and the 3328-byte stack directly above them with
 * the initial stack pointer at its top. Whatever lies above the stack is unused.
 */
ENTRY(Reset_Handler)

STACK_SIZE = 3328;
CALIBRATION_SECTOR = 0xF000;

MEMORY
{
    FLASH (rx)  : ORIGIN = 0x00000000, LENGTH = 0xFFF8  /* 64 KiB less the last 8 bytes */
    SRAM  (rwx) : ORIGIN = 0x20000000, LENGTH = 4K
}

SECTIONS
{
    /* The core fetches the initial SP and the reset vector from address 0. */
    .isr_vector 0x00000000 :
    {
        KEEP(*(.isr_vector))
    } > FLASH

    .text :
    {
        *(.text .text.* .gnu.linkonce.t.*)
        *(.glue_7 .glue_7t .vfp11_veneer .v4_bx)
        . = ALIGN(4);
    } > FLASH

    .rodata :
    {
        *(.rodata .rodata.* .gnu.linkonce.r.*)
        . = ALIGN(4);
    } > FLASH

    /* Unwind tables that libgcc objects may carry; nothing here throws. */
    .ARM.exidx :
    {
        *(.ARM.exidx* .gnu.linkonce.armexidx.*)
    } > FLASH

    /* The runtime entry runs no constructors; there must be none. */
    .init_array :
    {
        KEEP(*(.preinit_array .init_array .init_array.* .ctors .ctors.*))
    } > FLASH

    .ramfunc : ALIGN(4)
    {
        __ramfunc_start__ = .;
        KEEP(*(.ramfunc .ramfunc.*))
        . = ALIGN(4);
        __ramfunc_end__ = .;
    } > SRAM AT > FLASH
    __ramfunc_load__ = LOADADDR(.ramfunc);

    .data : ALIGN(4)
    {
        __data_start__ = .;
        *(.data .data.* .gnu.linkonce.d.*)
        . = ALIGN(4);
        __data_end__ = .;
    } > SRAM AT > FLASH
    __data_load__ = LOADADDR(.data);

    __flash_image_end__ = __data_load__ + SIZEOF(.data);

    .bss (NOLOAD) : ALIGN(4)
    {
        __bss_start__ = .;
        *(.bss .bss.* .gnu.linkonce.b.* COMMON)
        . = ALIGN(4);
        __bss_end__ = .;
    } > SRAM

    /* The stack sits right above the variables; the exception frames need
     * its top 8-byte aligned. */
    .stack (NOLOAD) : ALIGN(8)
    {
        __StackLimit = .;
        . += STACK_SIZE;
        __StackTop = .;
    } > SRAM

    ASSERT(SIZEOF(.isr_vector) == 48 * 4, "the vector table must be 48 words at address 0")
    ASSERT(SIZEOF(.init_array) == 0, "static constructors present: the runtime entry does not run them")
    ASSERT(__flash_image_end__ <= CALIBRATION_SECTOR,
           "the image reaches the calibration sector at 0xF000")
    ASSERT(__StackTop <= ORIGIN(SRAM) + LENGTH(SRAM),
           "static RAM plus the 3328-byte stack exceed the 4096-byte SRAM")
}

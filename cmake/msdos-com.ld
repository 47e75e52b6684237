/* ORVANT.COM's layout: DOS loads a .COM at offset 0x100 of one segment, after
   the PSP, and sets CS = DS = ES = SS to it. Code, then the constant and
   initialised data, then the table of static constructors, all loaded from
   the file; the zeroed data (BSS) follows, not stored in the file, and is
   cleared by the start (dos_start.cpp). The heap's arena lies between the
   BSS's end and the stack, which grows down from the segment's top. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)
SECTIONS {
    . = 0x100;
    .text : {
        KEEP(*(.dos_start))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) *(.gcc_except_table .gcc_except_table.*) }
    .data : {
        *(.data .data.*)
        . = ALIGN(2);
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) .init_array))
        __init_array_end = .;
    }
    __image_end = .;
    .bss (NOLOAD) : {
        . = ALIGN(2);
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(2);
        __bss_end = .;
    }
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame) *(.eh_frame_hdr) }
}

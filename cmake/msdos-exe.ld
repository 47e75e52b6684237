/* An .EXE of the small model, for a program larger than a .COM holds: its
   code in a segment of its own (CS, offset 0), its data, stack and heap in
   another (DS = ES = SS), each up to 64 KiB. The file is the 32 bytes of its
   MZ header, which needs no relocation (the start takes the data's segment
   from SS, which DOS sets from the header), then the code, then, from the
   next paragraph, the constant and initialised data; the zeroed data, the
   heap and the stack follow in memory, which the header asks DOS for. The
   data begins with 16 zero bytes, so that no object lies at offset 0 and a
   null pointer stays one. Each data section is loaded at the data's start
   plus its offset, whatever its alignment. Linked with --no-check-sections: the code's and
   the data's offsets both start at 0, in their own segments. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)
SECTIONS {
    .header 0 : AT(0) {
        SHORT(0x5A4D)                        /* "MZ" */
        SHORT(__file_bytes % 512)            /* bytes in the last page */
        SHORT((__file_bytes + 511) / 512)    /* pages of 512 bytes */
        SHORT(0)                             /* relocations */
        SHORT(2)                             /* the header's paragraphs */
        SHORT(__more_paragraphs)             /* memory needed past the file */
        SHORT(0xFFFF)                        /* memory wanted past it: all */
        SHORT(__data_paragraph)              /* SS, from the code's segment */
        SHORT(0xFFFE)                        /* SP */
        SHORT(0)                             /* checksum */
        SHORT(0)                             /* IP */
        SHORT(0)                             /* CS, from the load segment */
        SHORT(0x1C)                          /* the relocations' offset */
        SHORT(0)                             /* overlay */
        LONG(0)
    }
    .text 0 : AT(32) {
        KEEP(*(.dos_start))
        *(.text .text.*)
    }
    __data_at = ALIGN(32 + SIZEOF(.text), 16);
    .null_guard 0 : AT(__data_at) { LONG(0) LONG(0) LONG(0) LONG(0) }
    .rodata : AT(__data_at + ADDR(.rodata)) { *(.rodata .rodata.*) *(.gcc_except_table .gcc_except_table.*) }
    .data : AT(__data_at + ADDR(.data)) {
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
    ASSERT(SIZEOF(.text) <= 0x10000, "the code does not fit its segment of 64 KiB")
    ASSERT(__bss_end <= 0x10000 - 0x2000, "the data leave no room for the stack")
    __file_bytes = __data_at + __image_end;
    __data_paragraph = (__data_at - 32) / 16;
    __more_paragraphs = (0x10000 - __image_end + 15) / 16;
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame) *(.eh_frame_hdr) }
}

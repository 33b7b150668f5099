/* SPDX-License-Identifier: GPL-2.0-or-later */
/* A 32-bit image holding nothing but its resources. */
SECTIONS
{
  . = __image_base__ + SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .rsrc BLOCK(__section_alignment__) : { *(.rsrc) *(SORT(.rsrc$*)) }
  /DISCARD/ : { *(*) }
}

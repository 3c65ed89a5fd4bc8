#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpus of both fuzz targets into fuzz/corpus/<target>/.

Each seed is one call as input.hpp lays it out: the selector (with the bit
that places the strings against guard pages), the stretch byte, four 16-bit
integers and the text, then a NUL and the second string.
Texts are written as in the tests: "[n]" is the single byte n. Run it again
after changing a seed; the files it writes are the ones kept in the tree.
"""
import pathlib
import re
import struct

STRETCH_FROM = 240  # byte 1 from this value on stretches the text
WINDOW_END = STRETCH_FROM + 8  # the stretch that gives exactly 32,766 bytes


def decode(notation):
    return re.sub(rb"\[(\d{1,3})\]", lambda m: bytes([int(m.group(1))]), notation.encode("latin-1"))


def seed(selector, a=0, b=0, c=0, d=0, text="", second=None, stretch=0, guard=False):
    data = bytes([selector | (0x80 if guard else 0), stretch]) + struct.pack("<4h", a, b, c, d) + decode(text)
    if second is not None:
        data += b"\0" + decode(second)
    return data


# The exports target: byte 0 is the export's place in its table.
EXPORTS = {
    "lib_main_and_wep": seed(0, 0, 0, 0, 1, "cmd"),
    "marker_balance_open_font": seed(1, 0, 100, text="[1]a[31]b[3]c"),
    "marker_type_inside_link": seed(2, 3, text="[1]link[31]"),
    "find_prev_instr_overlapping": seed(3, 5, text="abcabc", second="abc"),
    "get_markers_font_and_link": seed(4, 5, text="[3]x[1]y[31]"),
    "convert_markers_second_pair": seed(5, 2, 1, 31, text="a[1]b[31]c[1]d[31]e"),
    "marker_count_low_byte": seed(6, 3, 287, text="[31]a[31]"),
    "marker_total": seed(7, 31, text="[31]a[31]"),
    "validate_jump_caret_in_word": seed(8, 8, 8, text="abcde fghij", second=""),
    "validate_popup_after_link": seed(9, 7, 11, text="[2]pop[31] word", second="word"),
    "validate_bitmap_file_name": seed(10, 5, 8, text="see pic.bmp now", second="pic"),
    "validate_font_after_font": seed(11, 8, 10, text="[3]bold[28] plain", second="pl"),
    "validate_indent_middle_line": seed(12, 6, 9, text="one[13][10]two[13][10]three", second="two"),
    "any_marker_to_terminator": seed(13, 1, 10, text="ab[7]c", guard=True),
    "c_instr_ext_asc_none_against_guard": seed(22, 1, text="no byte above 127 in this line", guard=True),
    "is_word_delimiter": seed(14, text="-x"),
    "remove_markers": seed(15, text="[1][3]abc"),
    "marker_find_start_any": seed(16, 3, 0, text="[7][1]a"),
    "marker_find_end_line_break": seed(17, 1, 1, text="[1]a[10]b[31]"),
    "find_next_marker_any": seed(18, 1, -1, text="ab[28]c"),
    "inside_marker_indent": seed(19, 2, text="[7]x[29]y"),
    "replace_spaces": seed(20, text="Hello, World 2!"),
    "get_file_ts_directory": seed(21, second=".", guard=True),
    "c_instr_ext_asc": seed(22, 1, text="ab[200]c"),
    "find_matching_brace": seed(23, 2, text="{a{b}c}d}"),
    "get_parse_status_control_word": seed(24, 1, 0, text="ab\\par{"),
    "where_unbalanced_crossing": seed(25, 0, 100, text="[1]a[3]b[31]"),
    "null_texts": seed(26, 1, 1, 31),
    # Texts that reach the end of the 32,766 bytes the library sees.
    "long_marker_find_start_at_window": seed(16, 32767, 31, text="ab[1]", stretch=WINDOW_END, guard=True),
    "long_validate_jump_last_word": seed(8, 32766, 32767, text="word ", second="d", stretch=WINDOW_END, guard=True),
    "long_find_prev_instr_past_window": seed(3, 32767, text="ab", second="ba", stretch=WINDOW_END + 1, guard=True),
    "long_remove_markers": seed(15, text="[1]ab", stretch=255, guard=True),
    "long_where_unbalanced": seed(25, 0, 32767, text="[3]x", stretch=WINDOW_END - 1, guard=True),
}

# The differential target: byte 0 is the property.
DIFFERENTIAL = {
    "remove_markers_runs": seed(0, text="a[1][1][1]b[28]"),
    "remove_markers_long": seed(0, text="[7]x[29]", stretch=WINDOW_END + 3, guard=True),
    "replace_spaces": seed(1, text="Hello, World 2![200]"),
    "next_marker_none_against_guard": seed(6, 1, 40, text="plain words, no marker at all", guard=True),
    "replace_spaces_long": seed(1, text="a b", stretch=255, guard=True),
    "convert_markers_nested": seed(2, 1, 1, 31, text="[1]a[4]b[31]c[31]"),
    "convert_markers_end_first": seed(2, 1, 1, 31, text="[31]a[1]b"),
    "convert_markers_same_code": seed(2, 1, 5, 5, text="[5]x[5]"),
    "convert_markers_long": seed(2, 3, 259, 28, text="x[3]y[28]", stretch=WINDOW_END - 2, guard=True),
    "marker_count_to_terminator": seed(3, 4, 0, text="abc"),
    "marker_count_low_byte": seed(3, 2, 287, text="[31]a[31]"),
    "jump_and_popup_inside_link": seed(4, 4, 5, text="[1]a b[31] [2]c", second="b"),
    "jump_and_popup_bitmap_word": seed(4, 3, 4, text="[4]pic.bmp[31] x", second="c"),
    "find_prev_instr_overlap": seed(5, 4, text="aaaa", second="aa"),
    "find_prev_instr_empty": seed(5, 5, text="abc", second=""),
    "find_prev_instr_long": seed(5, 32767, text="ab", second="ba", stretch=WINDOW_END, guard=True),
    "next_marker_range": seed(6, 1, 6, text="ab[28]c[7]"),
    "next_marker_empty": seed(6, 1, 2),
    "next_marker_long": seed(6, 32700, 31, text="abcd[31]", stretch=WINDOW_END, guard=True),
    "find_start_and_end_link": seed(7, 3, 0, 1, 1, text="[7][1]a"),
    "find_start_and_end_line_break": seed(7, 5, 31, 2, 1, text="[1]a[10]b[31]"),
    "find_start_and_end_font": seed(7, 2, 28, 2, 3, text="[3]x[31][29][28]"),
    "find_start_and_end_long": seed(7, 32766, 31, 32000, 4, text="[5]pic[31]", stretch=WINDOW_END, guard=True),
    "enclosing_nested": seed(8, 9, text="[3][1]a[4]b[31]c[29]d"),
    "enclosing_font_count": seed(8, 100, text="[3]a[3]b[28][7]"),
    "enclosing_long": seed(8, 32767, text="x[6]y[31]", stretch=WINDOW_END + 1, guard=True),
}


def main():
    root = pathlib.Path(__file__).resolve().parent / "corpus"
    for target, seeds in (("exports", EXPORTS), ("differential", DIFFERENTIAL)):
        directory = root / target
        directory.mkdir(parents=True, exist_ok=True)
        for old in directory.iterdir():
            old.unlink()
        for name, data in seeds.items():
            (directory / name).write_bytes(data)


if __name__ == "__main__":
    main()

#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes the fixture topics: raw bytes, markers as octal escapes
# (\001 jump, \002 pop-up, \003 font, \004-\006 bitmap, \007 indent,
# \034 end font, \035 end indent, \037 end link or bitmap).
# Run from this folder; the files it writes are kept with the tests.
set -e
cd fixtures
# every marker, balanced, CR LF line ends
printf '\003Title\034\r\nSee \001Intro\037 or \002term\037.\r\n\004a.bmp\037 \005b.bmp\037 \006c.bmp\037\r\n\007Indented\035' > all-markers.topic
# bytes that show as escapes
printf 'tab\there\036\351 back\\slash {braces}\rbare\nlf only' > escapes.topic
printf 'a\r\n' > crlf-end.topic
: > empty.topic
# check: a stray 31, an open 7 and an open 1 on three lines
printf 'one \037\r\n\007two\r\nthree \001x' > several-problems.topic
printf '\001a\001b\037' > reopened.topic
printf '\003a\037' > wrong-end.topic
# strip: spaces of the text's own at its end
printf '\001a\037 b  ' > trailing-spaces.topic
# (not nul.topic: NUL names a device on Windows, whatever the extension)
printf 'ab\000cd' > nul-byte.topic
# at
printf '\001see \004p.bmp\037 more\037 end' > link-around-bitmap.topic
printf '\005a.bmp\037 \006b.bmp\037' > bitmap-variants.topic
printf '\007indent \003font' > unclosed.topic
printf '\001link\r\nmore\037' > link-across-lines.topic
printf 'a \003big \002pop\037\034 b' > link-in-font.topic
# widen
printf 'hello world' > words.topic
printf 'x pic.bmp y' > file-name.topic
printf '\001link\037 word' > after-link.topic
printf 'line one\r\nline two\r\nline three' > lines.topic
printf 'x  \007' > spaces-before-indent.topic
printf 'one\ntwo three\n' > lf-lines.topic
# check as a linter
printf '\001jump over\r\nline break\037\n' > link-over-line-break.topic
printf 'one\ntwo\nthree\r\nfour\rfive' > odd-line-ends.topic
# pack: malformed notation (kept as text)
printf 'a {9:nine> b\r\n' > unknown-tag.notation
printf 'line one\nline two \\q\n' > bad-escape.notation
printf 'close } here\n' > stray-brace.notation
printf 'byte \\x4\n' > short-hex.notation
printf 'nul \\x00\n' > nul-escape.notation
# widen: a selection over a link and a font change
printf 'a \001b\037 \003c\034 d' > over-constructs.topic
# pack: misspelt tags and characters that --encoding=utf-8 refuses
printf 'a {1:jump>b<31:end lnik|bitmap}\n' > misspelt-end.notation
printf 'line one\n{7:indnet>two\n' > misspelt-start.notation
printf 'a \342\202\254\n' > euro.notation
printf 'caf\351\n' > latin1.notation

#!/bin/sh
# Usage: plain-help-for-help2man.sh PROGRAM [ARGUMENTS...]
#
# Runs PROGRAM and reshapes its help text into the layout help2man reads:
# help2man takes the synopsis from a line starting "Usage:" and an option
# only when it is indented and at least two spaces from its explanation.
# A plain help text has the synopsis on its first line and each option at
# the start of its line, so this adds "Usage: " and an "Options:" heading and
# indents the options; the words stay the program's own.
"$@" | sed -e '1s/^/Usage: /' -e '1a Options:' -e 's/^\(-[^ ]*\) */  \1  /'

#!/bin/sh
# The stand-in for a browser or the desktop's opener in the tests that start
# the program, installed under the name the program looks for on PATH
# (microsoft-edge, chromium, google-chrome, xdg-open).
#
# Every start appends its arguments, one per line, then a line "--end", to
# the file beside it named like it with ".log" added. A window start then
# ends. A headless start (the PDF export) is, depending on files beside it:
#   pdf-bytes     holding a number n: writes "%PDF-1.4", a line end and n
#                 zero bytes as the PDF asked for;
#   slow          waits a second first;
#   real-browser  holding a path: hands the start to that browser
#                 (else /usr/bin/chromium).
# Apart from the absolute commands below, only shell built-ins are used: the
# program may be started with this folder alone on PATH.
here=${0%/*}
{
  for a; do printf '%s\n' "$a"; done
  printf -- '--end\n'
} >> "$0.log"
case " $* " in
  *" --headless"*) ;;
  *) exit 0 ;;
esac
if [ -e "$here/slow" ]; then /bin/sleep 1; fi
if [ -e "$here/pdf-bytes" ]; then
  read -r n < "$here/pdf-bytes"
  for a; do
    case "$a" in
      --print-to-pdf=*)
        {
          printf '%%PDF-1.4\n'
          /usr/bin/head -c "$n" /dev/zero
        } > "${a#--print-to-pdf=}"
        ;;
    esac
  done
  exit 0
fi
browser=/usr/bin/chromium
if [ -e "$here/real-browser" ]; then read -r browser < "$here/real-browser"; fi
exec "$browser" "$@"

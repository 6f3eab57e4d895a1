# shellcheck shell=bash
# Helpers for walking the programs by hand on a desktop of their own, as an operator would: an X server
# with openbox, a session bus, a private CUPS queue that prints PostScript into a file as the default
# printer, keys and clicks through xdotool and pictures of the screen. Source it, then:
#   desktop_up; cups_up            # once
#   TELLARIX_FILES=... build/default/bin/Tellarix &   (from the same shell: it takes the display, bus and printer)
#   shot 01-start "what it shows"  # a picture into $ART and a line into $ART/day-log.txt
#   click X Y; key Return; type_ text; wins; log "what happened"
# Cyrillic text does not type through xdotool on Xvfb's keymap: type Latin names.
WALK=${WALK:-/tmp/desktop-walk}
ART=${ART:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/default/artefacts/day}
mkdir -p "$ART" "$WALK"
export DISPLAY=${WALK_DISPLAY:-:91}
[ -f "$WALK/bus" ] && export DBUS_SESSION_BUS_ADDRESS=$(cat "$WALK/bus")
[ -S "$WALK/cups/cups.sock" ] && export CUPS_SERVER="$WALK/cups/cups.sock"

log() { echo "[$(date -u +%H:%M:%S)] $*" | tee -a "$ART/day-log.txt"; }
shot() { import -window root "$ART/$1.png" && log "picture $1.png: ${2:-}"; }
look() { import -window root ${1:+-crop "$1"} "$WALK/look.png"; }  # a glance (WxH+X+Y), kept nowhere
wins() { for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
           echo "$w $(xdotool getwindowname "$w" 2>/dev/null) $(xdotool getwindowgeometry "$w" 2>/dev/null | tr '\n' ' ')"; done; }
key() { xdotool key --delay 80 "$@"; sleep 0.4; }
type_() { xdotool type --delay 40 "$1"; sleep 0.3; }
click() { xdotool mousemove "$1" "$2" click 1; sleep 0.4; }
dclick() { xdotool mousemove "$1" "$2" click --repeat 2 1; sleep 0.4; }

desktop_up() {
  Xvfb "$DISPLAY" -screen 0 1600x1200x24 -dpi 96 -nolisten tcp -noreset >"$WALK/xvfb.log" 2>&1 &
  echo $! >"$WALK/xvfb.pid"
  sleep 1
  HOME=$WALK openbox --sm-disable >"$WALK/wm.log" 2>&1 &
  echo $! >"$WALK/wm.pid"
  dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$WALK/bus" 4>"$WALK/bus.pid"
  export DBUS_SESSION_BUS_ADDRESS=$(cat "$WALK/bus")
}

# As PrintProcessTest: a scheduler on a socket of its own, one PostScript queue into $WALK/cups/printed.ps.
cups_up() {
  local root=$WALK/cups
  mkdir -p "$root"/{spool,cache,state,log,tmp}
  chmod 755 "$WALK" "$root" "$root"/{spool,cache,state,log}
  chmod 1777 "$root/tmp"
  printf 'Listen %s\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\nPreserveJobFiles Yes\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n' \
    "$root/cups.sock" >"$root/cupsd.conf"
  printf 'ServerRoot %s\nRequestRoot %s/spool\nCacheDir %s/cache\nStateDir %s/state\nTempDir %s/tmp\nAccessLog %s/log/access_log\nErrorLog %s/log/error_log\nPageLog %s/log/page_log\nFileDevice Yes\n' \
    "$root" "$root" "$root" "$root" "$root" "$root" "$root" "$root" >"$root/cups-files.conf"
  /usr/sbin/cupsd -f -c "$root/cupsd.conf" -s "$root/cups-files.conf" >"$root/cupsd.out" 2>&1 &
  echo $! >"$root/cupsd.pid"
  for _ in $(seq 50); do [ -S "$root/cups.sock" ] && break; sleep 0.2; done
  export CUPS_SERVER=$root/cups.sock
  lpadmin -p TellarixPs -E -v "file://$root/printed.ps" -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd 2>/dev/null &&
    lpadmin -d TellarixPs
}

# Ends what desktop_up and cups_up started, by their recorded ids.
desktop_down() {
  local f
  for f in "$WALK/cups/cupsd.pid" "$WALK/bus.pid" "$WALK/wm.pid" "$WALK/xvfb.pid"; do
    [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null && rm -f "$f"
  done
}

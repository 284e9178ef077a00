#!/usr/bin/env bash
# tests/with_display.sh under a developer's desktop, as a session leaves it in the environment:
# folders of the user's own, a session bus, GTK's settings in dconf, and an openbox
# configuration of seven desktops. The window manager it starts does not read the user's
# configuration (it keeps the system's count of desktops), and the command it runs sees HOME and
# every XDG folder elsewhere than the user's, no bus that leads to the user's and GTK's settings
# in memory.
#
#     with_display_desktop_test.sh <with_display.sh>
set -euo pipefail
launcher=$1
user=$(mktemp -d "${TMPDIR:-/tmp}/velmor-user-XXXXXX")
trap 'rm -rf "$user"' EXIT
mkdir -p "$user/.config/openbox" "$user/run"
cat >"$user/.config/openbox/rc.xml" <<'XML'
<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
<desktops><number>7</number></desktops>
</openbox_config>
XML
export HOME=$user XDG_CONFIG_HOME=$user/.config XDG_DATA_HOME=$user/.local/share XDG_CACHE_HOME=$user/.cache \
  XDG_STATE_HOME=$user/.local/state XDG_RUNTIME_DIR=$user/run DBUS_SESSION_BUS_ADDRESS=unix:path=$user/run/bus \
  GSETTINGS_BACKEND=dconf

# openbox has started when with_display.sh runs the command
bash "$launcher" --wm bash -c '
  user=$1
  failed=0
  desktops=$(xdotool get_num_desktops)
  echo "desktops: $desktops"
  if [ "$desktops" = 7 ]; then echo "openbox read the user'"'"'s configuration"; failed=1; fi
  for name in HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_RUNTIME_DIR; do
    value=${!name-}
    echo "$name=$value"
    if [ -z "$value" ] || [ "${value#"$user"}" != "$value" ]; then echo "$name is the user'"'"'s or unset"; failed=1; fi
  done
  echo "DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS-}"
  case "${DBUS_SESSION_BUS_ADDRESS-}" in *"$user"*) echo "the command was given the user'"'"'s bus"; failed=1 ;; esac
  echo "GSETTINGS_BACKEND=${GSETTINGS_BACKEND-}"
  if [ "${GSETTINGS_BACKEND-}" != memory ]; then echo "GTK'"'"'s settings may go to the user'"'"'s store"; failed=1; fi
  exit "$failed"
' probe "$user"

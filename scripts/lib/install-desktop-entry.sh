#!/usr/bin/env bash
# Installs the per-user desktop entry com.sayloom.app.desktop with the icon set and makes it the
# handler of sayloom:// links: install-desktop-entry.sh EXECUTABLE ICON_FOLDER
# (ICON_FOLDER holds what tools/make_icons writes). Honours XDG_DATA_HOME and XDG_CONFIG_HOME.
set -euo pipefail
EXE="$1"
ICONS="$2"
DATA="${XDG_DATA_HOME:-$HOME/.local/share}"
APPS="$DATA/applications"
mkdir -p "$APPS"

for pair in 32x32:32x32.png 128x128:128x128.png 256x256:128x128@2x.png 512x512:512x512.png; do
  size="${pair%%:*}"
  file="${pair#*:}"
  mkdir -p "$DATA/icons/hicolor/$size/apps"
  cp "$ICONS/$file" "$DATA/icons/hicolor/$size/apps/com.sayloom.app.png"
done

# The Exec key's program: as it is when it needs no quoting (some openers do not undo quotes);
# else in double quotes with ", `, $ and \ escaped, then each \ doubled for the entry's string
# escaping. "%" is doubled so it is not read as a field code.
if printf '%s' "$EXE" | grep -Eq '^[A-Za-z0-9_./+-]+$'; then
  program="$EXE"
else
  program="\"$(printf '%s' "$EXE" | sed -e 's/\\/\\\\/g' -e 's/["`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')\""
fi
# StartupWMClass: the class of the application's windows (shell::kWindowClass), so that task bars
# and window switchers match them to this entry.
cat >"$APPS/com.sayloom.app.desktop.tmp" <<ENTRY
[Desktop Entry]
Type=Application
Name=Sayloom
Comment=Voice-to-text desktop application
Exec=$program %u
Icon=com.sayloom.app
Terminal=false
Categories=Utility;Accessibility;
MimeType=x-scheme-handler/sayloom;
StartupWMClass=Sayloom
ENTRY
mv "$APPS/com.sayloom.app.desktop.tmp" "$APPS/com.sayloom.app.desktop"

xdg-mime default com.sayloom.app.desktop x-scheme-handler/sayloom
command -v update-desktop-database >/dev/null && update-desktop-database "$APPS" >/dev/null 2>&1 || true

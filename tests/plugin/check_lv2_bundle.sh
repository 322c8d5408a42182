#!/usr/bin/env bash
# Checks that a built LV2 bundle is accepted by lilv under the URI we gave it, then runs audio
# through it in our own small host.
set -euo pipefail
bundle="$1"
uri="$2"
plugin_class="$3"
host_check="$4"
# The system folder brings the LV2 core vocabulary, without which no plug-in class is known.
export LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2"
lv2ls | grep -qxF "$uri" || { echo "lilv does not list $uri in $bundle"; lv2ls; exit 1; }
lv2info "$uri" >/dev/null
"$host_check" "$uri" "$plugin_class"

#!/usr/bin/env bash
# Checks a built LV2 bundle as hosts read it. Both modes first write the product's parameter
# table with its describe program.
#   description <bundle> <uri> <describe> <table> <description check> <name> <class> <email> <homepage>
#     <sidechain inputs>:
#     every Turtle file parses with a strict parser (serdi), lilv lists the plug-in under its URI,
#     and the description matches the table and has the given number of sidechain inputs.
#   host <bundle> <uri> <describe> <table> <host check> [--pass-through]:
#     runs our own lilv host over the bundle.
set -euo pipefail
. "$(dirname "$0")/../scripts/needs.sh"
needs serdi lv2ls lv2info
mode="$1" bundle="$2" uri="$3" describe="$4" table="$5" check="$6"
shift 6
# The system folder brings the LV2 core vocabulary, without which no plug-in class is known.
export LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2"
"$describe" "$table"

case "$mode" in
  description)
    for ttl in "$bundle"/*.ttl; do
      serdi -q -i turtle -o ntriples "$ttl" >/dev/null || { echo "$ttl is not valid Turtle"; exit 1; }
    done
    lv2ls | grep -qxF "$uri" || { echo "lilv does not list $uri in $bundle"; lv2ls; exit 1; }
    lv2info "$uri" >/dev/null
    exec "$check" "$table" "$uri" "$@"
    ;;
  host)
    exec "$check" "$uri" "$table" "$@"
    ;;
esac
echo "unknown mode $mode"
exit 1

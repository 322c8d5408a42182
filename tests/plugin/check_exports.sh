#!/bin/sh
# Checks that each plug-in binary exports exactly the symbols given for it and nothing else (hosts load
# several of our bundles into one process).
# Usage: check_exports.sh <binary> "<symbol> ..." [<binary> "<symbol> ..."]...
. "$(dirname "$0")/../scripts/needs.sh"
needs nm
status=0
while [ $# -ge 2 ]; do
  binary=$1
  expected=$(printf '%s\n' $2 | sort)
  shift 2
  exported=$(nm -D --defined-only "$binary" | awk '{ print $NF }' | sort) || { echo "cannot read $binary"; exit 1; }
  if [ "$exported" != "$expected" ]; then
    echo "$binary exports more or less than its entry points:"
    printf '%s\n' "$exported" | head -20
    status=1
  else
    echo "$binary exports only: $(echo $expected)"
  fi
done
exit $status

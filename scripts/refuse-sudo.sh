# Sourced by scripts/install.sh and scripts/test.sh after they cd to the tree's root:
# `refuse_sudo <script> <why>` stops a run under sudo (root, with SUDO_USER naming another user), whose
# build folders and installed files would belong to root, and says to run it as that user. Root itself
# (a CI runner, a root shell) goes on.
refuse_sudo() {
  if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    echo "Run $1 as yourself ($SUDO_USER), without sudo: $2" >&2
    exit 1
  fi
}

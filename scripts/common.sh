# Shared by scripts/run and scripts/test: install what the build needs, then configure and build.
set -euo pipefail
VH_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VH_BUILD=${VH_BUILD:-$VH_ROOT/build/${VH_BUILD_KIND:-test}}

# How long apt-get waits for another package installation (say, the unattended upgrades of a
# machine's first boot) to let go of its lock before it gives up; the lock files it may wait for.
VH_APT_LOCK_WAIT=${VH_APT_LOCK_WAIT:-900}
VH_APT_LOCKS=${VH_APT_LOCKS:-/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock}

# The processes that hold one of apt's locks now, from the kernel's table of file locks.
vh_apt_lock_holders() {
  local file inode
  for file in $VH_APT_LOCKS; do
    [ -e "$file" ] || continue
    inode=$(stat -c %i "$file") || continue
    awk -v inode="$inode" '{ n = split($6, at, ":"); if (at[n] == inode) print $5 }' /proc/locks 2>/dev/null
  done | sort -un | tr '\n' ' '
}

# apt-get, waiting for the lock rather than failing at once, and saying so when it is held.
vh_apt_get() {
  local holders
  holders=$(vh_apt_lock_holders)
  if [ -n "$holders" ]; then
    echo "Another package installation holds apt's lock (process ${holders% }); waiting up to $VH_APT_LOCK_WAIT s for it to finish..."
  fi
  ${VH_SUDO:-} apt-get -o DPkg::Lock::Timeout="$VH_APT_LOCK_WAIT" "$@"
}

vh_install_packages() {
  local missing=()
  while read -r pkg; do
    [ -z "$pkg" ] && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done < "$VH_ROOT/scripts/packages.txt"
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    VH_SUDO=""
    [ "$(id -u)" -ne 0 ] && VH_SUDO=sudo
    vh_apt_get update -qq
    DEBIAN_FRONTEND=noninteractive vh_apt_get install -y -qq "${missing[@]}"
  fi
}

# VH_JOBS: how many compiles (and, for the scripts that run tests, tests) at once; all the cores
# when unset.
vh_build() {
  cmake -S "$VH_ROOT" -B "$VH_BUILD" -G Ninja "$@"
  cmake --build "$VH_BUILD" -j "${VH_JOBS:-$(nproc)}"
}

#!/usr/bin/env bash
# scripts/common.sh's package install while another install holds apt's lock, and while none does:
# apt-get is always told to wait for the lock, and the player is told when it waits. apt-get and
# dpkg-query are stand-ins that record what they were asked; the lock is a file of the test's own.
set -uo pipefail
common=$1
work=$2
rm -rf "$work"
mkdir -p "$work/bin"
cat > "$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "$*" >> "$APT_LOG"
STUB
cat > "$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
exit 1
STUB
cat > "$work/bin/id" <<'STUB'
#!/usr/bin/env bash
echo 0
STUB
chmod +x "$work/bin/"*
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# One install: the output and apt-get's calls of it.
run_install() {
  rm -f "$work/apt.log"
  PATH="$work/bin:$PATH" APT_LOG="$work/apt.log" VH_APT_LOCKS="$work/lock-frontend $work/lists-lock" \
    bash -c "source '$common' && vh_install_packages" > "$work/out.txt" 2>&1
}

touch "$work/lock-frontend" "$work/lists-lock"

# Held: the wait is said, with the holder, before each call; both calls wait. The lock stays with
# flock alone (-o), so ending flock lets it go; its sleeping child would otherwise keep it.
flock -o "$work/lists-lock" sleep 30 &
holder=$!
# The holder is waited for until the kernel lists its lock (a loaded machine starts it late).
inode=$(stat -c %i "$work/lists-lock")
for _ in $(seq 600); do
  grep -q " $holder [0-9a-f]*:[0-9a-f]*:$inode " /proc/locks && break
  sleep 0.05
done
run_install || fail "the install failed while the lock was held: $(cat "$work/out.txt")"
grep -q "holds apt's lock (process [0-9]" "$work/out.txt" || fail "no word of the wait: $(cat "$work/out.txt")"
[ "$(grep -c "waiting up to 900 s" "$work/out.txt")" = 2 ] || fail "the wait not said before each call: $(cat "$work/out.txt")"
pkill -P "$holder" 2>/dev/null
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
grep -q -- "^-o DPkg::Lock::Timeout=900 update" "$work/apt.log" || fail "update does not wait: $(cat "$work/apt.log")"
grep -q -- "^-o DPkg::Lock::Timeout=900 install -y" "$work/apt.log" || fail "install does not wait: $(cat "$work/apt.log")"

# Free: nothing said about waiting; the calls still carry the option (another install may start
# between the look and the call), with the wait of the caller's choosing.
rm -f "$work/apt.log"
PATH="$work/bin:$PATH" APT_LOG="$work/apt.log" VH_APT_LOCKS="$work/lock-frontend $work/lists-lock" VH_APT_LOCK_WAIT=60 \
  bash -c "source '$common' && vh_install_packages" > "$work/out.txt" 2>&1 || fail "the install failed: $(cat "$work/out.txt")"
grep -q "waiting" "$work/out.txt" && fail "a wait said with no lock held: $(cat "$work/out.txt")"
[ "$(grep -c -- "^-o DPkg::Lock::Timeout=60 " "$work/apt.log")" = 2 ] || fail "the calls do not wait: $(cat "$work/apt.log")"

[ "$failures" = 0 ] && echo "passed"
exit "$failures"

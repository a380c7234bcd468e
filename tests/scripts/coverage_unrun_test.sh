#!/usr/bin/env bash
# scripts/coverage-unrun on a tiny program built with --coverage: of its two functions one runs,
# and the list must name exactly the other, whether the compiler was given the source's absolute
# path or a path relative to the build folder. A build from which gcov reads no function of the
# listed folders (only other folders' sources, or no notes at all) must fail, saying so.
#   coverage_unrun_test.sh SCRIPT WORK_DIR
set -uo pipefail
script=$1
work=$2
rm -rf "$work"
mkdir -p "$work/root/game" "$work/root/tools" "$work/root/build"
root=$(cd "$work/root" && pwd)
export VH_COVERAGE_FOLDERS=game
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cat >"$root/game/two.cpp" <<'EOF'
int Ran(int x) { return x + 1; }
int NeverRan(int x) { return x * 2; }
int main(int argc, char**) { return argc > 5 ? NeverRan(argc) : Ran(argc) - 2; }
EOF
cp "$root/game/two.cpp" "$root/tools/two.cpp"

# build NAME HOW: compiles game/two.cpp in build/NAME, the source named as HOW says (absolute or
# relative), or tools/two.cpp, a folder not listed (elsewhere).
build() {
  local dir="$root/build/$1" source flags=(--coverage -O1 -fno-inline)
  mkdir -p "$dir"
  case $2 in
    absolute) source="$root/game/two.cpp" ;;
    relative) source="../../game/two.cpp" ;;
    elsewhere) source="../../tools/two.cpp" ;;
  esac
  (cd "$dir" && g++ "${flags[@]}" -c "$source" -o two.o && g++ "${flags[@]}" two.o -o two) ||
    { echo "could not build $1"; exit 1; }
}

# expect_list NAME RUN WANTED...: the list from build/NAME (its program run once when RUN is yes)
# names exactly the WANTED functions.
expect_list() {
  local name=$1 run=$2 out got want
  shift 2
  [ "$run" = yes ] && "$root/build/$name/two"
  if ! out=$("$script" "$root/build/$name" "$root" 2>&1); then
    fail "$name: the script failed: $out"
    return
  fi
  got=$(printf '%s\n' "$out" | sed -n 's/^  //p')
  want=$(printf '%s\n' "$@")
  if [ "$got" != "$want" ]; then
    fail "$name: listed [$got], wanted [$want]"
  fi
  if ! printf '%s\n' "$out" | grep -qx "Functions of the program and the library that no test ran: $#"; then
    fail "$name: the count is not $#: $out"
  fi
}

# expect_failure NAME: the script fails on build/NAME and says it read no function.
expect_failure() {
  local name=$1 out
  if out=$("$script" "$root/build/$name" "$root" 2>&1); then
    fail "$name: the script succeeded on a build with no function read: $out"
  elif ! printf '%s\n' "$out" | grep -q "gcov read no function"; then
    fail "$name: failed without saying why: $out"
  fi
}

build absolute absolute
build relative relative
build never-run relative
build elsewhere elsewhere
"$root/build/elsewhere/two"
mkdir -p "$root/build/empty"

expect_list absolute yes "game/two.cpp:2  NeverRan(int)"
expect_list relative yes "game/two.cpp:2  NeverRan(int)"
expect_list never-run no "game/two.cpp:1  Ran(int)" "game/two.cpp:2  NeverRan(int)" "game/two.cpp:3  main"
expect_failure elsewhere
expect_failure empty

[ "$failures" -eq 0 ] && echo "coverage-unrun: all cases pass"
exit $((failures > 0))

#!/usr/bin/env bash
# tests/win32/under-wine against a stand-in for wine that fails the way
# Wine does when it cannot start a program (no output, a failure status,
# a line of its own on standard error) a given number of times.
#   under_wine_test.sh PATH_TO_UNDER_WINE
set -u
under_wine=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/wine" <<'STANDIN'
#!/usr/bin/env bash
# FAILS_TO_START: how many starts fail; PROGRAM_STATUS: the program's own.
count=$(cat "$STARTS" 2>/dev/null || echo 0)
echo $((count + 1)) >"$STARTS"
if [ "$count" -lt "$FAILS_TO_START" ]; then
  echo "wine: could not start $1 (stand-in)" >&2
  exit 5
fi
echo "Running main() of $1"
echo "the program's own error line" >&2
exit "$PROGRAM_STATUS"
STANDIN
chmod +x "$work/wine"

failures=0
# check NAME FAILS_TO_START PROGRAM_STATUS WANTED_STATUS WANTED_STARTS WANTED_STDERR_PATTERN...
check() {
  local name=$1 fails=$2 program=$3 wanted_status=$4 wanted_starts=$5 status=0 pattern
  shift 5
  rm -f "$work/starts"
  PATH="$work:$PATH" STARTS="$work/starts" FAILS_TO_START=$fails PROGRAM_STATUS=$program \
    "$under_wine" test.exe --flag >"$work/out" 2>"$work/err" || status=$?
  local problems=()
  [ "$status" -eq "$wanted_status" ] || problems+=("status $status, wanted $wanted_status")
  [ "$(cat "$work/starts")" -eq "$wanted_starts" ] || problems+=("$(cat "$work/starts") starts, wanted $wanted_starts")
  for pattern in "$@"; do
    grep -qF -- "$pattern" "$work/err" || problems+=("no line \"$pattern\" on standard error")
  done
  if [ "$wanted_status" -eq 0 ] || [ "$wanted_starts" -eq 2 ]; then
    [ "$(grep -c "Running main" "$work/out")" -le 1 ] || problems+=("the output of both starts was shown")
  fi
  if [ ${#problems[@]} -gt 0 ]; then
    failures=$((failures + 1))
    echo "FAILED $name: ${problems[*]}"
    echo "--- standard output:"; cat "$work/out"; echo "--- standard error:"; cat "$work/err"
  else
    echo "passed $name"
  fi
}

check "a program that passes" 0 0 0 1 "the program's own error line"
check "a program that fails says its status" 0 3 3 1 "under-wine: test.exe exited with status 3" \
  "the program's own error line"
check "a start that Wine failed is said and tried again" 1 0 0 2 \
  "under-wine: Wine ended test.exe with status 5 before it wrote anything; Wine said:" \
  "wine: could not start test.exe (stand-in)" "under-wine: starting it once more"
check "a second failed start fails the test, saying why" 2 0 5 2 \
  "under-wine: starting it once more" "wine: could not start test.exe (stand-in)" \
  "under-wine: test.exe exited with status 5"
[ "$failures" -eq 0 ]

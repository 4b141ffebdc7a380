#!/usr/bin/env bash
# Every test ctest lists carries what its suite declared (tests/suites.json,
# written by tvl_test_properties): its labels, its bound, the processors it
# counts and its environment, whatever discovered or added it; a test that
# no suite declares is told. Then `ctest -N -L '^LABEL$'` finds, for each
# label a suite declares, every test that carries it.
set -euo pipefail
build=${1:?usage: CheckRegistration.sh BUILD_DIR}
cd "$build"
suites=tests/suites.json
[ -f "$suites" ] || { echo "FAIL: $build/$suites is missing: configure the tree again"; exit 1; }
listed=$(mktemp)
trap 'rm -f "$listed"' EXIT
ctest --show-only=json-v1 >"$listed"
failed=0

# The suite of each test: the one that names it, runs its program or stands
# in for that program not built.
checked=$(jq -r --slurpfile suites "$suites" '
  $suites[0] as $s
  | .tests[]
  | . as $t
  | ([.properties[]? | {(.name): .value}] | add // {}) as $p
  | [$s[] | select((.tests | index($t.name)) != null
                   or (.command != "" and ($t.command // [])[0] == .command)
                   or $t.name == .suite + "_NOT_BUILT")] as $m
  | if ($m | length) == 0 then "FAIL: \($t.name): no suite declares it"
    else $m[0] as $d
      | [ (if (($p.LABELS // []) | sort) != ($d.labels | sort) then "labels \($p.LABELS // [])" else empty end),
          (if $p.TIMEOUT != $d.timeout then "timeout \($p.TIMEOUT // "none")" else empty end),
          (if ($p.PROCESSORS // 1) != $d.processors then "processors \($p.PROCESSORS // 1)" else empty end),
          (if ($p.ENVIRONMENT // []) != $d.environment then "environment \($p.ENVIRONMENT // [])" else empty end) ]
      | if length > 0 then "FAIL: \($t.name) of \($d.suite) carries " + join(", ") + ", not what \($d.suite) declares"
        else "ok" end
    end' "$listed")
tests=$(grep -c '^ok$' <<<"$checked" || true)
if grep -q '^FAIL' <<<"$checked"; then
  failed=1
  grep '^FAIL' <<<"$checked" | head -n 20
  echo "($(grep -c '^FAIL' <<<"$checked") tests in all)"
fi

# Each label a suite declares, and how many tests carry it.
while read -r label expected; do
  found=$(ctest -N -L "^${label}\$" | sed -n 's/^Total Tests: //p')
  if [ "${found:-0}" -eq 0 ]; then
    echo "FAIL: ctest -N -L '^${label}\$' finds no test"
    failed=1
  elif [ "$found" -ne "$expected" ]; then
    echo "FAIL: ctest -N -L '^${label}\$' finds $found tests, $expected carry the label"
    failed=1
  fi
done < <(jq -r --slurpfile suites "$suites" '
  [.tests[] | [.properties[]? | select(.name == "LABELS") | .value[]]] | flatten as $carried
  | [$suites[0][].labels[]] | unique[]
  | . as $l | "\($l) \([$carried[] | select(. == $l)] | length)"' "$listed")

[ $failed -eq 0 ] && echo "test registration: $tests tests carry what their suites declare; every declared label is found"
exit $failed

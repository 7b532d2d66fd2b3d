#!/usr/bin/env bash
# A one-node Slurm on this machine, only for this check: munged, slurmctld and slurmd with their
# key, configuration, sockets, state and logs in a fresh folder, on ports of their own. A small
# book runs as a 3-task array through submit.sh with the merge as its dependent job, and the
# merged library must equal the book solved in one process, hand for hand; then a small match
# the same way, its merged file equal to the single run's byte for byte. The daemons started
# here are stopped at the end, by their process ids.
#
#   tools/book/slurm_test.sh build/app/corvane-run
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
runner=$(realpath "${1:?usage: slurm_test.sh CORVANE_RUN}")
work=$(mktemp -d /tmp/corvane-slurm.XXXXXX)
chmod 755 "$work"
pids=()

cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "slurm book test: $*" >&2
  for f in "$work"/log/*.log "$work"/out/*.out; do [ -f "$f" ] && { echo "== $f"; tail -20 "$f"; } >&2; done
  exit 1
}

mkdir -p "$work"/{munge,state,spool,log,out,book}
chmod 700 "$work/munge"
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 600 "$work/munge/munge.key"
/usr/sbin/munged --force --socket="$work/munge/munge.socket" --key-file="$work/munge/munge.key" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/log/munged.log" \
  --seed-file="$work/munge/munged.seed"
for _ in $(seq 50); do [ -s "$work/munge/munged.pid" ] && break; sleep 0.1; done
pids+=("$(cat "$work/munge/munged.pid")")

host=$(hostname -s)
# Ports from the process id, away from the defaults (6817, 6818) of any real Slurm here.
port=$((20000 + $$ % 20000))
cat >"$work/slurm.conf" <<CONF
ClusterName=corvanebook
SlurmctldHost=$host
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge/munge.socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
MinJobAge=600
NodeName=$host CPUs=$(nproc) State=UNKNOWN
PartitionName=book Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$work/slurm.conf
/usr/sbin/slurmctld -f "$SLURM_CONF"
for _ in $(seq 100); do [ -s "$work/slurmctld.pid" ] && break; sleep 0.1; done
[ -s "$work/slurmctld.pid" ] || fail "slurmctld did not start"
pids+=("$(cat "$work/slurmctld.pid")")
/usr/sbin/slurmd -f "$SLURM_CONF"
for _ in $(seq 100); do [ -s "$work/slurmd.pid" ] && break; sleep 0.1; done
[ -s "$work/slurmd.pid" ] || fail "slurmd did not start"
pids+=("$(cat "$work/slurmd.pid")")
for _ in $(seq 300); do
  state=$(sinfo -h -N -o %t 2>/dev/null || true)
  [ "$state" = idle ] && break
  sleep 0.1
done
[ "$state" = idle ] || fail "the node did not come up (state: ${state:-none})"

# The book: 7 openings of pineapple at the smallest plan, so the shards hold 3, 2 and 2 hands.
plan="--samples 50 --screen-samples 10 --stage-samples 20 --limit 7"
export BOOK_RUNNER=$runner BOOK_DIR=$work/book BOOK_MODE=pineapple BOOK_ARGS=$plan
# Submits a 3-task array and its merge through submit.sh and waits for both to complete.
run_array() {
  local array merge merge_state s task
  read -r array merge < <(cd "$work/out" && "$here/submit.sh" 3 --chdir="$work/out")
  for _ in $(seq 1200); do
    merge_state=$(scontrol show job "$merge" 2>/dev/null | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p')
    case "$merge_state" in COMPLETED | FAILED | CANCELLED | TIMEOUT | NODE_FAIL | OUT_OF_MEMORY) break ;; esac
    sleep 0.2
  done
  [ "$merge_state" = COMPLETED ] || fail "the merge job ended as ${merge_state:-unknown}"
  for task in 0 1 2; do
    s=$(scontrol show job "${array}_$task" | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p')
    [ "$s" = COMPLETED ] || fail "array task $task ended as $s"
  done
}
run_array
grep -q '"complete":true' "$work"/out/corvane-book-merge-*.out || fail "the merge is incomplete"

# shellcheck disable=SC2086
"$runner" book --out "$work/single.sqlite" --mode pineapple $plan >/dev/null
# Every stored value, reals as SQLite's exact text; the row ids aside.
hands="SELECT s.hero_key, s.hero_cards_json, s.seed, s.samples, s.screen_samples, s.policy,
  quote(s.fl_value), quote(s.effective_stack), s.max_refantasy, s.best_set_key, quote(s.best_ev),
  quote(s.best_ci95), s.archetype, s.features_json, c.rank, c.set_key, c.top_json, c.mid_json,
  c.bot_json, quote(c.ev), quote(c.ci95), quote(c.ev_loss), quote(c.loss_ci95), c.samples,
  quote(c.foul_pct), quote(c.opponent_foul_pct), quote(c.fantasyland_pct),
  quote(c.avg_royalties), quote(c.row_points), quote(c.royalty_net), quote(c.fantasyland_net)
  FROM solutions s JOIN candidates c ON c.solution_id = s.id ORDER BY s.hero_key, c.rank"
sqlite3 "$work/single.sqlite" "$hands" >"$work/single.txt"
sqlite3 "$work/book/book.sqlite" "$hands" >"$work/merged.txt"
[ "$(sqlite3 "$work/book/book.sqlite" 'SELECT COUNT(*) FROM solutions')" = 7 ] || fail "the merged book does not hold 7 hands"
diff "$work/single.txt" "$work/merged.txt" >&2 || fail "the merged book differs from the single run"
echo "slurm book test: 3 array tasks and the merge equal the single run ($(wc -l <"$work/merged.txt") candidate rows)"

# A match through the same scripts: six three-handed deals of the solver against a policy.
match="--a fast:30 --b policy:v1 --players 3 --deals 6 --seed 5"
mkdir -p "$work/match"
export BOOK_COMMAND=match BOOK_DIR=$work/match BOOK_ARGS=$match
run_array
# shellcheck disable=SC2086
"$runner" match --out "$work/match-single.jsonl" --mode pineapple $match >/dev/null 2>&1
cmp "$work/match-single.jsonl" "$work/match/match.jsonl" >&2 || fail "the merged match differs from the single run"
echo "slurm book test: the match's 3 array tasks and the merge equal the single run ($(($(wc -l <"$work/match/match.jsonl") - 1)) deals)"

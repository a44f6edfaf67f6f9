# The processors' time as /proc/stat counts it, and the share of it (in %) that the host of
# this guest took away between two such readings (steal time): what no program here can
# keep its ticks through. Sourced by scripts/wine-gui-test and tests/xvfb/phases_under_xvfb.sh;
# a phase missed twice while the host took at least steal_limit % is not judged.
cpu_times() { head -1 /proc/stat; }
steal_limit=${PHASE_STEAL_LIMIT:-0.5}
steal_share() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    n = split(a, x, " "); split(b, y, " "); total = 0
    for (i = 2; i <= n; i++) total += y[i] - x[i]
    printf "%.1f", (total > 0 ? (y[9] - x[9]) * 100 / total : 0) }'
}

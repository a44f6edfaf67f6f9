#!/usr/bin/env bash
# The real server sends sACN unicast, sACN multicast and Art-Net to OLA's daemon inside a
# private network namespace; olad's values and Wireshark's decoding of every packet are checked.
#
#   olad-receives.sh SERVER PUBLISHER
#
# Exit 0 passed, 1 failed, 77 skipped (no olad, tshark, or namespace).
set -uo pipefail
server=$1
publisher=$2
for tool in olad ola_patch ola_dev_info tshark curl python3 setpriv ip unshare; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

if [ "${TESS_OLA_INSIDE:-}" != 1 ]; then
  # Everything below runs in network and process namespaces of its own: nothing it sends
  # can leave, and whatever it started ends with it, however it ends (a test's timeout
  # included), since the kernel ends every process of the namespace with its first.
  namespaces=(unshare --net --pid --fork --mount-proc --kill-child)
  if ! "${namespaces[@]}" true 2>/dev/null; then echo "SKIP: no network namespace"; exit 77; fi
  TESS_OLA_INSIDE=1 exec "${namespaces[@]}" "$0" "$@"
fi

fail() { echo "FAIL: $*"; status=1; }
status=0
work=$(mktemp -d /tmp/tess-ola-XXXXXX)
user=nobody
group=$(id -gn nobody 2>/dev/null || echo nogroup)
as_user() { setpriv --reuid="$user" --regid="$group" --clear-groups env HOME="$work/ola" "$@"; }
pids=()
# Ends a process this script started and waits for it: its signal (SIGTERM unless given),
# then SIGKILL after 10 s.
stop() {
  kill "-${2:-TERM}" "$1" 2>/dev/null || return 0
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}
cleanup() {
  for pid in "${pids[@]}"; do stop "$pid"; done
  [ "$status" = 0 ] && rm -rf "$work"
  if [ "$status" != 0 ]; then
    echo "kept: $work"
    [ -n "${TESS_OLA_DUMP:-}" ] && tshark -r "$work/capture.pcapng" --enable-heuristic acn 2>/dev/null | head -40
  fi
}
trap cleanup EXIT

# The network: a veth pair, the server on one end and olad on the other, the sACN groups
# routed through the server's end.
ip link set lo up
ip link add tess0 type veth peer name tess1 || { echo "SKIP: no veth pair"; exit 77; }
ip addr add 198.18.0.1/24 dev tess0
ip addr add 198.18.0.2/24 dev tess1
ip link set tess0 up
ip link set tess1 up
ip route add 239.255.0.0/16 dev tess0
# Both ends are this namespace's own: olad's end takes packets from the server's address.
for conf in all tess1; do
  sysctl -qw net.ipv4.conf.$conf.rp_filter=0
  sysctl -qw net.ipv4.conf.$conf.accept_local=1
done

# olad, as an ordinary user with its own configuration folder: only E1.31 and Art-Net.
mkdir -p "$work/ola"
chmod 755 "$work"
chown "$user" "$work/ola"
# olad itself is the background job (exec), so that $! is olad and stopping it stops olad;
# it answers only once it is up and this very olad holds the RPC port. No DNS-SD: there is no
# Avahi daemon in here, and olad retries it without end.
start_olad() {
  (exec setpriv --reuid="$user" --regid="$group" --clear-groups env HOME="$work/ola" \
     olad --config-dir "$work/ola" -l 2 --no-register-with-dns-sd >>"$work/olad.log" 2>&1) &
  olad_pid=$!
  for _ in $(seq 50); do
    kill -0 "$olad_pid" 2>/dev/null || return 1
    as_user ola_dev_info >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}
start_olad || { fail "olad did not start: $(tail -3 "$work/olad.log")"; exit 1; }
# The first run writes every plugin's configuration file.
for _ in $(seq 50); do [ -f "$work/ola/ola-e131.conf" ] && [ -f "$work/ola/ola-artnet.conf" ] && break; sleep 0.2; done
sleep 0.5
stop "$olad_pid"
for conf in "$work"/ola/ola-*.conf; do
  case "$conf" in
    */ola-e131.conf|*/ola-artnet.conf|*/ola-server.conf|*/ola-universe.conf|*/ola-port.conf) ;;
    *) sed -i 's/^enabled = .*/enabled = false/' "$conf" ;;
  esac
done
sed -i 's/^ip = .*/ip = 198.18.0.2/' "$work/ola/ola-e131.conf" "$work/ola/ola-artnet.conf"
sed -i 's/^net = .*/net = 0/; s/^subnet = .*/subnet = 0/' "$work/ola/ola-artnet.conf"
start_olad || { fail "olad did not start again: $(tail -3 "$work/olad.log")"; exit 1; }
pids+=("$olad_pid")

devices=$(as_user ola_dev_info)
e131=$(sed -n 's/^Device \([0-9]*\): E1.31.*/\1/p' <<<"$devices" | head -1)
artnet=$(sed -n 's/^Device \([0-9]*\): ArtNet.*/\1/p' <<<"$devices" | head -1)
[ -n "$e131" ] && [ -n "$artnet" ] || { fail "no E1.31 or Art-Net device: $devices"; exit 1; }
# sACN universes 1..4 to OLA universes 1..4; Art-Net port-addresses 7 and 8 to 7 and 8.
for u in 1 2 3 4; do as_user ola_patch -d "$e131" -p $((u - 1)) -i -u "$u"; done
as_user ola_patch -d "$artnet" -p 0 -i -u 7
as_user ola_patch -d "$artnet" -p 1 -i -u 8

# Every packet of the two protocols the server sends, on every card of the namespace.
tshark -q -i any -f "src host 198.18.0.1 and (udp port 5568 or udp port 6454)" -w "$work/capture.pcapng" \
  >"$work/tshark.log" 2>&1 &
tshark_pid=$!
pids+=("$tshark_pid")
for _ in $(seq 50); do grep -q "Capturing on" "$work/tshark.log" && break; sleep 0.1; done

# Universes 1 to 4 as the publisher writes them, each of its own pattern.
python3 - "$work/universes.txt" <<'PY'
import sys
lines = []
for u in range(1, 9):
    lines.append("".join("%02X" % ((i * (2 * u + 1) + u) % 256) for i in range(512)))
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
PY
# TESS_OLA_RUN runs the programs through another launcher (the Windows ones through wine,
# olad-receives-wine.sh); there the regions last only while the publisher runs.
run=(${TESS_OLA_RUN:-})
if [ ${#run[@]} -eq 0 ]; then
  "$publisher" --mode file --file "$work/universes.txt" --once || { fail "publisher"; exit 1; }
else
  "${run[@]}" "$publisher" --mode file --file "$work/universes.txt" --rate 10 --duration 120 \
    >"$work/publisher.log" 2>&1 &
  pids+=("$!")
fi

# The server: host A sACN 1 and 2 unicast from DMX1DMX2 (its second universe from byte 513),
# host B sACN multicast 3 and 4 from ON OFF SET, host C Art-Net 7 and 8 from DMX3DMX4.
mkdir -p "$work/bin"
cp "$server" "$work/bin/"
cat >"$work/bin/hosts.ini" <<INI
[MainData]
TmrFriq=20
TCPRadioButton=0
UDPRadioButton=1
portUDPClient=20001
portUDPServer=20002
[Hosts]
EditClientA=198.18.0.2
EditClientB=198.18.0.2
EditClientC=198.18.0.2
EditClientD=127.0.0.74
[Universal]
ComboBoxA=1
ComboBoxB=7
ComboBoxC=2
ComboBoxD=1
[Sending]
CheckBoxA=1
CheckBoxB=1
CheckBoxC=1
CheckBoxD=0
[Outputs]
ProtocolA=sACN
UniverseA=1
ProtocolB=sACN multicast
UniverseB=3
ProtocolC=Art-Net
UniverseC=7
Interface=198.18.0.1
INI
(cd "$work" && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" \
   exec "${run[@]}" "$work/bin/$(basename "$server")" >"$work/server.log" 2>&1) &
server_pid=$!
sleep "${TESS_OLA_SETTLE:-3}"

# olad's values against the universes the texts and the selectors give.
python3 - "$work/universes.txt" <<'PY' || status=1
import json, sys, urllib.request
texts = open(sys.argv[1]).read().split("\n")
def universe(n):
    t = texts[n - 1]
    return [int(t[2 * i:2 * i + 2], 16) for i in range(512)]
on_off = [0 if i % 2 == 0 else 255 for i in range(512)]
expected = {1: universe(1), 2: universe(2), 3: on_off, 4: on_off, 7: universe(3), 8: universe(4)}
bad = 0
for ola, values in expected.items():
    got = json.load(urllib.request.urlopen("http://127.0.0.1:9090/get_dmx?u=%d" % ola, timeout=10))["dmx"]
    if got != values:
        bad += 1
        first = next((i for i in range(512) if i >= len(got) or got[i] != values[i]), None)
        print("FAIL: OLA universe %d differs from channel %s: got %s" % (ola, first, got[:8]))
    else:
        print("ok: OLA universe %d holds the 512 values expected" % ola)
sys.exit(1 if bad else 0)
PY

# The end: SIGTERM, then the termination packets.
# TESS_OLA_STOP closes the program as its operator would, where a signal does not.
if [ -n "${TESS_OLA_STOP:-}" ]; then ${TESS_OLA_STOP} >/dev/null 2>&1; else kill -TERM "$server_pid"; fi
for _ in $(seq 300); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$server_pid" 2>/dev/null; then
  fail "the server did not end within 30 s of being told to"
  stop "$server_pid" KILL
fi
wait "$server_pid" 2>/dev/null
sleep 0.5
stop "$tshark_pid" INT

cid=$(tr -d '\n' <"$work/bin/sacn-cid.txt" 2>/dev/null)
[ -n "$cid" ] || fail "no sacn-cid.txt beside hosts.ini"
python3 - "$work/capture.pcapng" "$cid" "${TESS_OLA_HOSTNAME:-$(hostname)}" <<'PY' || status=1
import subprocess, sys, collections
capture, cid, host = sys.argv[1:4]
TSHARK = ["tshark", "-r", capture, "--enable-heuristic", "acn", "-o", "acn.dmx_enable:TRUE"]
SACN = ["ip.dst", "acn.cid", "acn.dmx.source_name", "acn.dmx.priority", "acn.dmx.universe",
        "acn.dmx.seq_number", "acn.dmx.option_s"]
ART = ["ip.dst", "artnet.output.universe", "artnet.output.sequence", "artnet.output.length"]
names = ["frame.protocols"] + SACN + ART[1:]
out = subprocess.run(TSHARK + ["-T", "fields", "-E", "separator=|"] +
                     sum((["-e", n] for n in names), []),
                     capture_output=True, text=True, check=True).stdout
bad = []
sacn, art, total = [], [], 0
for line in out.splitlines():
    row = line.split("|")
    total += 1
    protocols = row[0].split(":")
    if "_ws.malformed" in protocols or "_ws.expert" in protocols:
        bad.append("frame %d: %s" % (total, row[0]))
    if "acn" in protocols and row[5]:
        sacn.append(row[1:1 + len(SACN)])
    elif "artnet" in protocols and row[1 + len(SACN)]:
        art.append([row[1]] + row[1 + len(SACN):])
if len(sacn) + len(art) != total:
    bad.append("%d packets captured, %d decoded as E1.31 and %d as Art-Net" % (total, len(sacn), len(art)))
expert = subprocess.run(TSHARK + ["-q", "-z", "expert"],
                        capture_output=True, text=True).stdout
if "Malformed" in expert or "Warning" in expert or "Error" in expert:
    bad.append("expert information: " + expert)
streams = collections.defaultdict(list)
for dst, c, name, prio, uni, seq, term in sacn:
    if c.lower() != cid.lower(): bad.append("CID " + c)
    if name != "Tessavirel Server on " + host: bad.append("source name " + repr(name))
    if prio != "100": bad.append("priority " + prio)
    streams[(dst, int(uni))].append((int(seq), term in ("1", "True")))
want = {("198.18.0.2", 1), ("198.18.0.2", 2), ("239.255.0.3", 3), ("239.255.0.4", 4)}
if set(streams) != want:
    bad.append("sACN streams %s" % sorted(streams))
for key, packets in streams.items():
    # Multicast is captured leaving and arriving; each copy keeps the order.
    seen = []
    for seq, term in packets:
        if not seen or seen[-1][0] != seq: seen.append((seq, term))
    for (a, _), (b, _) in zip(seen, seen[1:]):
        if b != (a + 1) % 256: bad.append("%s: sequence %d after %d" % (key, b, a)); break
    ends = [t for _, t in seen[-3:]]
    if ends != [True, True, True] or any(t for _, t in seen[:-3]):
        bad.append("%s: not three stream-terminated packets at the end: %s" % (key, seen[-5:]))
arts = collections.defaultdict(list)
for dst, uni, seq, length in art:
    if dst != "198.18.0.2" or length != "512": bad.append("Art-Net to %s, length %s" % (dst, length))
    arts[int(uni)].append(int(seq))
if set(arts) != {7, 8}: bad.append("Art-Net universes %s" % sorted(arts))
for uni, seqs in arts.items():
    # A socket bound to its card (the Windows program under Wine) sends through the veth
    # pair: captured leaving and arriving, each copy in order, as multicast is.
    seqs = [q for i, q in enumerate(seqs) if i == 0 or q != seqs[i - 1]]
    for a, b in zip(seqs, seqs[1:]):
        if b != (a % 255) + 1: bad.append("Art-Net %d: sequence %d after %d" % (uni, b, a)); break
for line in bad[:20]: print("FAIL: " + line)
print("ok: %d E1.31 and %d Art-Net packets decoded" % (len(sacn), len(art)))
sys.exit(1 if bad else 0)
PY
[ "$status" = 0 ] && echo "PASS"
exit "$status"

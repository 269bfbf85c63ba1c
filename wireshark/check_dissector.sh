#!/bin/sh
# Checks the Wireshark dissector against datagrams of known meaning.
#
#   sh check_dissector.sh [DISSECTOR [TSHARK]]
#
# DISSECTOR defaults to $RFIDREADER_LUA, else the one built in build/ (the
# build makes it of rfidreader.lua.in and the program's table of kinds);
# TSHARK to $TSHARK, else tshark on the PATH. text2pcap and mergecap
# come from $TEXT2PCAP and $MERGECAP, else from the PATH. The tables are read
# from $RFIDREADER_TESTS, else test/ beside this script:
#
#   datagrams.txt  one datagram per line: name, source port, destination port,
#                  bytes. They become one capture file, in that order, with
#                  synthesized Ethernet, IPv4 and UDP headers.
#   expected.txt   run, datagram name, field, expected value. A run is a set of
#                  tshark options (below). The field is a tshark field name,
#                  whose value (all occurrences, joined by ",") must equal the
#                  expected text; or "line", for a line of the datagram's
#                  packet details (tshark -V) that must be there. "" expects
#                  nothing; a value in double quotes keeps its blanks.
#
# With RFIDREADER_CAPTURE=FILE the capture is also kept in FILE.
#
# Reads and writes files only: no capture from an interface, no socket.
# Fails on any mismatch and on any Lua error in tshark's output or errors.
# Exit status: 0 all checks passed, 1 a check failed, 2 a tool or file is
# missing or tshark could not run.

set -u

here=$(cd "$(dirname "$0")" && pwd)
lua=${1:-${RFIDREADER_LUA:-$here/../build/wireshark/rfidreader.lua}}
tshark=${2:-${TSHARK:-tshark}}
text2pcap=${TEXT2PCAP:-text2pcap}
mergecap=${MERGECAP:-mergecap}
tables=${RFIDREADER_TESTS:-$here/test}

die() {
    echo "check_dissector: $*" >&2
    exit 2
}

[ -r "$lua" ] || die "cannot read the dissector '$lua' (build it: cmake --build build --target rfidreader_lua)"
for table in "$tables/datagrams.txt" "$tables/expected.txt"; do
    [ -r "$table" ] || die "cannot read the table '$table'"
done
for tool in "$tshark" "$text2pcap" "$mergecap"; do
    command -v "$tool" >/dev/null 2>&1 || die "'$tool' not found (Debian packages tshark and wireshark-common)"
done

# The tshark options of each run named in expected.txt.
run_options() {
    case $1 in
        std) echo "" ;;
        moved) echo "-o rfidreader.port:40002" ;;
        *) return 1 ;;
    esac
}

work=$(mktemp -d "${TMPDIR:-/tmp}/check_dissector.XXXXXX") || die "cannot make a temporary folder"
trap 'rm -rf "$work"' EXIT
trap 'exit 2' HUP INT TERM

# Datagrams become capture files, one for each run of lines with the same
# ports (text2pcap gives all packets of a file the same UDP header), joined
# in table order.
: >"$work/names"
count=0
parts=0
ports=
flush() {
    [ -n "$ports" ] || return 0
    parts=$((parts + 1))
    "$text2pcap" -q -u "$ports" -4 192.0.2.10,192.0.2.20 "$work/packets.txt" \
        "$work/$(printf 'part%04d' "$parts").pcapng" >/dev/null 2>"$work/text2pcap.err" \
        || die "text2pcap failed: $(cat "$work/text2pcap.err")"
}
while read -r name sport dport bytes; do
    case $name in '' | '#'*) continue ;; esac
    if [ "$sport,$dport" != "$ports" ]; then
        flush
        ports=$sport,$dport
        : >"$work/packets.txt"
    fi
    count=$((count + 1))
    echo "$name" >>"$work/names"
    # Each datagram is one hex dump line at offset 0, which starts a packet.
    echo "$bytes" | awk '{
        out = ""
        for (i = 1; i <= NF; i++) {
            token = toupper($i)
            if (token ~ /^[0-9A-F][0-9A-F]\*[0-9]+$/) {
                for (n = substr(token, 4) + 0; n > 0; n--) out = out " " substr(token, 1, 2)
            } else if (token ~ /^([0-9A-F][0-9A-F])+$/) {
                for (j = 1; j < length(token); j += 2) out = out " " substr(token, j, 2)
            } else {
                print "bad byte token \"" $i "\"" > "/dev/stderr"; exit 1
            }
        }
        print "000000" out
    }' >>"$work/packets.txt" || die "datagram '$name': bad bytes"
done <"$tables/datagrams.txt"
flush
[ "$count" -gt 0 ] || die "no datagrams in $tables/datagrams.txt"
"$mergecap" -a -F pcapng -w "$work/all.pcapng" "$work"/part[0-9]*.pcapng 2>"$work/mergecap.err" \
    || die "mergecap failed: $(cat "$work/mergecap.err")"
# Keep the capture for a look in Wireshark when asked to.
if [ -n "${RFIDREADER_CAPTURE:-}" ]; then
    cp "$work/all.pcapng" "$RFIDREADER_CAPTURE" || die "cannot write '$RFIDREADER_CAPTURE'"
fi

# Nothing of the user's Wireshark set-up (preferences, disabled protocols,
# personal plugins) may change what is checked.
mkdir -p "$work/home" "$work/config"
HOME=$work/home
WIRESHARK_CONFIG_DIR=$work/config
export HOME WIRESHARK_CONFIG_DIR

passed=0
failed=0
runs=$(awk '!/^[[:space:]]*(#|$)/ { print $1 }' "$tables/expected.txt" | sort -u)
for run in $runs; do
    options=$(run_options "$run") || die "expected.txt names an unknown run '$run'"
    fields=$(awk -v run="$run" '$1 == run && $3 != "line" && !seen[$3]++ { printf " -e %s", $3 }' \
        "$tables/expected.txt")
    # shellcheck disable=SC2086 # options and fields are lists of words
    "$tshark" -n -X "lua_script:$lua" $options -r "$work/all.pcapng" \
        -T fields -E separator=/t -E occurrence=a -E aggregator=, -E quote=n \
        -e frame.number $fields >"$work/$run.fields" 2>"$work/$run.err" \
        || die "tshark failed in run '$run': $(cat "$work/$run.err")"
    frames=$(wc -l <"$work/$run.fields")
    [ "$frames" -eq "$count" ] || die "the capture holds $frames frames for $count datagrams"
    # shellcheck disable=SC2086
    "$tshark" -n -X "lua_script:$lua" $options -r "$work/all.pcapng" -V \
        >"$work/$run.details" 2>>"$work/$run.err" \
        || die "tshark -V failed in run '$run': $(cat "$work/$run.err")"

    # A Lua error never passes, whatever the tables say; nor does a read past
    # the end of a datagram, which Wireshark reports as a malformed packet.
    if grep -n -i -E 'lua error|lua: |error during loading|malformed packet' \
        "$work/$run.err" "$work/$run.details" "$work/$run.fields" >"$work/lua.err"; then
        echo "FAIL run $run: Lua error or malformed packet:"
        sed 's/^/    /' "$work/lua.err"
        failed=$((failed + 1))
    else
        passed=$((passed + 1))
    fi

    awk -F '\t' -v run="$run" -v fieldlist="$fields" -v counts="$work/counts" \
        -v names="$work/names" -v details="$work/$run.details" -v values="$work/$run.fields" '
        function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
        BEGIN {
            n = 0
            while ((getline line < names) > 0) frame[line] = ++n
            nf = split(fieldlist, words, " ")
            columns = 1
            for (i = 2; i <= nf; i += 2) column[words[i]] = ++columns
            while ((getline line < values) > 0) {
                c = split(line, cell, "\t")
                for (f in column) value[cell[1], f] = (column[f] <= c) ? cell[column[f]] : ""
                seen[cell[1]] = 1
            }
            current = 0
            while ((getline line < details) > 0) {
                if (line ~ /^Frame [0-9]+:/) { split(line, w, /[ :]/); current = w[2] }
                detail[current, trim(line)] = 1
            }
            passed = failed = 0
        }
        /^[ \t]*(#|$)/ { next }
        {
            # run, name, field, then the expected text (the rest of the line)
            line = $0
            gsub(/\t/, " ", line)
            split(line, w, " ")
            if (w[1] != run) next
            name = w[2]; field = w[3]
            rest = line
            for (i = 1; i <= 3; i++) { sub(/^ */, "", rest); sub(/^[^ ]+/, "", rest) }
            want = trim(rest)
            if (want ~ /^".*"$/) want = substr(want, 2, length(want) - 2)
            if (!(name in frame)) {
                printf "FAIL %s %s: no datagram of that name\n", run, name; failed++; next
            }
            f = frame[name]
            if (field == "line") {
                if ((f, want) in detail) passed++
                else { printf "FAIL %s %s (frame %d): no details line \"%s\"\n", run, name, f, want; failed++ }
                next
            }
            got = (f, field) in value ? value[f, field] : ""
            if (got == want) passed++
            else {
                printf "FAIL %s %s (frame %d) %s: expected \"%s\", got \"%s\"\n", run, name, f, field, want, got
                failed++
            }
        }
        END { print passed, failed > counts }' "$tables/expected.txt" || die "awk failed in run '$run'"
    read -r run_passed run_failed <"$work/counts" || die "no counts from run '$run'"
    passed=$((passed + run_passed))
    failed=$((failed + run_failed))
done

echo "dissector: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

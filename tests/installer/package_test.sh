#!/usr/bin/env bash
# The Windows Installer packages, end to end. Builds the x64 package (with
# its symbols archive), an upgrade of it, a signed rebuild of the same
# version (a certificate made here) and a package of the other architecture
# from a copy of dist/win64, checks their tables against the installer's
# validation rules (ice_check.py) and, in a fresh Wine prefix:
#   installs only the configurator (ADDLOCAL), then every feature, removes
#   one and adds it again (REMOVE, ADDLOCAL), checking the files, PATH and
#   MODULES, UPS 1's settings (factory where there were none, kept where
#   there were), the UPS library finding its model files through PATH from
#   a program outside the install directory, the Start-menu shortcut
#   starting the configurator with its library, the services registered
#   and running; repairs and upgrades, each keeping changed settings and
#   schedule lists; removes with KEEPSETTINGS=1 (the user's files stay),
#   reinstalls, removes plainly (nothing left); installs with the setup
#   program (/S) and removes again; installs into another directory.
# Beside that: the services' description, preshutdown time-out and recovery
# read back from the service manager (the package's registration and
# upsshut --install give the same), the folders' access list, the firewall
# rule (or the log line saying the system has no firewall interface), the
# same-version rebuild replacing the installed product, the other
# architecture's package refused, KEEPSETTINGS=1 from another directory and
# the next installation going there, a shutdown client set up from the
# command line (SERVER, KEYFILE) and changed with upsshut --server, the setup
# program's kept install source serving a repair. Prints the time of each
# installation, upgrade and removal and the package sizes.
# Builds the x86 package from dist/win32 when that is built and checks its
# tables. Where dist/win64 has no upssrv.exe or upsshut.exe yet, a stand-in
# service (argument 1) takes its place, so the service path is exercised.
# Usage: package_test.sh STUB_SERVICE_EXE WORK_DIR PROBE_EXE  (CVX_SOURCE_DIR set;
# CVX_INSTALLER_DIST64 may name another suite directory than dist/win64)
set -uo pipefail
stub=$1
work=$2
probe=$3
src=${CVX_SOURCE_DIR:?}
wine_run=$src/cmake/wine-run
fail=0
ok() { echo "ok   $1"; }
bad() {
    echo "FAIL $1"
    fail=1
}
check() { # description command...
    local d=$1
    shift
    if "$@"; then
        ok "$d"
    else
        bad "$d"
        return 1
    fi
}
left() { [ -e "$1" ] && find "$1" | sed 's/^/     left: /'; }

rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX=$work/prefix
cleanup() {
    /usr/lib/wine/wineserver -k 2>/dev/null
    /usr/lib/wine/wineserver -w 2>/dev/null
}
trap cleanup EXIT

version=$(sed -nE 's/^project\(Corvantix VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' "$src/CMakeLists.txt")
IFS=. read -r vmaj vmin vpat <<<"$version"
next=$vmaj.$vmin.$((vpat + 1))

# --- Packages ------------------------------------------------------------
cp -r "${CVX_INSTALLER_DIST64:-$src/dist/win64}" "$work/dist64"
for s in upssrv upsshut; do
    if [ ! -f "$work/dist64/$s.exe" ]; then
        cp "$stub" "$work/dist64/$s.exe"
        echo "note: no $s.exe in dist/win64 yet; a stand-in service takes its place"
    fi
done
pkg() { "$src/scripts/package" --no-build "$@" >"$work/package.log" 2>&1 || { cat "$work/package.log"; return 1; }; }
t=$SECONDS
pkg --out "$work" --dist64 "$work/dist64" x64 || bad "x64 package built"
echo "time: package with symbols archive $((SECONDS - t)) s"
pkg --no-symbols --out "$work/next" --version "$next" --dist64 "$work/dist64" x64 || bad "x64 upgrade package built"
# A rebuild of the same version (another product code), signed with a
# certificate made here.
openssl req -x509 -newkey rsa:2048 -nodes -subj "/CN=Corvantix test signer" -days 2 \
    -keyout "$work/signer.key" -out "$work/signer.pem" >/dev/null 2>&1
echo test-pass >"$work/signer.pass"
openssl pkcs12 -export -inkey "$work/signer.key" -in "$work/signer.pem" -out "$work/signer.pfx" \
    -passout file:"$work/signer.pass" >/dev/null 2>&1
pkg --no-symbols --out "$work/rebuild" --sign "$work/signer.pfx" --sign-password-file "$work/signer.pass" \
    --dist64 "$work/dist64" x64 || bad "signed rebuild of the same version built"
# The other architecture's package (its programs do not matter: it is
# refused before anything of it runs).
pkg --no-symbols --out "$work/other" --dist32 "$work/dist64" --build32 "$(dirname "$(dirname "$stub")")" x86 ||
    bad "x86 package built"
msi=$work/Corvantix-$version-x64.msi
msi_next=$work/next/Corvantix-$next-x64.msi
msi_same=$work/rebuild/Corvantix-$version-x64.msi
msi_other=$work/other/Corvantix-$version-x86.msi
[ -f "$msi" ] && [ -f "$msi_next" ] && [ -f "$msi_same" ] && [ -f "$msi_other" ] || { echo "FAIL no packages"; exit 1; }
echo "size: $(du -k "$msi" | cut -f1) KiB package, $(du -k "$work/Corvantix-$version-x64-setup.exe" | cut -f1) KiB setup program (x64)"

# Stripped programs, their debug information in the symbols archive.
symbols=$work/Corvantix-$version-x64-symbols.tar.xz
check "symbols archive holds the service's and the custom action's debug information" \
    test "$(tar -tJf "$symbols" 2>/dev/null | grep -cE '^(\./)?(upssrv\.exe|qvlups01\.dll|cvxsetup\.dll)\.debug$')" = 3
check "shipped programs carry no debug information" \
    test -z "$(x86_64-w64-mingw32-objdump -h "$work/dist64/upssrv.exe" "$work/dist64/cvxcfg04.exe" | grep -F .debug_info)"

# Signatures: the package, the setup program and a program inside.
verify() { osslsigncode verify -CAfile "$work/signer.pem" -in "$1" >/dev/null 2>&1; }
check "signed package verifies" verify "$msi_same"
check "signed setup program verifies" verify "$work/rebuild/Corvantix-$version-x64-setup.exe"
mkdir -p "$work/extract"
(cd "$work/extract" && msiextract "$msi_same" >/dev/null 2>&1)
signed_exe=$(find "$work/extract" -name upssrv.exe | head -1)
check "signed package holds signed programs" verify "${signed_exe:-missing}"
check "unsigned package's programs carry no signature" sh -c "! osslsigncode verify -CAfile '$work/signer.pem' \
    -in '$work/dist64/upssrv.exe' >/dev/null 2>&1"

# --- Tables of a package (both architectures) -----------------------------
table() { msiinfo export "$1" "$2" | tr -d '\r' | tail -n +4; }
check_tables() { # msi arch distdir
    local m=$1 arch=$2 dist=$3 f n v attrs
    local tpl
    tpl=$(msiinfo suminfo "$m" | sed -n 's/^Template: //p')
    if [ "$arch" = x86 ]; then
        check "$arch: platform of the package is Intel ($tpl)" test "${tpl%%;*}" = Intel
    else
        check "$arch: platform of the package is x64 ($tpl)" test "${tpl%%;*}" = x64
    fi
    check "$arch: product version $version" \
        grep -qx "ProductVersion	$version" <(table "$m" Property)
    # Every program and library of the suite directory, with its version.
    for f in "$dist"/*.exe "$dist"/*.dll; do
        n=$(basename "$f")
        v=$(table "$m" File | awk -F'\t' -v n="$n" '{ sub(/.*\|/, "", $3) } $3 == n { print $5 }')
        check "$arch: $n packaged with file version $version.0" test "$v" = "$version.0"
    done
    for f in "$dist"/upscfg*.cfg "$dist"/lang/*.lng; do
        n=$(basename "$f")
        check "$arch: $n packaged" grep -qE "	([^	|]*\|)?$n	" <(table "$m" File)
    done
    check "$arch: PATH and MODULES values" test "$(table "$m" Registry |
        awk -F'\t' '$3 == "Software\\Quorvel\\Corvantix" && $2 == 2 { print $4 "=" $5 }' | sort |
        tr '\n' ' ')" = "MODULES=#[CVXMODULES] PATH=[INSTALLDIR] "
    check "$arch: Start-menu shortcut to the configurator for UPS 1" test "$(table "$m" Shortcut |
        awk -F'\t' '{ print $2 "|" $5 "|" $6 }')" = "ProgramMenuDir|[#cvxcfg04.exe]|1"
    # The installer's validation rules, as far as the tables tell.
    python3 "$(dirname "$0")/ice_check.py" "$m" "$arch" || fail=1
    # Upgrades: this architecture's versions up to this one, this one
    # included, are replaced; a newer one and the other architecture's are
    # only detected (and refused by the launch conditions).
    local up
    up=$(table "$m" Upgrade | awk -F'\t' '{ print $2 "-" $3 "-" $5 "-" $7 }' | sort | tr '\n' ' ')
    check "$arch: upgrade table ($up)" test "$up" = "0.0.0--258-CVXOTHERARCH 0.0.0-$version-769-WIX_UPGRADE_DETECTED $version--2-WIX_DOWNGRADE_DETECTED "
    check "$arch: the other architecture refused, a newer version refused" test "$(table "$m" LaunchCondition |
        cut -f1 | sort | tr '\n' '|')" = "Installed OR NOT CVXOTHERARCH|Installed OR NOT WIX_DOWNGRADE_DETECTED|"
    local rep fin
    rep=$(table "$m" InstallExecuteSequence | awk -F'\t' '$1 == "RemoveExistingProducts" { print $3 }')
    fin=$(table "$m" InstallExecuteSequence | awk -F'\t' '$1 == "InstallFinalize" { print $3 }')
    check "$arch: an upgrade removes the older version after installing" test "${rep:-0}" -gt "${fin:-0}"
    check "$arch: removal of the user's files of UPS 1 listed" \
        grep -q "	poweroff.qvl	CVXPURGE001	2" <(table "$m" RemoveFile)
    local svc=0 stop wait remove
    for s in upssrv upsshut; do [ -f "$dist/$s.exe" ] && svc=$((svc + 1)); done
    stop=$(table "$m" InstallExecuteSequence | awk -F'\t' '$1 == "StopServices" { print $3 }')
    wait=$(table "$m" InstallExecuteSequence | awk -F'\t' '$1 == "WaitServices" { print $3 }')
    remove=$(table "$m" InstallExecuteSequence | awk -F'\t' '$1 == "RemoveFiles" { print $3 }')
    if [ "$svc" -gt 0 ]; then
        check "$arch: service processes waited for between stopping and removing files" \
            test "${stop:-0}" -lt "${wait:-0}" -a "${wait:-0}" -lt "${remove:-0}"
    fi
    # Each service: started without waiting, stopped and removed waiting.
    check "$arch: $svc service(s) installed and controlled" test "$(table "$m" ServiceInstall 2>/dev/null |
        wc -l)-$(table "$m" ServiceControl 2>/dev/null | wc -l)" = "$svc-$((2 * svc))"
}

check_tables "$msi" x64 "$work/dist64"
if [ -f "$src/dist/win32/cvxcfg04.exe" ]; then
    if "$src/scripts/package" --no-build --out "$work" x86 >/dev/null; then
        check_tables "$work/Corvantix-$version-x86.msi" x86 "$src/dist/win32"
        check "x86: setup program built" test "$(head -c 2 "$work/Corvantix-$version-x86-setup.exe")" = MZ
    else
        bad "x86 package built"
    fi
else
    echo "note: dist/win32 not built; the x86 package is not checked"
fi

# --- Installed in a fresh prefix ------------------------------------------
"$wine_run" cmd /c exit >/dev/null 2>&1 # creates the prefix
drive=$WINEPREFIX/drive_c
inst=$drive/Program\ Files/Corvantix
winpath() { sed 's#/#\\#g' <<<"Z:$1"; }
winmsi=$(winpath "$msi")
winmsi_next=$(winpath "$msi_next")
# msiexec with a verbose log in $work/last.log (and each run's in
# msiexec-N.log, kept after a failure); generous deadline (a hang, not
# slowness, fails). The time of the run in $took.
took=0
runs=0
msiexec() {
    local t=$SECONDS rc
    rm -f "$work/last.log"
    (cd "$drive" && timeout 600 "$wine_run" msiexec "$@" /qn /l*v "$(winpath "$work/last.log")" \
        </dev/null >/dev/null 2>&1)
    rc=$?
    took=$((SECONDS - t))
    runs=$((runs + 1))
    cp "$work/last.log" "$work/msiexec-$runs.log" 2>/dev/null
    return $rc
}
logged() { # text [log]: the installer's log (default: the last run's) has the text
    local log=${2:-$work/last.log}
    tr -d '\r' <"$log" 2>/dev/null | grep -aqF "$1"
}
regval() { # name -> value text of HKLM\Software\Quorvel\Corvantix
    "$wine_run" reg query 'HKLM\Software\Quorvel\Corvantix' /v "$1" 2>/dev/null | tr -d '\r' |
        awk -v n="$1" '$1 == n { $1 = ""; $2 = ""; sub(/^  */, ""); print }'
}
service_state() { "$wine_run" sc query "$1" 2>/dev/null | tr -d '\r' | awk '$1 == "STATE" { print $4 }'; }
service_start() {
    "$wine_run" reg query "HKLM\\System\\CurrentControlSet\\Services\\$1" /v Start 2>/dev/null |
        tr -d '\r' | awk '$1 == "Start" { print $3 }'
}
# The services start without the installer waiting for them: a service is
# given a generous while to come up.
running() {
    local i
    for i in $(seq 1 120); do
        [ "$(service_state "$1")" = RUNNING ] && return 0
        sleep 1
    done
    return 1
}
# Products the installer knows (of either architecture).
products() { "$wine_run" reg query 'HKLM\Software\Classes\Installer\Products' 2>/dev/null | tr -d '\r' |
    grep -ciE 'Products\\[0-9a-f]{32}$'; }
probe() { "$wine_run" "$probe" "$@" 2>/dev/null | tr -d '\r'; }

msiexec /i "$winmsi" ADDLOCAL=Configurator
check "configurator alone: install succeeds" test $? -eq 0
echo "time: first installation (configurator) ${took} s"
check "configurator alone: MODULES is the client's flag (4)" test "$(regval MODULES)" = 0x4
check "configurator alone: PATH is the install directory" \
    test "$(regval PATH)" = 'C:\Program Files\Corvantix\'
check "configurator alone: program, library and language files" \
    test -f "$inst/cvxcfg04.exe" -a -f "$inst/cvxcfg.dll" -a -f "$inst/lang/01-en.lng"
check "configurator alone: no UPS library" test ! -e "$inst/qvlups01.dll"
check "configurator alone: factory settings of UPS 1 where there were none" \
    cmp -s "$inst/001/upssrv.cfg" "$src/installer/factory/upssrv.cfg"
check "configurator alone: no service registered" test -z "$(service_start CvxUpsSrv)"
# Administrators and SYSTEM may change the settings, Users only read them.
# (Wine keeps no access list of its own on a file system without extended
# attributes: there it reports the Unix rights, and only the action's log
# line can be checked.)
for d in 'C:\Program Files\Corvantix\' 'C:\Program Files\Corvantix\001\'; do
    check "access list set on $d" logged "cvxsetup: access list set: $d"
    acl=$(probe acl "$d")
    if grep -qF 'D:P' <<<"$acl"; then
        check "access list of $d ($acl)" test -n "$(grep -F '(A;OICI;FA;;;SY)' <<<"$acl" |
            grep -F '(A;OICI;FA;;;BA)' | grep -E '\(A;OICI;(0x1200a9|FRFX);;;BU\)')"
    else
        echo "note: Wine reports the Unix rights of $d ($acl)"
    fi
done

# The Start-menu shortcut, started as the shell would, from elsewhere: with
# neither the service nor the shutdown client installed the configurator
# ends with code 1 at once, after loading its library from the install
# directory.
lnk=$(find "$drive" -name 'Corvantix Configurator.lnk' | head -1)
check "Start-menu shortcut created" test -n "$lnk"
if [ -n "$lnk" ]; then
    mapfile -t target < <(python3 "$(dirname "$0")/lnk_target.py" "$lnk")
    check "shortcut starts cvxcfg04.exe 1 (${target[0]} ${target[1]:-})" \
        test "${target[0]}|${target[1]:-}" = 'C:\Program Files\Corvantix\cvxcfg04.exe|1'
    out=$(cd "$drive/windows" && WINEDEBUG=+loaddll timeout 120 "$wine_run" "${target[0]}" ${target[1]:-} 2>&1 </dev/null)
    rc=$?
    check "configurator from the shortcut ends with code 1 (got $rc)" test $rc -eq 1
    check "configurator from the shortcut loaded its library from the install directory" \
        grep -qF 'Loaded L"C:\\Program Files\\Corvantix\\cvxcfg.dll"' <<<"$out"
fi

# The monitoring service listens where its settings say: on the loopback
# address and free ports, so that it meets nothing else on this machine.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
listen_port=
loopback_options() { # file: appends the service's listening options
    listen_port=$(free_port)
    printf '\r\n[OPTIONS]\r\nLISTENADDR = 127.0.0.1\r\nLISTENPORT = %s\r\nHTTPADDR = 127.0.0.1\r\nHTTPPORT = %s\r\n' \
        "$listen_port" "$(free_port)" >>"$1"
}
loopback_options "$inst/001/upssrv.cfg"
cp "$inst/001/upssrv.cfg" "$work/upssrv.before"
msiexec /i "$winmsi" ADDLOCAL=ALL
check "all features added: install succeeds" test $? -eq 0
cp "$work/last.log" "$work/all-features.log"
echo "time: all features added ${took} s"
check "all features added: the existing settings of UPS 1 kept" cmp -s "$inst/001/upssrv.cfg" "$work/upssrv.before"
check "all features: MODULES has the service, shutdown client and client flags (7)" \
    test "$(regval MODULES)" = 0x7
for f in qvlups01.dll serialport.dll simport.dll upsctl.exe upssrv.exe upsshut.exe \
    $(cd "$work/dist64" && ls upscfg*.cfg scenarios/*.cfg); do
    [ -f "$inst/$f" ] || bad "all features: $f installed"
done
for s in CvxUpsSrv upsshut; do
    check "service $s registered to start automatically" test "$(service_start $s)" = 0x2
    check "service $s running" running $s
done

# The other architecture's package is refused while this one is installed.
# (Here, before any upgrade: Wine's removal of the older version within an
# upgrade drops the newer one's registration under the upgrade code too,
# after which no package finds it.)
msiexec /i "$(winpath "$msi_other")"
check "x86 package refused where the x64 one is installed" test $? -ne 0
check "refusal leaves the x64 product alone" test "$(products)|$(regval PATH)" = '1|C:\Program Files\Corvantix\'

# The services as the service manager holds them: the package's
# registration gives what the programs' own --install gives.
want_recovery='reset=86400
actions=restart/10000,restart/30000,restart/60000
on-errors=1'
svc_cfg() { probe service "$1" | grep -E '^(description|preshutdown|reset|actions|on-errors)='; }
srv_cfg=$(svc_cfg CvxUpsSrv)
shut_cfg=$(svc_cfg upsshut)
check "CvxUpsSrv: description and preshutdown time-out" test "$(grep -E '^(description|preshutdown)=' <<<"$srv_cfg")" = \
    "description=Watches the UPS, tells the shutdown clients and switches the UPS off and on.
preshutdown=15000"
# (Wine takes the recovery actions but keeps none to report: there the
# action's log line is what can be checked.)
for s in CvxUpsSrv upsshut; do
    cfg=$srv_cfg
    [ $s = upsshut ] && cfg=$shut_cfg
    if grep -q '^actions=unreadable' <<<"$cfg"; then
        check "$s: recovery set (the log says so)" \
            logged "cvxsetup: service $s: description, preshutdown time-out and recovery set" "$work/all-features.log"
    else
        check "$s: restarted after each failure, count reset after a day" \
            test "$(grep -E '^(reset|actions|on-errors)=' <<<"$cfg")" = "$want_recovery"
    fi
done
check "upsshut: description" grep -qx 'description=Shuts this computer down when the monitoring service says so.' <<<"$shut_cfg"
"$wine_run" sc stop upsshut >/dev/null 2>&1
sleep 2
(cd "$drive" && "$wine_run" 'C:\Program Files\Corvantix\upsshut.exe' --uninstall >/dev/null 2>&1
    "$wine_run" 'C:\Program Files\Corvantix\upsshut.exe' --install >/dev/null 2>&1)
check "upsshut --install registers the service as the package does" test "$(svc_cfg upsshut)" = "$shut_cfg"
"$wine_run" sc start upsshut >/dev/null 2>&1
check "upsshut running again" running upsshut

# The firewall rule of the service's port, on its listening address; where
# Wine has no firewall interface the action says so in the log and the
# installation goes on.
msiexec /i "$winmsi" REINSTALL=UpsService REINSTALLMODE=omus
# (Wine's firewall interface takes rules but keeps none: there the action's
# log line tells what it made.)
fw=$(probe firewall "Corvantix UPS monitoring service")
if [ "$fw" = "no firewall interface" ]; then
    check "firewall: no interface here, and the log says so" logged "cvxsetup: no Windows Firewall interface"
else
    check "firewall rule made for TCP to upssrv.exe on 127.0.0.1 port $listen_port" logged \
        "cvxsetup: firewall rule made: TCP in to C:\\Program Files\\Corvantix\\upssrv.exe on 127.0.0.1 port $listen_port"
    if [ "$fw" != none ]; then
        check "firewall rule read back ($(tr '\n' ' ' <<<"$fw"))" test "$fw" = \
            "program=C:\\Program Files\\Corvantix\\upssrv.exe
protocol=6
ports=$listen_port
addresses=127.0.0.1"
    fi
fi

# Features removed and added again on the installed suite: MODULES follows.
msiexec /i "$winmsi" REMOVE=Configurator
check "configurator removed: succeeds" test $? -eq 0
check "configurator removed: MODULES is service and shutdown client (3)" test "$(regval MODULES)" = 0x3
check "configurator removed: program and shortcut gone, library kept" test ! -e "$inst/cvxcfg04.exe" -a \
    -z "$(find "$drive" -name 'Corvantix Configurator.lnk')" -a -f "$inst/cvxcfg.dll"
msiexec /i "$winmsi" ADDLOCAL=Configurator
check "configurator added again: MODULES 7" test "$(regval MODULES)" = 0x7

# The installed UPS library, loaded by a program outside the install
# directory, finds its model files through PATH: the simulated UPS is
# identified and named from its model file.
mkdir -p "$drive/probe"
cp "$inst/upsctl.exe" "$drive/probe/"
out=$(cd "$drive/probe" && SIMPORT_SCENARIO='C:\Program Files\Corvantix\demo-scenario.cfg' timeout 120 \
    "$wine_run" 'C:\probe\upsctl.exe' --lib 'C:\Program Files\Corvantix\qvlups01.dll' \
    --port-lib 'C:\Program Files\Corvantix\simport.dll' --seconds 2 --connect-timeout 10 2>&1 </dev/null)
rc=$?
check "UPS library outside the install directory finds the model files (rc $rc)" \
    test $rc -eq 0 -a -n "$(grep -E 'name "[^"]+"' <<<"$out")"
rm -rf "$drive/probe"

# A user's settings and schedule lists survive a repair and an upgrade.
sed -i 's/^PORT_NUMBER = 1\r$/PORT_NUMBER = 7\r/' "$inst/001/upssrv.cfg"
echo user-list >"$inst/001/poweroff.qvl"
echo user-client >"$inst/upsshut.cfg"
rm -f "$inst/upscfg01.cfg" # a damaged installation that the repair mends
user_kept() {
    grep -q '^PORT_NUMBER = 7' "$inst/001/upssrv.cfg" && grep -q '^LISTENADDR = 127' "$inst/001/upssrv.cfg" &&
        grep -q user-list "$inst/001/poweroff.qvl" &&
        grep -q user-client "$inst/upsshut.cfg"
}
msiexec /i "$winmsi" REINSTALL=ALL REINSTALLMODE=amus
check "repair (every file rewritten) succeeds" test $? -eq 0
echo "time: repair ${took} s"
check "repair keeps the user's settings and schedule list" user_kept
check "repair restores a missing model file" test -f "$inst/upscfg01.cfg"

# The upgrade waits for no running service: the older version's removal
# leaves the newer version's services alone.
msiexec /i "$winmsi_next"
check "upgrade to $next succeeds" test $? -eq 0
echo "time: upgrade ${took} s"
check "upgrade waited for no service process for 20 s" sh -c "! grep -aqF 'still runs after 20 s' '$work/last.log'"
check "upgrade keeps the user's settings and schedule list" user_kept
check "upgrade leaves one product installed" test "$(products)" = 1
check "upgrade keeps PATH and MODULES" test "$(regval PATH)|$(regval MODULES)" = 'C:\Program Files\Corvantix\|0x7'
check "upgrade: services still running" running CvxUpsSrv

# Removal that keeps the user's files, then a plain one that keeps nothing.
msiexec /x "$winmsi_next" KEEPSETTINGS=1
check "removal with KEEPSETTINGS=1 succeeds" test $? -eq 0
echo "time: removal ${took} s"
check "KEEPSETTINGS=1 keeps the user's settings and schedule list" user_kept
check "KEEPSETTINGS=1 still removes the programs" \
    test ! -e "$inst/cvxcfg.dll" -a ! -e "$inst/qvlups01.dll" || left "$inst"
check "KEEPSETTINGS=1 keeps PATH for the next installation" test "$(regval PATH)" = 'C:\Program Files\Corvantix\'
check "services removed" test -z "$(service_start CvxUpsSrv)$(service_start upsshut)"

msiexec /i "$winmsi_next"
check "reinstall over kept settings succeeds" test $? -eq 0
check "reinstall keeps the user's settings" user_kept

# A rebuild of the same version replaces the installed one (a downgrade
# from $next is refused first).
msiexec /i "$(winpath "$msi_same")"
check "an older version is refused" test $? -ne 0
msiexec /x "$winmsi_next" KEEPSETTINGS=1
msiexec /i "$winmsi"
check "install of $version succeeds" test $? -eq 0
msiexec /i "$(winpath "$msi_same")"
check "same-version rebuild (signed) installs over it" test $? -eq 0
echo "time: same-version rebuild ${took} s"
check "same-version rebuild leaves one product installed" test "$(products)" = 1
check "same-version rebuild keeps the user's settings" user_kept
check "same-version rebuild: services running" running CvxUpsSrv

msiexec /x "$(winpath "$msi_same")"
check "plain removal succeeds" test $? -eq 0
check "plain removal leaves no install directory" test ! -e "$inst" || left "$inst"
check "plain removal leaves no Start-menu entry" \
    test -z "$(find "$drive" -iname '*Corvantix*' 2>/dev/null)"
no_key() { ! "$wine_run" reg query "$1" >/dev/null 2>&1; }
check "plain removal leaves no Quorvel key" no_key 'HKLM\Software\Quorvel'
check "plain removal leaves no product registered" test "$(products)" = 0
check "plain removal leaves no service" test -z "$(service_start CvxUpsSrv)$(service_start upsshut)"
check "plain removal leaves no component registered" test -z "$("$wine_run" reg query \
    'HKLM\Software\Microsoft\Windows\CurrentVersion\Installer\UserData\S-1-5-18\Components' 2>/dev/null |
    tr -d '\r' | grep '{\|\\' | while read -r k; do "$wine_run" reg query "$k" 2>/dev/null; done | grep -i corvantix)"
fw=$(probe firewall "Corvantix UPS monitoring service")
check "plain removal leaves no firewall rule ($fw)" test "$fw" = none -o "$fw" = "no firewall interface"

# The interactive setup program, run silently: every feature through msiexec;
# a settings file of UPS 1 put there before any installation is kept. The
# package it installs from stays where a repair finds it.
setup=$work/Corvantix-$version-x64-setup.exe
check "setup program carries version $version.0" test "$(python3 - "$setup" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.find(struct.pack("<I", 0xFEEF04BD))
if at >= 0:
    ms, ls = struct.unpack_from("<II", data, at + 8)
    print("%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF))
PY
)" = "$version.0"
mkdir -p "$inst/001"
cp "$src/installer/factory/upssrv.cfg" "$inst/001/upssrv.cfg"
loopback_options "$inst/001/upssrv.cfg"
cp "$inst/001/upssrv.cfg" "$work/upssrv.before"
(cd "$drive" && timeout 600 "$wine_run" "$(winpath "$setup")" /S </dev/null >/dev/null 2>&1)
check "setup program /S succeeds" test $? -eq 0
check "setup program installs every feature (MODULES 7)" test "$(regval MODULES)" = 0x7
check "setup program: settings of UPS 1 made before the installation kept" \
    cmp -s "$inst/001/upssrv.cfg" "$work/upssrv.before"
check "setup program: service running" running CvxUpsSrv
kept=$drive/ProgramData/Corvantix/Setup/Corvantix-$version-x64.msi
check "setup program keeps the package as the install source" test -f "$kept"
code=$(msiinfo export "$msi" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" { print $2 }')
rm -f "$inst/upscfg01.cfg"
msiexec /i "$code" REINSTALL=ALL REINSTALLMODE=vomus
check "repair by product code from the kept source succeeds" test $? -eq 0
check "repair by product code restores a missing model file" test -f "$inst/upscfg01.cfg"
msiexec /x "$code"
check "removal after the setup program leaves no install directory" test ! -e "$inst" || left "$inst"
# (The removal lists the kept package for deletion; Wine still holds it open
# then and leaves it.)
[ -e "$kept" ] && echo "note: the kept package is still there after the removal (Wine holds it open)"
rm -rf "$drive/ProgramData/Corvantix"

# Another install directory: PATH names it, and the removal empties it;
# with KEEPSETTINGS=1 the next installation goes there again and finds the
# kept settings.
other='C:\UPS\Corvantix\'
odir=$drive/UPS/Corvantix
msiexec /i "$winmsi" ADDLOCAL=Configurator "INSTALLDIR=$other"
check "install into C:\UPS\Corvantix succeeds" test $? -eq 0
check "PATH names the chosen install directory" test "$(regval PATH)" = "$other"
check "the suite in the chosen install directory" \
    test -f "$odir/cvxcfg04.exe" -a -f "$odir/001/upssrv.cfg" -a ! -e "$inst"
echo user-list >"$odir/001/poweroff.qvl"
msiexec /x "$winmsi" KEEPSETTINGS=1
check "KEEPSETTINGS=1 from C:\UPS\Corvantix: PATH still names it" test "$(regval PATH)" = "$other"
msiexec /i "$winmsi" ADDLOCAL=Configurator
check "the next installation goes to C:\UPS\Corvantix" test -f "$odir/cvxcfg04.exe" -a ! -e "$inst"
check "the next installation finds the kept schedule list" grep -q user-list "$odir/001/poweroff.qvl"
msiexec /x "$winmsi"
# (Wine leaves the emptied directory itself when it is not the default one.)
check "removal from the chosen install directory leaves no file" \
    test -z "$(find "$odir" -type f 2>/dev/null)" || left "$odir"
check "removal from the chosen install directory leaves no PATH" test -z "$(regval PATH)"

# A shutdown client set up from the command line, as Group Policy or a
# management tool would: the server and the key from a file (on a share in
# practice); the key shows in no log. upsshut --server changes the server.
printf 'deployed key 42 for every client\r\n' >"$work/ups.key"
msiexec /i "$winmsi" ADDLOCAL=ShutdownClient SERVER=upsmaster:6000 "KEYFILE=$(winpath "$work/ups.key")" FIREWALL=0
check "client deployment succeeds" test $? -eq 0
cfg=$(tr -d '\r' <"$inst/upsshut.cfg" 2>/dev/null)
check "client deployment: server name and port in upsshut.cfg" test "$(grep -E '^SERVER_(NAME|IP|PORT) =' <<<"$cfg" |
    sort | tr '\n' '|')" = "SERVER_IP = |SERVER_NAME = upsmaster|SERVER_PORT = 6000|"
check "client deployment: the key stored" test "$(probe key 'C:\Program Files\Corvantix\cvxcfg.dll' \
    'C:\Program Files\Corvantix\')" = "key=deployed key 42 for every client"
check "client deployment: the key in no file or log in clear" test -z "$(grep -rlaF 'deployed key 42 for every client' "$inst" \
    "$work/last.log")"
check "client deployment: service running" running upsshut
out=$(cd "$drive" && "$wine_run" 'C:\Program Files\Corvantix\upsshut.exe' --server 10.1.2.3 2>&1)
check "upsshut --server 10.1.2.3 ($out)" test "$(tr -d '\r' <"$inst/upsshut.cfg" | grep -E '^SERVER_(NAME|IP|PORT) =' |
    sort | tr '\n' '|')" = "SERVER_IP = 10.1.2.3|SERVER_NAME = |SERVER_PORT = 6000|"
msiexec /x "$winmsi"
msiexec /i "$winmsi" ADDLOCAL=ShutdownClient 'SERVER=no such host name at all'
check "client deployment with a bad server fails" test $? -ne 0
check "a failed deployment leaves nothing installed" test "$(products)" = 0 -a ! -e "$inst/upsshut.exe"

cleanup
trap - EXIT
if [ $fail -eq 0 ]; then
    rm -rf "$work" # the prefix and packages; kept after a failure to look into
    echo "installer package tests passed"
else
    echo "installer package tests FAILED (prefix and packages kept in $work)"
fi
exit $fail

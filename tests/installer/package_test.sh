#!/usr/bin/env bash
# The Windows Installer packages, end to end. Builds the x64 package (and an
# upgrade of it) from a copy of dist/win64 and, in a fresh Wine prefix:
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
# Builds the x86 package from dist/win32 when that is built and checks its
# tables. Where dist/win64 has no upssrv.exe or upsshut.exe yet, a stand-in
# service (argument 1) takes its place, so the service path is exercised.
# Usage: package_test.sh STUB_SERVICE_EXE WORK_DIR   (CVX_SOURCE_DIR set;
# CVX_INSTALLER_DIST64 may name another suite directory than dist/win64)
set -uo pipefail
stub=$1
work=$2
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
"$src/scripts/package" --no-build --out "$work" --dist64 "$work/dist64" x64 >/dev/null || bad "x64 package built"
"$src/scripts/package" --no-build --out "$work/next" --version "$next" --dist64 "$work/dist64" x64 >/dev/null ||
    bad "x64 upgrade package built"
msi=$work/Corvantix-$version-x64.msi
msi_next=$work/next/Corvantix-$next-x64.msi
[ -f "$msi" ] && [ -f "$msi_next" ] || { echo "FAIL no packages"; exit 1; }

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
        v=$(table "$m" File | awk -F'\t' -v n="$n" '$3 == n { print $5 }')
        check "$arch: $n packaged with file version $version.0" test "$v" = "$version.0"
    done
    for f in "$dist"/upscfg*.cfg "$dist"/lang/*.lng; do
        n=$(basename "$f")
        check "$arch: $n packaged" grep -q "	$n	" <(table "$m" File)
    done
    check "$arch: PATH and MODULES values" test "$(table "$m" Registry |
        awk -F'\t' '$3 == "Software\\Quorvel\\Corvantix" && $2 == 2 { print $4 "=" $5 }' | sort |
        tr '\n' ' ')" = "MODULES=#[CVXMODULES] PATH=[INSTALLDIR] "
    attrs=$(table "$m" Component | awk -F'\t' '$1 == "FactorySettings" { print $4 }')
    local want=$((16 + 128))
    [ "$arch" = x64 ] && want=$((want + 256))
    check "$arch: factory settings permanent and never overwritten ($attrs)" test "$attrs" = "$want"
    check "$arch: Start-menu shortcut to the configurator for UPS 1" test "$(table "$m" Shortcut |
        awk -F'\t' '{ print $2 "|" $5 "|" $6 }')" = "ProgramMenuDir|Configurator|1"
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
    check "$arch: $svc service(s) installed and controlled" test "$(table "$m" ServiceInstall 2>/dev/null |
        wc -l)-$(table "$m" ServiceControl 2>/dev/null | wc -l)" = "$svc-$svc"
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
winmsi=$(sed 's#/#\\#g' <<<"Z:$msi")
winmsi_next=$(sed 's#/#\\#g' <<<"Z:$msi_next")
msiexec() { (cd "$drive" && "$wine_run" msiexec "$@" /qn </dev/null >/dev/null 2>&1); }
regval() { # name -> value text of HKLM\Software\Quorvel\Corvantix
    "$wine_run" reg query 'HKLM\Software\Quorvel\Corvantix' /v "$1" 2>/dev/null | tr -d '\r' |
        awk -v n="$1" '$1 == n { $1 = ""; $2 = ""; sub(/^  */, ""); print }'
}
service_state() { "$wine_run" sc query "$1" 2>/dev/null | tr -d '\r' | awk '$1 == "STATE" { print $4 }'; }
service_start() {
    "$wine_run" reg query "HKLM\\System\\CurrentControlSet\\Services\\$1" /v Start 2>/dev/null |
        tr -d '\r' | awk '$1 == "Start" { print $3 }'
}

msiexec /i "$winmsi" ADDLOCAL=Configurator
check "configurator alone: install succeeds" test $? -eq 0
check "configurator alone: MODULES is the client's flag (4)" test "$(regval MODULES)" = 0x4
check "configurator alone: PATH is the install directory" \
    test "$(regval PATH)" = 'C:\Program Files\Corvantix\'
check "configurator alone: program, library and language files" \
    test -f "$inst/cvxcfg04.exe" -a -f "$inst/cvxcfg.dll" -a -f "$inst/lang/01-en.lng"
check "configurator alone: no UPS library" test ! -e "$inst/qvlups01.dll"
check "configurator alone: factory settings of UPS 1 where there were none" \
    cmp -s "$inst/001/upssrv.cfg" "$src/installer/factory/upssrv.cfg"
check "configurator alone: no service registered" test -z "$(service_start CvxUpsSrv)"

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
loopback_options() { # file: appends the service's listening options
    printf '[OPTIONS]\r\nLISTENADDR = 127.0.0.1\r\nLISTENPORT = %s\r\nHTTPADDR = 127.0.0.1\r\nHTTPPORT = %s\r\n' \
        "$(free_port)" "$(free_port)" >>"$1"
}
loopback_options "$inst/001/upssrv.cfg"
cp "$inst/001/upssrv.cfg" "$work/upssrv.before"
msiexec /i "$winmsi" ADDLOCAL=ALL
check "all features added: install succeeds" test $? -eq 0
check "all features added: the existing settings of UPS 1 kept" cmp -s "$inst/001/upssrv.cfg" "$work/upssrv.before"
check "all features: MODULES has the service, shutdown client and client flags (7)" \
    test "$(regval MODULES)" = 0x7
for f in qvlups01.dll serialport.dll simport.dll upsctl.exe upssrv.exe upsshut.exe \
    $(cd "$work/dist64" && ls upscfg*.cfg scenarios/*.cfg); do
    [ -f "$inst/$f" ] || bad "all features: $f installed"
done
for s in CvxUpsSrv upsshut; do
    check "service $s registered to start automatically" test "$(service_start $s)" = 0x2
    check "service $s running" test "$(service_state $s)" = RUNNING
done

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
check "repair keeps the user's settings and schedule list" user_kept
check "repair restores a missing model file" test -f "$inst/upscfg01.cfg"

msiexec /i "$winmsi_next"
check "upgrade to $next succeeds" test $? -eq 0
check "upgrade keeps the user's settings and schedule list" user_kept
check "upgrade leaves one product installed" test "$("$wine_run" reg query \
    'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' 2>/dev/null | grep -c '{')" = 1
check "upgrade keeps PATH and MODULES" test "$(regval PATH)|$(regval MODULES)" = 'C:\Program Files\Corvantix\|0x7'
check "upgrade: services still running" test "$(service_state CvxUpsSrv)" = RUNNING

# Removal that keeps the user's files, then a plain one that keeps nothing.
msiexec /x "$winmsi_next" KEEPSETTINGS=1
check "removal with KEEPSETTINGS=1 succeeds" test $? -eq 0
check "KEEPSETTINGS=1 keeps the user's settings and schedule list" user_kept
check "KEEPSETTINGS=1 still removes the programs and values" \
    test ! -e "$inst/cvxcfg.dll" -a ! -e "$inst/qvlups01.dll" -a -z "$(regval PATH)" || left "$inst"
check "services removed" test -z "$(service_start CvxUpsSrv)$(service_start upsshut)"

msiexec /i "$winmsi_next"
check "reinstall over kept settings succeeds" test $? -eq 0
check "reinstall keeps the user's settings" user_kept
msiexec /x "$winmsi_next"
check "plain removal succeeds" test $? -eq 0
check "plain removal leaves no install directory" test ! -e "$inst" || left "$inst"
check "plain removal leaves no Start-menu entry" \
    test -z "$(find "$drive" -iname '*Corvantix*' 2>/dev/null)"
no_key() { ! "$wine_run" reg query "$1" >/dev/null 2>&1; }
check "plain removal leaves no Quorvel key" no_key 'HKLM\Software\Quorvel'
check "plain removal leaves no product registered" test "$("$wine_run" reg query \
    'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' 2>/dev/null | grep -c '{')" = 0
check "plain removal leaves no service" test -z "$(service_start CvxUpsSrv)$(service_start upsshut)"

# The interactive setup program, run silently: every feature through msiexec;
# a settings file of UPS 1 put there before any installation is kept.
setup=$work/Corvantix-$version-x64-setup.exe
mkdir -p "$inst/001"
cp "$src/installer/factory/upssrv.cfg" "$inst/001/upssrv.cfg"
loopback_options "$inst/001/upssrv.cfg"
cp "$inst/001/upssrv.cfg" "$work/upssrv.before"
check "x64 setup program built" test -f "$setup"
(cd "$drive" && "$wine_run" "$(sed 's#/#\\#g' <<<"Z:$setup")" /S </dev/null >/dev/null 2>&1)
check "setup program /S succeeds" test $? -eq 0
check "setup program installs every feature (MODULES 7)" test "$(regval MODULES)" = 0x7
check "setup program: settings of UPS 1 made before the installation kept" \
    cmp -s "$inst/001/upssrv.cfg" "$work/upssrv.before"
check "setup program: service running" test "$(service_state CvxUpsSrv)" = RUNNING
msiexec /x "$winmsi"
check "removal after the setup program leaves no install directory" test ! -e "$inst" || left "$inst"

# Another install directory: PATH names it, and the removal empties it.
msiexec /i "$winmsi" ADDLOCAL=Configurator 'INSTALLDIR=C:\UPS\Corvantix\'
check "install into C:\UPS\Corvantix succeeds" test $? -eq 0
check "PATH names the chosen install directory" test "$(regval PATH)" = 'C:\UPS\Corvantix\'
check "the suite in the chosen install directory" \
    test -f "$drive/UPS/Corvantix/cvxcfg04.exe" -a -f "$drive/UPS/Corvantix/001/upssrv.cfg" -a ! -e "$inst"
msiexec /x "$winmsi"
# (Wine leaves the emptied directory itself when it is not the default one.)
check "removal from the chosen install directory leaves no file" \
    test -z "$(find "$drive/UPS/Corvantix" -type f 2>/dev/null)" || left "$drive/UPS/Corvantix"
check "removal from the chosen install directory leaves no PATH" test -z "$(regval PATH)"

cleanup
trap - EXIT
if [ $fail -eq 0 ]; then
    rm -rf "$work" # the prefix and packages; kept after a failure to look into
    echo "installer package tests passed"
else
    echo "installer package tests FAILED (prefix and packages kept in $work)"
fi
exit $fail

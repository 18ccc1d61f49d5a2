#!/usr/bin/env bash
# Checks the Debian package: lintian, the desktop entries and the AppStream metadata; that it holds what the
# install step promises and nothing of the stand-in server, tests or benchmarks; then runs its window program,
# extracted into a temporary root (nothing is installed), under Xvfb as an unprivileged user with a home of
# its own. Usage: test_pacote.sh <package.deb> <build folder configured with the prefix /usr>
set -euo pipefail
pacote=$(realpath "$1")
construcao=$(realpath "$2")
id=br.com.quorvane.Sincronizador
usuario=65534  # as root, run as nobody: root's privilege would make every folder writable

falhar() { echo "FAIL: $*" >&2; exit 1; }
temp=$(mktemp -d)
xvfb=
programa=
encerrar() {
    [ -z "$programa" ] || kill "$programa" 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$temp"
}
trap encerrar EXIT

echo "--- lintian"
lintian --fail-on error "$pacote" || falhar "lintian reports errors"

raiz=$temp/raiz
dpkg-deb -x "$pacote" "$raiz"
echo "--- desktop entries, AppStream metadata"
desktop-file-validate "$raiz/usr/share/applications/$id.desktop" "$raiz/etc/xdg/autostart/$id.desktop"
appstreamcli validate --no-net "$raiz/usr/share/metainfo/$id.metainfo.xml"

echo "--- file list"
# What the install step promises: every file it installs, at the packaged prefix.
DESTDIR=$temp/instalado cmake --install "$construcao" --prefix /usr >/dev/null
(cd "$temp/instalado" && find . ! -type d | sort) >"$temp/prometido"
dpkg-deb -c "$pacote" | awk '$1 !~ /^d/ {print $6}' | sort >"$temp/empacotado"
diff -u "$temp/prometido" "$temp/empacotado" || falhar "the package does not hold what the install step installs"
obrigatorios=(./usr/bin/sincronizador-quorvane "./usr/share/applications/$id.desktop"
    "./usr/share/icons/hicolor/scalable/apps/$id.svg" "./usr/share/icons/hicolor/48x48/apps/$id.png"
    "./usr/share/metainfo/$id.metainfo.xml" "./etc/xdg/autostart/$id.desktop"
    ./usr/share/doc/sincronizador-quorvane/copyright)
for unidade in "$(dirname "$0")"/../../packaging/systemd/*.service; do
    [ -e "$unidade" ] || continue
    case "$unidade" in
    *@.service) obrigatorios+=("./usr/lib/systemd/system/$(basename "$unidade")") ;;
    *) obrigatorios+=("./usr/lib/systemd/user/$(basename "$unidade")") ;;
    esac
    obrigatorios+=(./usr/bin/sincronizador-quorvane-servico)
done
for arquivo in "${obrigatorios[@]}"; do grep -qxF "$arquivo" "$temp/empacotado" || falhar "missing: $arquivo"; done
! grep -iE 'servidor|test|bench' "$temp/empacotado" || falhar "the package holds the stand-in server, tests or benchmarks"

echo "--- the extracted program, as an unprivileged user"
chmod 755 "$temp"
casa=$temp/casa
mkdir "$casa"
# A command prefix, not a function: a background function would leave $! naming a shell, not the program.
comoUsuario=()
[ "$(id -u)" -ne 0 ] || comoUsuario=(setpriv --reuid=$usuario --regid=$usuario --clear-groups)
daUsuario() { [ "$(id -u)" -ne 0 ] || chown "$usuario:$usuario" "$@"; }
daUsuario "$casa"
"${comoUsuario[@]}" Xvfb -displayfd 1 -noreset -nolisten tcp -screen 0 1280x1024x24 >"$temp/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$temp/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$temp/display")
[ "$DISPLAY" != ":" ] || falhar "Xvfb did not start"

iniciar() {
    "${comoUsuario[@]}" env -i PATH=/usr/bin:/bin HOME="$casa" XDG_CONFIG_HOME="$casa/.config" DISPLAY="$DISPLAY" \
        QT_QPA_PLATFORM=xcb "$raiz/usr/bin/sincronizador-quorvane" >/dev/null 2>&1 &
    programa=$!
}
parar() { kill "$programa" || falhar "the program ended by itself"; wait "$programa" 2>/dev/null || true; programa=; }
# The first visible window whose name matches, within 20 s.
janela() {
    local id
    for _ in $(seq 100); do
        id=$(timeout 10 xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) || true
        [ -n "$id" ] && { echo "$id"; return; }
        sleep 0.2
    done
}
antes=$(ls -A "$raiz/usr/bin")

# No settings anywhere: the token is the unconfigured default, so the start-up reports "Token inválido"
# before the window shows; the settings folder is made for the user, and nothing beside the executable.
iniciar
[ -n "$(janela '^Sincronizador Quorvane$')" ] || falhar "no report of the unconfigured token"
# The report may still be settling when first found: answer it until the main window shows.
for _ in $(seq 50); do
    [ -n "$(timeout 10 xdotool search --onlyvisible --name 'Quorvane Sincronizador 3.6' 2>/dev/null)" ] && break
    relatorio=$(timeout 10 xdotool search --onlyvisible --name '^Sincronizador Quorvane$' 2>/dev/null | head -n1) || true
    [ -z "$relatorio" ] || timeout 10 xdotool windowfocus --sync "$relatorio" key --window "$relatorio" Return \
        >/dev/null 2>&1 || true
    sleep 0.2
done
[ -n "$(janela 'Quorvane Sincronizador 3.6')" ] || falhar "the main window did not show"
[ "$(stat -c %a "$casa/.config/quorvane")" = 700 ] || falhar "the settings folder is not the owner's alone"
[ "$(ls -A "$casa/.config/quorvane")" = ConfigQuorvane.ini.lock ] || falhar "the lock is not beside the settings file"
[ "$(ls -A "$raiz/usr/bin")" = "$antes" ] || falhar "something was created beside the executable"
parar

# A settings file in the user's configuration folder is the one used: with its token the window comes up
# without a report, and "Enviar" runs its pre-send command.
printf '[CONFIGURACAO]\r\ntoken=MTIzIC0gRW1wcmVzYSBUZXN0ZXx8eA==\r\nWebService=http://127.0.0.1:9/\r\nExecutarComandoPreEnvio=touch %s\r\n' \
    "$casa/enviar-executado" >"$casa/.config/quorvane/ConfigQuorvane.ini"
daUsuario "$casa/.config/quorvane/ConfigQuorvane.ini"
iniciar
principal=$(janela 'Quorvane Sincronizador 3.6')
[ -n "$principal" ] || falhar "the main window did not show"
[ -z "$(timeout 10 xdotool search --onlyvisible --name '^Sincronizador Quorvane$' 2>/dev/null)" ] ||
    falhar "the token of the settings file was not used"
# "Enviar" sits at (547, 210) of the client area, below the menu bar.
altura=$(timeout 10 xdotool getwindowgeometry "$principal" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
# A window that has just shown may not take clicks yet, and a click during a run is ignored: click until it runs.
for _ in $(seq 20); do
    timeout 10 xdotool mousemove --window "$principal" 547 $((210 + altura - 527)) click 1
    sleep 1
    [ -e "$casa/enviar-executado" ] && break
done
[ -e "$casa/enviar-executado" ] || falhar "the pre-send command of the settings file did not run"
parar
echo "package checks passed"

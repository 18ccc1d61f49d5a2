#!/usr/bin/env bash
# The program at rest: time from start to a shown main window, then CPU time used and resident memory over a
# minute of idling with the window open (goals: under 1% of one core, under 80 MiB). Runs on its own virtual
# display (Xvfb) with a settings file of its own.
#   bench/bench_janela.sh [path/to/SincronizadorQuorvane] [seconds idle, default 60]
set -euo pipefail
programa=$(realpath "${1:-build/src/SincronizadorQuorvane}")
segundos=${2:-60}
pasta=$(mktemp -d)
xvfb=""
filho=""
trap 'kill $filho $xvfb 2>/dev/null || true; rm -rf "$pasta"' EXIT

exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null &
xvfb=$!
read -r -u 3 numero
export DISPLAY=":$numero" QT_QPA_PLATFORM=xcb

mkdir -p "$pasta"/{importacao,exportacao,enviados}
cp "$programa" "$pasta/"
printf '[CONFIGURACAO]\r\ntoken=%s\r\nPastaImportacao=%s\r\nPastaExportacao=%s\r\nPastaExportados=%s\r\nTipoErp=demo\r\nWebService=http://127.0.0.1:9/ws/\r\n' \
    "$(printf '1 - Bench||x' | base64 -w0)" "$pasta/importacao" "$pasta/exportacao" "$pasta/enviados" \
    >"$pasta/ConfigQuorvane.ini"

inicio=$(date +%s%N)
"$pasta/$(basename "$programa")" >/dev/null 2>"$pasta/erros.log" &
filho=$!
until xdotool search --onlyvisible --name 'Quorvane Sincronizador 3.6' >/dev/null 2>&1; do
    kill -0 $filho 2>/dev/null || { echo "the program ended before showing its window:"; cat "$pasta/erros.log"; exit 1; }
    sleep 0.01
done
mostrada=$(date +%s%N)

tiques() { awk '{print $14 + $15}' "/proc/$filho/stat"; }
hz=$(getconf CLK_TCK)
sleep 2  # past the first layout and paint
antes=$(tiques)
sleep "$segundos"
depois=$(tiques)

echo "start-up to shown window: $(((mostrada - inicio) / 1000000)) ms"
awk -v t=$((depois - antes)) -v hz="$hz" -v s="$segundos" \
    'BEGIN { printf "idle CPU over %d s: %.2f s of CPU time = %.3f%% of one core\n", s, t / hz, 100 * t / hz / s }'
grep -E '^(VmRSS|VmHWM)' "/proc/$filho/status" | awk '{ printf "%s %.1f MiB\n", $1, $2 / 1024 }'

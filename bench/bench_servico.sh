#!/usr/bin/env bash
# The service program at rest with its schedule armed: CPU time used and resident memory over a minute of
# idling (goals: under 0.1% of one core, under 20 MiB). No display; a settings file of its own.
#   bench/bench_servico.sh [path/to/SincronizadorQuorvaneServico] [seconds idle, default 60]
set -euo pipefail
programa=$(realpath "${1:-build/src/SincronizadorQuorvaneServico}")
segundos=${2:-60}
pasta=$(mktemp -d)
filho=""
trap 'kill $filho 2>/dev/null || true; rm -rf "$pasta"' EXIT

mkdir -p "$pasta"/{importacao,exportacao,enviados}
printf '[CONFIGURACAO]\r\ntoken=%s\r\nPastaImportacao=%s\r\nPastaExportacao=%s\r\nPastaExportados=%s\r\nTipoErp=demo\r\nWebService=http://127.0.0.1:9/ws/\r\n' \
    "$(printf '1 - Bench||x' | base64 -w0)" "$pasta/importacao" "$pasta/exportacao" "$pasta/enviados" \
    >"$pasta/ConfigQuorvane.ini"

env -u DISPLAY -u WAYLAND_DISPLAY "$programa" "$pasta/ConfigQuorvane.ini" >/dev/null 2>"$pasta/erros.log" &
filho=$!
tiques() { awk '{print $14 + $15}' "/proc/$filho/stat"; }
hz=$(getconf CLK_TCK)
sleep 2  # past the start-up
kill -0 $filho 2>/dev/null || { echo "the program ended at start-up:"; cat "$pasta/erros.log"; exit 1; }
antes=$(tiques)
sleep "$segundos"
depois=$(tiques)

awk -v t=$((depois - antes)) -v hz="$hz" -v s="$segundos" \
    'BEGIN { printf "idle CPU over %d s: %.2f s of CPU time = %.3f%% of one core\n", s, t / hz, 100 * t / hz / s }'
grep -E '^(VmRSS|VmHWM)' "/proc/$filho/status" | awk '{ printf "%s %.1f MiB\n", $1, $2 / 1024 }'

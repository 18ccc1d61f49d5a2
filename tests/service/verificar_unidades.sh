#!/usr/bin/env bash
# The systemd units pass `systemd-analyze verify`: the template as an instance, the user unit under a user
# manager; each a temporary copy whose ExecStart is the built program (the installed path does not exist here).
#   verificar_unidades.sh <packaging/systemd folder> <built service program>
set -euo pipefail
unidades=$1
programa=$2
pasta=$(mktemp -d)
trap 'rm -rf "$pasta"' EXIT
copiar() {  # unit file, name of the copy
    sed "s#^ExecStart=.*#ExecStart=$programa#" "$1" >"$pasta/$2"
}
copiar "$unidades/sincronizador-quorvane-servico@.service" sincronizador-quorvane-servico@erp.service
copiar "$unidades/sincronizador-quorvane-servico.service" sincronizador-quorvane-servico.service
systemd-analyze verify "$pasta/sincronizador-quorvane-servico@erp.service"
mkdir -m 700 "$pasta/runtime"
XDG_RUNTIME_DIR="$pasta/runtime" systemd-analyze --user verify "$pasta/sincronizador-quorvane-servico.service"

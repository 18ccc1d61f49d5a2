/*
 * Records every call of the window interface under one mutex, so a test thread can take snapshots
 * while the worker writes. `Sincronizar` runs the operation inline on the caller's thread, with
 * the optional hook run between two stop checks. `PausarTimers` also clears the log, so `Log`
 * holds only the lines written since the last pause.
 */
#include "support/JanelaFalsa.h"

#include "util/TThread.h"
#include "util/Textos.h"

void JanelaFalsa::Sincronizar(const std::function<void()>& funcao, EstadoExecucao& estado) {
    estado.VerificarParada();
    if (AntesDeCadaChamada) AntesDeCadaChamada();
    // Checked again after the hook, so a stop raised inside it is met before `funcao` runs.
    estado.VerificarParada();
    funcao();
}

void JanelaFalsa::PausarTimers() {
    std::lock_guard l(mutex_);
    ++pausas_;
    // Each pause starts a fresh log.
    log_.clear();
}
void JanelaFalsa::RetomarTimers() {
    std::lock_guard l(mutex_);
    ++retomadas_;
}
void JanelaFalsa::AdicionarLog(const std::string& texto) {
    std::lock_guard l(mutex_);
    log_.push_back(texto);
}
void JanelaFalsa::AtualizarTituloProgresso(const std::string& nomeArquivo) {
    std::lock_guard l(mutex_);
    // A new file's title also resets the position to 0.
    titulo_ = txt::ProgressoDoEnvio + nomeArquivo;
    posicao_ = 0;
}
void JanelaFalsa::DefinirStatus(const std::string& texto) {
    std::lock_guard l(mutex_);
    status_.push_back(texto);
}
void JanelaFalsa::DefinirTituloProgresso(const std::string& texto) {
    std::lock_guard l(mutex_);
    titulo_ = texto;
}
void JanelaFalsa::DefinirProgressoVisivel(bool visivel) {
    std::lock_guard l(mutex_);
    visivel_ = visivel;
}
void JanelaFalsa::DefinirProgressoMaximo(int32_t maximo) {
    std::lock_guard l(mutex_);
    // Negative maximums are clamped, so -5 becomes 0.
    maximo_ = maximo < 0 ? 0 : maximo;  // a progress bar keeps maximum >= 0
}
void JanelaFalsa::DefinirProgressoPosicao(int32_t posicao) {
    std::lock_guard l(mutex_);
    posicao_ = posicao;
}
int32_t JanelaFalsa::ProgressoMaximo() const {
    std::lock_guard l(mutex_);
    return maximo_;
}

std::vector<std::string> JanelaFalsa::Log() const {
    std::lock_guard l(mutex_);
    return log_;
}
std::vector<std::string> JanelaFalsa::Status() const {
    std::lock_guard l(mutex_);
    return status_;
}
std::string JanelaFalsa::UltimoStatus() const {
    std::lock_guard l(mutex_);
    // Returns an empty string when no status has been set.
    return status_.empty() ? std::string() : status_.back();
}
std::string JanelaFalsa::TituloProgresso() const {
    std::lock_guard l(mutex_);
    return titulo_;
}
int JanelaFalsa::Pausas() const {
    std::lock_guard l(mutex_);
    return pausas_;
}
int JanelaFalsa::Retomadas() const {
    std::lock_guard l(mutex_);
    return retomadas_;
}
bool JanelaFalsa::ProgressoVisivel() const {
    std::lock_guard l(mutex_);
    return visivel_;
}
int32_t JanelaFalsa::ProgressoPosicao() const {
    std::lock_guard l(mutex_);
    return posicao_;
}

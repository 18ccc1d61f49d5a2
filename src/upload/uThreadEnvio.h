#pragma once
// The export run: pre-send command, folder loop (oldest ".txt" first), upload, archiving, splitting.
#include <cstdint>
#include <optional>
#include <string>

#include "util/TThread.h"

class ThreadEnvio : public TThread {
public:
    explicit ThreadEnvio(IJanelaPrincipal& janela);

    // Values handed to the main thread: written by the worker just before a synchronous call, read during it.
    int32_t BytesTotal = 0;
    int32_t BytesTransferidos = 0;
    std::string ArquivoAtual;  // file or part being handled (Windows-1252)
    std::string Mensagem;      // server answer or error text to be logged

protected:
    void Execute() override;

private:
    // Waits while a pre-send command left running by a stopped run is still at work.
    void AguardarComandoAnterior();
    void ExecutarComandoEAguardar(const std::string& comando);
    // Folders are Windows-1252 settings text; names are native (as listed). Returns whether every file
    // handled in this call was accepted by the server.
    bool EnviarPasta(const std::string& pasta, bool podeQuebrar);
    // Sends one file of `pasta`, whole or split; whether the server accepted it, or nothing when the file
    // could not be read for splitting (then it is logged, and neither sent nor archived).
    std::optional<bool> Enviar(const std::string& pasta, const std::string& nome, bool podeQuebrar);
    bool EnviarArquivo(const std::string& pasta, const std::string& nome);
    // True when the file has left `pasta` (archived, or deleted after a confirmed upload).
    bool MoverParaEnviados(const std::string& pasta, const std::string& nome, const std::string& pastaEnviados,
                           bool aceito);
    // Splits the file into parts in the temporary folder and sends them; whether every part was accepted.
    bool QuebrarArquivo(const std::string& caminhoNativo);

    void AoIniciarTransferencia(int32_t total);
    void AoTransferir(int32_t transferidos);
    void AoConcluirTransferencia();
    void ConcluirEnvio();
    void Log(const std::string& texto);
};

#pragma once
// The import run: export request, download into the import folder, header handling.
#include <cstdint>
#include <memory>
#include <string>

#include "util/TThread.h"

class ClienteWeb;

class ThreadBusca : public TThread {
public:
    explicit ThreadBusca(IJanelaPrincipal& janela);
    ~ThreadBusca() override;

protected:
    void Execute() override;

private:
    void ExecutarBusca();
    // Deletes what a killed program left in the import folder: hidden ".part" downloads and temp/Novo.txt.
    static void RemoverRestosDeExecucaoInterrompida();

    // Downloads the file the address names into the import folder and handles it.
    void BaixarArquivo(const std::string& endereco);

    // Progress of every body transfer of the run's client, shown on the main thread.
    void AoIniciarTransferencia(int32_t esperado);
    void AoTransferir(int32_t transferido);
    void AoConcluirTransferencia();

    // Handling of the downloaded file (uProcessamentoArquivo.cpp); paths are native.
    // Stores the next synchronisation date, confirms the integration, starts the post-download command.
    void ProcessarCabecalho(const std::string& caminho);
    void FinalizarSincronizacao(const std::string& idLogIntegracao);
    void RemoverPrimeiraLinha(const std::string& caminho);
    static std::string PastaTemporaria();  // native

    std::unique_ptr<::ClienteWeb> ClienteWeb;
    // Written by the worker just before a synchronous call, read by the main thread during it.
    int32_t BytesTotal = 0;
    int32_t BytesTransferidos = 0;
    std::string Mensagem;
};

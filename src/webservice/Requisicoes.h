#pragma once
// The five requests of the web service, built from the settings.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "webservice/ClienteWeb.h"

// Export request: asks the server to generate the file of data changed since GetDataInicial.
std::string RequisitarExportacao(ClienteWeb& cliente);

// Reading of the export answer: accepted when "http" starts at the first or second character.
struct RespostaExportacao {
    bool aceita = false;
    std::string endereco;  // the whole answer, when accepted
    std::string recusa;    // "Ocorreu o seguinte erro buscar o arquivo." + answer decoded from UTF-8
};
RespostaExportacao LerRespostaExportacao(const std::string& resposta);

// File download into `escrever`.
void BaixarArquivoDoServidor(ClienteWeb& cliente, const std::string& endereco,
                             const std::function<void(std::string_view)>& escrever);

// Finalization request with the integration log number.
std::string RequisitarFinalizacao(ClienteWeb& cliente, const std::string& idLogIntegracao);

// Upload of one file: `caminhoNativo` is read; `nomeNoFio` is the filename parameter (Windows-1252 path).
std::string RequisitarUpload(ClienteWeb& cliente, const std::string& caminhoNativo, const std::string& nomeNoFio,
                             const std::string& mac);
// True when the answer, decoded from UTF-8, contains "Arquivo processado.".
bool UploadConfirmado(const std::string& respostaDecodificada);

// Pending-files e-mail request. Its answer is not examined: only its first few KiB are read. The caller gives the
// client its overall deadline (`LimitesHttp::prazoTotal`).
std::string RequisitarEmailPendentes(ClienteWeb& cliente, int32_t idCliente, const std::string& nomeEmpresa,
                                     int32_t qtdeArquivos, const std::string& pastaImportacao);

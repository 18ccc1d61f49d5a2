/*
 * Builds each web-service request from the TConfiguracoes values and sends it through the given
 * ClienteWeb: form posts for export, finalization and the pending-files e-mail, a multipart post
 * for the upload, and a plain GET for the download. Each URL is GetWebService() followed by a
 * fixed path, with GetTipoErp() inserted as a path segment for finalization and e-mail. Two
 * readers judge answers: LerRespostaExportacao checks an export answer, and UploadConfirmado
 * checks an upload answer the caller has already decoded.
 */
#include "webservice/Requisicoes.h"

#include "settings/uConfiguracoes.h"
#include "util/Textos.h"
#include "util/uFuncoesUtils.h"

std::string RequisitarExportacao(ClienteWeb& cliente) {
    // Each field is "name=value" with the value concatenated as it stands; this function does no
    // encoding of the values.
    return cliente.PostFormulario(TConfiguracoes::GetWebService() + "zanth/exportacao_dados.php",
                                  {"token=" + TConfiguracoes::GetToken(), "versao=" + TConfiguracoes::GetVersao(),
                                   "periodoInicial=" + TConfiguracoes::GetDataInicial()});
}

RespostaExportacao LerRespostaExportacao(const std::string& resposta) {
    const auto posicao = resposta.find("http");
    if (posicao == 0 || posicao == 1) return {true, resposta, {}};
    // A refusal carries the error prefix followed by the answer as DecodificarUTF8OuVazio gives
    // it.
    return {false, {}, txt::ErroBuscarArquivo + DecodificarUTF8OuVazio(resposta)};
}

void BaixarArquivoDoServidor(ClienteWeb& cliente, const std::string& endereco,
                             const std::function<void(std::string_view)>& escrever) {
    cliente.Get(endereco, escrever);
}

std::string RequisitarFinalizacao(ClienteWeb& cliente, const std::string& idLogIntegracao) {
    return cliente.PostFormulario(
        TConfiguracoes::GetWebService() + TConfiguracoes::GetTipoErp() + "/finaliza_sincronizacao.php",
        {"idLogIntegracao=" + idLogIntegracao, "versao=" + TConfiguracoes::GetVersao()});
}

std::string RequisitarUpload(ClienteWeb& cliente, const std::string& caminhoNativo, const std::string& nomeNoFio,
                             const std::string& mac) {
    // Three text fields, then the file part: field name "arquivo", the filename sent as
    // `nomeNoFio`, the content taken from `caminhoNativo`, and the type "text/txt".
    const FormularioMultipart formulario{
        {{"token", TConfiguracoes::GetToken()}, {"versao", TConfiguracoes::GetVersao()}, {"mac", mac}},
        "arquivo",
        nomeNoFio,
        caminhoNativo,
        "text/txt",
    };
    return cliente.PostMultipart(TConfiguracoes::GetWebService() + "zanth/importador/importador.php", formulario);
}

bool UploadConfirmado(const std::string& respostaDecodificada) {
    // A plain substring search, so the phrase may appear anywhere in the answer.
    return respostaDecodificada.find(txt::ArquivoProcessado) != std::string::npos;
}

std::string RequisitarEmailPendentes(ClienteWeb& cliente, int32_t idCliente, const std::string& nomeEmpresa,
                                     int32_t qtdeArquivos, const std::string& pastaImportacao) {
    // Converted once because the count appears both in qtdeArquivos and inside the message text.
    const std::string quantidade = std::to_string(qtdeArquivos);
    // Nobody reads this answer: a few KiB of it are taken, the rest is left unread.
    constexpr LeituraTexto kLeituraResumida{4 * 1024, true};
    return cliente.PostFormulario(
        TConfiguracoes::GetWebService() + TConfiguracoes::GetTipoErp() + "/enviar_email_sincronizador.php",
        {
            "idClienteZanth=" + std::to_string(idCliente),
            "idTipoEMail=1",
            "nomeEmpresa=" + nomeEmpresa,
            "qtdeArquivos=" + quantidade,
            "assunto=[" + nomeEmpresa + txt::AssuntoEmailFim,
            "mensagem=" + txt::MensagemEmailInicio + quantidade + txt::MensagemEmailMeio + pastaImportacao,
        },
        kLeituraResumida);
}
